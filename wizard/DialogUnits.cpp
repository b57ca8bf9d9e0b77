/*
 * Converts dialog units to pixels through two bases measured once from the font, with MulDiv
 * rounding each result.
 */
#include "wizard/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// n * mul / div rounded half away from zero, without intermediate overflow.
int MulDiv(int n, int mul, int div) {
    const long long p = static_cast<long long>(n) * mul;
    // Rounds half away from zero: 609 / 4 = 152.25 gives 152, and -6 / 4 = -1.5 gives -2.
    const long long q = p >= 0 ? (p + div / 2) / div : (p - div / 2) / div;
    return static_cast<int>(q);
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int nWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The letters' width over 26 is twice the average, and adding 1 before halving rounds it. For
    // example, 390 / 26 = 15 and (15 + 1) / 2 = 8 for an average of 7.5.
    m_nBaseX = (nWidth / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

int CDialogUnits::ToPixelsX(int nUnits) const {
    return MulDiv(nUnits, m_nBaseX, 4);
}

int CDialogUnits::ToPixelsY(int nUnits) const {
    return MulDiv(nUnits, m_nBaseY, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}
