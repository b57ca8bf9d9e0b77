#include "pdf/PageGeometry.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

struct InchRow {
    const char* inches;
    const char* points;
};

// The inch texts of the page-size list and their exact point values.
constexpr InchRow kInchRows[] = {
    {"3.87", "278.64"}, {"3.94", "283.68"}, {"4.12", "296.64"}, {"4.13", "297.36"},
    {"4.33", "311.76"}, {"5.83", "419.76"}, {"6.38", "459.36"}, {"6.93", "498.96"},
    {"7.17", "516.24"}, {"7.25", "522"},    {"7.5", "540"},     {"7.75", "558"},
    {"7.87", "566.64"}, {"8.27", "595.44"}, {"8.5", "612"},     {"8.66", "623.52"},
    {"9.02", "649.44"}, {"9.5", "684"},     {"9.84", "708.48"}, {"10.12", "728.64"},
    {"10.5", "756"},    {"10.75", "774"},   {"11", "792"},      {"11.69", "841.68"},
    {"13", "936"},      {"14", "1008"},
};

int SaturateToInt(std::int64_t v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Truncation toward zero of a double; out-of-range values saturate and NaN
// gives 0, so that absurd page texts can never make the conversion undefined.
int TruncToInt(double v) {
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// Half of the room between page side and image side, or all of it; the
// difference of two ints always fits in 64 bits, only the result saturates.
int Room(int nPageSide, int nSide) {
    return SaturateToInt(static_cast<std::int64_t>(nPageSide) - nSide);
}
int HalfRoom(int nPageSide, int nSide) {
    return SaturateToInt((static_cast<std::int64_t>(nPageSide) - nSide) /
                         2); // truncates toward zero
}

} // namespace

QString InchesToPoints(QString strInches) {
    for (const InchRow& row : kInchRows) {
        if (strInches == QLatin1String(row.inches))
            return QString::fromLatin1(row.points);
    }
    return strInches;
}

void FitWithin(int* pWidth, int* pHeight, int nBoxWidth, int nBoxHeight) {
    int& w = *pWidth;
    int& h = *pHeight;
    if (h > nBoxHeight) {
        w = TruncToInt(w * (static_cast<double>(nBoxHeight) / h));
        h = nBoxHeight;
        if (w > nBoxWidth) {
            h = TruncToInt(h * (static_cast<double>(nBoxWidth) / w));
            w = nBoxWidth;
        }
    } else if (w > nBoxWidth) {
        h = TruncToInt(h * (static_cast<double>(nBoxWidth) / w));
        w = nBoxWidth;
        if (h > nBoxHeight) {
            w = TruncToInt(w * (static_cast<double>(nBoxHeight) / h));
            h = nBoxHeight;
        }
    }
}

int WholePoints(const QString& strPoints) {
    const qsizetype n = strPoints.size();
    qsizetype i = 0;
    auto isBlank = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < n && isBlank(strPoints[i].unicode()))
        ++i;
    bool negative = false;
    if (i < n && (strPoints[i] == u'+' || strPoints[i] == u'-')) {
        negative = strPoints[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = strPoints[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            value = static_cast<std::int64_t>(INT_MAX) + 1; // saturated; stays bounded
    }
    return SaturateToInt(negative ? -value : value);
}

ImageCorner ImagePosition(int nWidth, int nHeight, int nPageWidth, int nPageHeight, int nVertPos,
                          int nHorzPos) {
    ImageCorner corner;
    switch (nVertPos) {
    case 0: // Top
        corner.nY = Room(nPageHeight, nHeight);
        break;
    case 1: // Center
        corner.nY = HalfRoom(nPageHeight, nHeight);
        break;
    default: // Bottom
        corner.nY = 0;
        break;
    }
    switch (nHorzPos) {
    case 1: // Center
        corner.nX = HalfRoom(nPageWidth, nWidth);
        break;
    case 2: // Right
        corner.nX = Room(nPageWidth, nWidth);
        break;
    default: // Left
        corner.nX = 0;
        break;
    }
    return corner;
}

void BestFitSize(int* pWidth, int* pHeight, int* pPageWidth, int* pPageHeight, int nFitChoice) {
    switch (nFitChoice) {
    case 0: // "Best Fit": the page is taken turned for a wider-than-tall image
        if (*pWidth > *pHeight)
            std::swap(*pPageWidth, *pPageHeight);
        break;
    case 2: // "Landscape"
        std::swap(*pPageWidth, *pPageHeight);
        break;
    case 3: // "Auto": the page takes the image's size
        *pPageWidth = *pWidth;
        *pPageHeight = *pHeight;
        return;
    default: // "Portrait" and anything else
        break;
    }
    FitWithin(pWidth, pHeight, *pPageWidth, *pPageHeight);
}

void StretchSize(int* pWidth, int* pHeight, int nPercent) {
    // The product is formed in 64 bits so that it cannot overflow; for every
    // size the engine can save and every percentage the settings allow it
    // equals the 32-bit result exactly.
    *pWidth = SaturateToInt(static_cast<std::int64_t>(*pWidth) * nPercent / 100);
    *pHeight = SaturateToInt(static_cast<std::int64_t>(*pHeight) * nPercent / 100);
}

int UserSizeSide(int nImageSide, int nPageSide, int nChoice, bool bFromList, int nCustomSide) {
    if (nChoice == 0)
        return nImageSide;
    if (nChoice == 1)
        return nPageSide;
    if (!bFromList)
        return nCustomSide;
    return nImageSide;
}

QString PlacementLine(int nWidth, int nHeight, int nX, int nY) {
    return QStringLiteral("%1 0 0 %2 %3 %4 cm").arg(nWidth).arg(nHeight).arg(nX).arg(nY);
}

QString ContentLengthText(int nWidth, int nHeight, int nX, int nY) {
    const qsizetype digits = QString::number(nWidth).size() + QString::number(nHeight).size() +
                             QString::number(nX).size() + QString::number(nY).size();
    return QString::number(digits + 30);
}
