#pragma once

#include <QGradient>
#include <QPalette>
#include <QRgb>
#include <QString>

#include <array>

// The looks of all the program's windows. A look is chosen by its index,
// 0 to 6, which is also its place in the Set View dialog's list; every run
// starts in kStartLook, and nothing of the choice is stored.
constexpr int kLookCount = 7;
constexpr int kStartLook = 5;

// A fill drawn from top to bottom and the text drawn on it.
struct LookFill {
    QRgb top;
    QRgb bottom;
    QRgb text;
};

// One look: a Qt style, the palette it paints with, and the few colours of
// the look's style sheet (push buttons and list headings with a gradient,
// group titles in an accent colour).
struct LookSpec {
    const char* pszName;  // as the Set View dialog lists it
    const char* pszStyle; // the Qt style (QStyleFactory key)

    QRgb window, windowText;
    QRgb base, alternateBase, text;
    QRgb button, buttonText;
    QRgb highlight, highlightedText;
    QRgb toolTipBase, toolTipText;
    QRgb link;
    // Texts of disabled controls that are still meant to be read (a value
    // in a disabled field, a greyed button's label).
    QRgb disabledText;
    QRgb groupTitle;

    // Push buttons and list headings drawn by the style sheet; without it
    // they are the style's own, in the palette's colours.
    bool bGradients;
    bool bGlass;
    int nRadius; // corner radius of the buttons, in pixels
    LookFill buttonFill, hoverFill, pressedFill, headingFill;
    // The outlines that show where a control is and what state it is in,
    // each at least 3 to 1 against the window: the border of buttons and
    // list headings, the box of a check box, the ring of a radio button, the
    // frame of an edit, a list, a drop-down list and the up-down arrows.
    QRgb frame;
    // The same outline under the mouse and with the keyboard focus, the
    // border of the default button and the focus mark.
    QRgb focusFrame;
    // The outline of a disabled control, which still reads as one.
    QRgb disabledFrame;
};

// The seven looks, by index.
const std::array<LookSpec, kLookCount>& Looks();

// The palette of a look: every role in every colour group. The inactive
// group is the active one; disabled texts take the look's disabledText.
QPalette LookPalette(const LookSpec& look);

// The look's style sheet for the whole application.
QString LookStyleSheet(const LookSpec& look);

// Gives the whole application the look: its style (the Qt style with the
// look's outlines and marks drawn over it), its palette and its style sheet.
void SetApplicationLook(const LookSpec& look);

// The stops of a fill's gradient, top (0) to bottom (1). A glass fill breaks
// in the middle: a lighter upper half above a deeper lower half.
QGradientStops LookGradientStops(const LookFill& fill, bool bGlass);
