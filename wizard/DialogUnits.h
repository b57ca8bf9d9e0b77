#pragma once

#include <QFont>
#include <QRect>

// Turns dialog-template positions (dialog units) into pixels for a font:
// the horizontal base is the average width of the 52 letters A-Z and a-z,
// rounded; the vertical base is the font's height. One horizontal unit is a
// quarter of the horizontal base, one vertical unit an eighth of the
// vertical base.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int GetBaseX() const { return m_nBaseX; }
    int GetBaseY() const { return m_nBaseY; }

    int ToPixelsX(int nUnits) const;
    int ToPixelsY(int nUnits) const;
    // A control's rectangle: x, y, width and height in dialog units.
    QRect ToPixels(int x, int y, int cx, int cy) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};
