#include "wizard/Looks.h"

#include "wizard/ConverterSheet.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/DlgSetView.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The looks, in the order of the Set View dialog's list. Every text colour
// keeps a contrast ratio of at least 4.5 to 1 against what it is drawn on,
// every outline one of at least 3 to 1 against the window.
const std::array<LookSpec, kLookCount> kLooks{{
    // Light and airy: pale blue windows, white-to-blue buttons, navy text.
    {.pszName = "Pacific Blue",
     .pszStyle = "Fusion",
     .window = 0xe9f1fb,
     .windowText = 0x10243f,
     .base = 0xffffff,
     .alternateBase = 0xf1f6fd,
     .text = 0x10243f,
     .button = 0xd3e2f5,
     .buttonText = 0x10243f,
     .highlight = 0x2456a4,
     .highlightedText = 0xffffff,
     .toolTipBase = 0xf5f9ff,
     .toolTipText = 0x10243f,
     .link = 0x1a4f9c,
     .disabledText = 0x52627a,
     .groupTitle = 0x1f4f96,
     .bGradients = true,
     .bGlass = false,
     .nRadius = 2,
     .buttonFill = {0xffffff, 0xc3d8f3, 0x10243f},
     .hoverFill = {0xf7fbff, 0xaccbf0, 0x10243f},
     .pressedFill = {0x9fc0ea, 0xd5e4f7, 0x10243f},
     .headingFill = {0xfbfdff, 0xcfe0f6, 0x10243f},
     .frame = 0x4671b3,
     .focusFrame = 0x2456a4,
     .disabledFrame = 0x768297},
    // The classic desktop: warm sand, bevelled lists and scroll bars, white
    // buttons framed in dark blue, blue selection.
    {.pszName = "Beach Sand Blue",
     .pszStyle = "Windows",
     .window = 0xece9d8,
     .windowText = 0x000000,
     .base = 0xffffff,
     .alternateBase = 0xf7f5ec,
     .text = 0x000000,
     .button = 0xece9d8,
     .buttonText = 0x000000,
     .highlight = 0x316ac5,
     .highlightedText = 0xffffff,
     .toolTipBase = 0xffffe1,
     .toolTipText = 0x000000,
     .link = 0x0b46b8,
     .disabledText = 0x66625a,
     .groupTitle = 0x0b46b8,
     .bGradients = true,
     .bGlass = false,
     .nRadius = 3,
     .buttonFill = {0xffffff, 0xe3e0d0, 0x000000},
     .hoverFill = {0xfffdf5, 0xf6dfae, 0x000000},
     .pressedFill = {0xd9d5c3, 0xf3f1e8, 0x000000},
     .headingFill = {0xfcfcfa, 0xe8e5d6, 0x000000},
     .frame = 0x1c5180,
     .focusFrame = 0x316ac5,
     .disabledFrame = 0x807c70},
    // Sand framed in black: black borders, headings and selection.
    {.pszName = "Beach Sand Black",
     .pszStyle = "Fusion",
     .window = 0xe8dcc2,
     .windowText = 0x161616,
     .base = 0xfffcf4,
     .alternateBase = 0xf6efdf,
     .text = 0x161616,
     .button = 0xdccfb0,
     .buttonText = 0x161616,
     .highlight = 0x1c1c1c,
     .highlightedText = 0xf3e6c8,
     .toolTipBase = 0x1c1c1c,
     .toolTipText = 0xf3e6c8,
     .link = 0x6b4300,
     .disabledText = 0x5c5447,
     .groupTitle = 0x000000,
     .bGradients = true,
     .bGlass = false,
     .nRadius = 1,
     .buttonFill = {0xf7f0e0, 0xd9c9a6, 0x161616},
     .hoverFill = {0xfffaf0, 0xe8dab8, 0x161616},
     .pressedFill = {0x3a3a3a, 0x141414, 0xf3e6c8},
     .headingFill = {0x3b3b3b, 0x161616, 0xf3e6c8},
     .frame = 0x2b2924,
     .focusFrame = 0x000000,
     .disabledFrame = 0x7c7464},
    // Dark: charcoal windows, light grey text, steel-blue selection.
    {.pszName = "Night Haunt Black",
     .pszStyle = "Fusion",
     .window = 0x26272b,
     .windowText = 0xe4e5e9,
     .base = 0x1b1c1f,
     .alternateBase = 0x232428,
     .text = 0xe4e5e9,
     .button = 0x34363b,
     .buttonText = 0xececf0,
     .highlight = 0x3f6aa8,
     .highlightedText = 0xffffff,
     .toolTipBase = 0x3a3c42,
     .toolTipText = 0xf0f0f3,
     .link = 0x8fb8f5,
     .disabledText = 0xa9abb2,
     .groupTitle = 0xb9c9e4,
     .bGradients = true,
     .bGlass = false,
     .nRadius = 2,
     .buttonFill = {0x4a4c53, 0x303237, 0xececf0},
     .hoverFill = {0x575a62, 0x3a3c42, 0xffffff},
     .pressedFill = {0x1f2023, 0x2d2f34, 0xececf0},
     .headingFill = {0x3d3f45, 0x2a2b30, 0xe4e5e9},
     .frame = 0x9a9ea6,
     .focusFrame = 0x8fb2e6,
     .disabledFrame = 0x8d9096},
    // Ivory windows with brushed-silver buttons and slate selection.
    {.pszName = "Ivory Silver",
     .pszStyle = "Fusion",
     .window = 0xf7f4ea,
     .windowText = 0x262626,
     .base = 0xfffffb,
     .alternateBase = 0xf4f2ea,
     .text = 0x262626,
     .button = 0xdfe1e5,
     .buttonText = 0x1f1f1f,
     .highlight = 0x5b6573,
     .highlightedText = 0xffffff,
     .toolTipBase = 0xfffdf5,
     .toolTipText = 0x262626,
     .link = 0x3d5a80,
     .disabledText = 0x5f6167,
     .groupTitle = 0x4a5260,
     .bGradients = true,
     .bGlass = false,
     .nRadius = 3,
     .buttonFill = {0xfdfdfd, 0xd0d4da, 0x1f1f1f},
     .hoverFill = {0xffffff, 0xe2e6eb, 0x1f1f1f},
     .pressedFill = {0xc5cad1, 0xe6e9ec, 0x1f1f1f},
     .headingFill = {0xfbfbfa, 0xdcdfe3, 0x262626},
     .frame = 0x707377,
     .focusFrame = 0x4a5260,
     .disabledFrame = 0x858382},
    // The modern blue: sky-blue windows, glass buttons that glow gold
    // under the mouse.
    {.pszName = "Aqua Cruise",
     .pszStyle = "Fusion",
     .window = 0xc6dbf4,
     .windowText = 0x15283f,
     .base = 0xffffff,
     .alternateBase = 0xeaf2fc,
     .text = 0x15283f,
     .button = 0xbcd4f0,
     .buttonText = 0x15283f,
     .highlight = 0x2f6db5,
     .highlightedText = 0xffffff,
     .toolTipBase = 0xfafcff,
     .toolTipText = 0x15283f,
     .link = 0x1b56a0,
     .disabledText = 0x485a70,
     .groupTitle = 0x15428b,
     .bGradients = true,
     .bGlass = true,
     .nRadius = 3,
     .buttonFill = {0xf5f9ff, 0xbdd5f1, 0x15283f},
     .hoverFill = {0xfffbe8, 0xffd36b, 0x15283f},
     .pressedFill = {0xffbf55, 0xffe08f, 0x15283f},
     .headingFill = {0xf6faff, 0xcadff6, 0x15283f},
     .frame = 0x416396,
     .focusFrame = 0x123f80,
     .disabledFrame = 0x62738b},
    // Aqua and green: mint windows, aqua glass buttons that turn leaf
    // green under the mouse, green selection.
    {.pszName = "Tropical Flora",
     .pszStyle = "Fusion",
     .window = 0xdcf2ec,
     .windowText = 0x0f2f29,
     .base = 0xfbfffd,
     .alternateBase = 0xeefaf5,
     .text = 0x0f2f29,
     .button = 0xb9e6d8,
     .buttonText = 0x0f2f29,
     .highlight = 0x1b7a5a,
     .highlightedText = 0xffffff,
     .toolTipBase = 0xeffcf6,
     .toolTipText = 0x0f2f29,
     .link = 0x0c6456,
     .disabledText = 0x425e57,
     .groupTitle = 0x13705a,
     .bGradients = true,
     .bGlass = true,
     .nRadius = 4,
     .buttonFill = {0xf0fdf9, 0xa2ddcb, 0x0f2f29},
     .hoverFill = {0xf4fce8, 0xb3e394, 0x0f2f29},
     .pressedFill = {0x8bd0b9, 0xc5ecdf, 0x0f2f29},
     .headingFill = {0xf4fdfa, 0xbfe9dc, 0x0f2f29},
     .frame = 0x45786b,
     .focusFrame = 0x0f5e45,
     .disabledFrame = 0x71837f},
}};

QColor Mix(const QColor& a, const QColor& b, double dB) {
    const auto mix = [dB](int x, int y) { return qRound(x + (y - x) * dB); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QString Hex(QRgb rgb) {
    return QColor(rgb).name();
}

QString Gradient(const LookFill& fill, bool bGlass) {
    QString str = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1");
    for (const auto& [dAt, colour] : LookGradientStops(fill, bGlass))
        str += QStringLiteral(", stop:%1 %2").arg(dAt).arg(colour.name());
    return str + QLatin1Char(')');
}

// The contrast ratio of two colours, from their relative luminance.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The rectangle in the device pixels of the painter, on whole pixels.
QRectF DeviceRect(const QPainter& painter, const QRect& rect) {
    const QRectF mapped = painter.deviceTransform().mapRect(QRectF(rect));
    return QRectF(QPointF(qRound(mapped.left()), qRound(mapped.top())),
                  QPointF(qRound(mapped.right()), qRound(mapped.bottom())));
}

// A line of dWidth pixels along the inside of the rectangle (an ellipse
// within it, or its corners rounded by dRadius), laid on whole device
// pixels, so that at every scale of the screen the line shows in its full
// colour rather than smeared over two rows of pixels.
void StrokeInside(QPainter& painter, const QRect& rect, const QColor& colour, qreal dWidth,
                  qreal dRadius, bool bEllipse) {
    const QTransform toDevice = painter.deviceTransform();
    const qreal dScale = toDevice.m11();
    const qreal dPen = std::max(1, qRound(dWidth * dScale));
    const QRectF device =
        DeviceRect(painter, rect).adjusted(dPen / 2, dPen / 2, -dPen / 2, -dPen / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, bEllipse || dRadius > 0);
    painter.setPen(QPen(colour, dPen / dScale));
    painter.setBrush(Qt::NoBrush);
    const QRectF line = toDevice.inverted().mapRect(device);
    if (bEllipse)
        painter.drawEllipse(line);
    else
        painter.drawRoundedRect(line, dRadius, dRadius);
    painter.restore();
}

// The look's style: the Qt style of the look, with the outlines and state
// marks of the controls in the look's colours, so that every control stands
// out from the window in every state. Check boxes and radio buttons are
// drawn whole; frames of edits, lists, drop-down lists and the up-down
// arrows get the look's outline over the style's own.
class CLookStyle final : public QProxyStyle {
public:
    CLookStyle(QStyle* pBase, const LookSpec& look) : QProxyStyle(pBase), m_look(look) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* pOption, QPainter* pPainter,
                       const QWidget* pWidget) const override {
        switch (element) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorRadioButton:
            DrawIndicator(element == PE_IndicatorRadioButton, *pOption, *pPainter);
            return;
        case PE_FrameFocusRect:
            DrawFocusMark(*pOption, *pPainter, pWidget);
            return;
        case PE_IndicatorArrowUp:
        case PE_IndicatorArrowDown:
            DrawArrow(element == PE_IndicatorArrowUp, *pOption, *pPainter);
            return;
        case PE_Frame:
        case PE_FrameLineEdit:
        case PE_PanelButtonBevel:
            QProxyStyle::drawPrimitive(element, pOption, pPainter, pWidget);
            DrawOutline(*pOption, *pPainter, element == PE_PanelButtonBevel);
            return;
        default:
            QProxyStyle::drawPrimitive(element, pOption, pPainter, pWidget);
            return;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* pOption,
                            QPainter* pPainter, const QWidget* pWidget) const override {
        if (control != CC_ComboBox) {
            QProxyStyle::drawComplexControl(control, pOption, pPainter, pWidget);
            return;
        }
        // Fusion draws a drop-down list's arrow half transparent, faint on a
        // dark face: it is drawn here in full. Other styles draw it as an
        // arrow primitive, which is drawn here anyway.
        const bool bOwnArrow = baseStyle()->name() == QLatin1String("fusion") &&
                               (pOption->subControls & SC_ComboBoxArrow);
        if (const auto* pCombo = qstyleoption_cast<const QStyleOptionComboBox*>(pOption);
            pCombo && bOwnArrow) {
            QStyleOptionComboBox combo = *pCombo;
            combo.subControls &= ~SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &combo, pPainter, pWidget);
            QStyleOption arrow = *pOption;
            const QRect button = subControlRect(CC_ComboBox, pCombo, SC_ComboBoxArrow, pWidget);
            const int nSide = std::min(button.width(), button.height()) / 2;
            arrow.rect = QRect(0, 0, nSide, nSide / 2 + 1);
            arrow.rect.moveCenter(button.center());
            DrawArrow(false, arrow, *pPainter);
        } else {
            QProxyStyle::drawComplexControl(control, pOption, pPainter, pWidget);
        }
        DrawOutline(*pOption, *pPainter, true);
    }

private:
    // The outline for the control's state. A frame's sunken state is its
    // shape, not a press: only a control that can be pressed says so by it.
    QColor Outline(State state, bool bPressable) const {
        if (!(state & State_Enabled))
            return QColor(m_look.disabledFrame);
        if ((state & (State_MouseOver | State_HasFocus)) || (bPressable && (state & State_Sunken)))
            return QColor(m_look.focusFrame);
        return QColor(m_look.frame);
    }
    qreal Radius() const { return m_look.nRadius > 0 ? 2.0 : 0.0; }

    // A line along the inside of the control's rectangle.
    void DrawOutline(const QStyleOption& option, QPainter& painter, bool bPressable) const {
        StrokeInside(painter, option.rect, Outline(option.state, bPressable), 1.0, Radius(), false);
    }

    // The box or ring on the field's colour, the tick or dot in the text's.
    void DrawIndicator(bool bRadio, const QStyleOption& option, QPainter& painter) const {
        const State state = option.state;
        QColor fill = option.palette.color(QPalette::Base);
        if ((state & State_Sunken) && (state & State_Enabled))
            fill = Mix(fill, option.palette.color(QPalette::Highlight), 0.3);
        const QColor mark = option.palette.color(QPalette::Text);
        const int nSide = std::min(option.rect.width(), option.rect.height());
        QRect box(0, 0, nSide, nSide);
        box.moveCenter(option.rect.center());

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        if (bRadio)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
        // A ring blurs where it crosses pixels aslant: it is drawn a little
        // wider than a box.
        StrokeInside(painter, box, Outline(state, true), bRadio ? 1.5 : 1.0, Radius() / 2, bRadio);
        const QRectF area(box);
        const qreal side = area.width();
        if (state & State_On) {
            if (bRadio) {
                painter.setBrush(mark);
                painter.drawEllipse(area.center(), side * 0.22, side * 0.22);
            } else {
                painter.setPen(QPen(mark, std::max(1.5, side / 7), Qt::SolidLine, Qt::RoundCap,
                                    Qt::RoundJoin));
                painter.setBrush(Qt::NoBrush);
                const QPointF at = area.topLeft();
                const QPointF tick[] = {at + QPointF(side * 0.24, side * 0.52),
                                        at + QPointF(side * 0.43, side * 0.71),
                                        at + QPointF(side * 0.77, side * 0.31)};
                painter.drawPolyline(tick, 3);
            }
        } else if (state & State_NoChange) {
            painter.fillRect(QRectF(area.left() + side * 0.25, area.center().y() - side * 0.1,
                                    side * 0.5, side * 0.2),
                             mark);
        }
        painter.restore();
    }

    // A solid triangle in the button text's colour, greyed with it, built
    // row by row on whole pixels so that small arrows stay crisp.
    void DrawArrow(bool bUp, const QStyleOption& option, QPainter& painter) const {
        const QRect& rect = option.rect;
        int nWidth = static_cast<int>(std::min(rect.width(), 2 * rect.height()) * 0.8);
        if (nWidth % 2 == 0)
            --nWidth;
        nWidth = std::max(nWidth, 3);
        const int nHeight = (nWidth + 1) / 2;
        const QPoint centre = rect.center();
        const int nTop = centre.y() - nHeight / 2;
        const QColor colour = option.palette.color(QPalette::ButtonText);
        for (int i = 0; i < nHeight; ++i) {
            const int nHalf = bUp ? i : nHeight - 1 - i;
            painter.fillRect(QRect(centre.x() - nHalf, nTop + i, 2 * nHalf + 1, 1), colour);
        }
    }

    // A dotted rectangle once the keyboard has moved the focus, in the
    // look's focus colour, or where that would not stand out from what lies
    // beneath (a selected row), in the text colour that does.
    void DrawFocusMark(const QStyleOption& option, QPainter& painter,
                       const QWidget* pWidget) const {
        if (!(option.state & State_KeyboardFocusChange))
            return;
        // A button that the style sheet draws shows its focus by its border.
        if (m_look.bGradients && qobject_cast<const QPushButton*>(pWidget))
            return;
        QColor beneath = option.palette.color(QPalette::Window);
        if (const auto* pFocus = qstyleoption_cast<const QStyleOptionFocusRect*>(&option);
            pFocus && pFocus->backgroundColor.isValid())
            beneath = pFocus->backgroundColor;
        QColor colour(m_look.focusFrame);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::HighlightedText}) {
            const QColor other = option.palette.color(role);
            if (Contrast(colour, beneath) < 3 &&
                Contrast(other, beneath) > Contrast(colour, beneath))
                colour = other;
        }
        // Dots of one device pixel, on the centres of whole pixels at every
        // scale.
        const QRectF device = DeviceRect(painter, option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPen pen(colour, 1.0, Qt::DotLine);
        pen.setCosmetic(true);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(painter.deviceTransform().inverted().mapRect(device));
        painter.restore();
    }

    LookSpec m_look;
};

} // namespace

const std::array<LookSpec, kLookCount>& Looks() {
    return kLooks;
}

QGradientStops LookGradientStops(const LookFill& fill, bool bGlass) {
    const QColor top(fill.top);
    const QColor bottom(fill.bottom);
    if (!bGlass)
        return {{0.0, top}, {1.0, bottom}};
    return {{0.0, top}, {0.49, Mix(top, bottom, 0.3)}, {0.5, Mix(top, bottom, 0.7)}, {1.0, bottom}};
}

QPalette LookPalette(const LookSpec& look) {
    QPalette pal;
    const auto set = [&pal](QPalette::ColorRole role, const QColor& colour) {
        pal.setColor(QPalette::All, role, colour);
    };
    const QColor button(look.button);
    const QColor light = button.lighter(140);
    const QColor dark = button.darker(170);
    set(QPalette::Window, QColor(look.window));
    set(QPalette::WindowText, QColor(look.windowText));
    set(QPalette::Base, QColor(look.base));
    set(QPalette::AlternateBase, QColor(look.alternateBase));
    set(QPalette::Text, QColor(look.text));
    set(QPalette::PlaceholderText, QColor(look.disabledText));
    set(QPalette::Button, button);
    set(QPalette::ButtonText, QColor(look.buttonText));
    set(QPalette::BrightText, QColor(Qt::white));
    set(QPalette::Light, light);
    set(QPalette::Midlight, Mix(button, light, 0.5));
    set(QPalette::Mid, button.darker(130));
    set(QPalette::Dark, dark);
    set(QPalette::Shadow, dark.darker(160));
    set(QPalette::Highlight, QColor(look.highlight));
    set(QPalette::HighlightedText, QColor(look.highlightedText));
    set(QPalette::Link, QColor(look.link));
    set(QPalette::LinkVisited, QColor(look.link));
    set(QPalette::ToolTipBase, QColor(look.toolTipBase));
    set(QPalette::ToolTipText, QColor(look.toolTipText));
    // Disabled controls: their texts greyed but readable, fields on the
    // window's colour.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        pal.setColor(QPalette::Disabled, role, QColor(look.disabledText));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(look.window));
    pal.setColor(QPalette::Disabled, QPalette::AlternateBase, QColor(look.window));
    return pal;
}

QString LookStyleSheet(const LookSpec& look) {
    QString str = QStringLiteral("QGroupBox::title { color: %1; }\n").arg(Hex(look.groupTitle));
    if (!look.bGradients)
        return str;
    const auto fillRule = [&look](const LookFill& fill) {
        return QStringLiteral("color: %1; background: %2;")
            .arg(Hex(fill.text), Gradient(fill, look.bGlass));
    };
    // The focused and the default button wear a wider border in the focus
    // colour; the padding shrinks with it, so that the label stays put.
    str += QStringLiteral("QPushButton { %1 border: 1px solid %2; border-radius: %3px;"
                          " padding: 2px 6px; min-width: 4em; }\n")
               .arg(fillRule(look.buttonFill), Hex(look.frame))
               .arg(look.nRadius);
    str += QStringLiteral("QPushButton:hover { %1 }\n").arg(fillRule(look.hoverFill));
    str += QStringLiteral("QPushButton:pressed { %1 }\n").arg(fillRule(look.pressedFill));
    str += QStringLiteral("QPushButton:focus, QPushButton:default {"
                          " border: 2px solid %1; padding: 1px 5px; }\n")
               .arg(Hex(look.focusFrame));
    str += QStringLiteral("QPushButton:disabled { color: %1; background: %2;"
                          " border: 1px solid %3; padding: 2px 6px; }\n")
               .arg(Hex(look.disabledText), Hex(look.button), Hex(look.disabledFrame));
    // The sheet's About button is a picture of a fixed size, not a label.
    str += QStringLiteral("QPushButton#m_btnAbout, QPushButton#m_btnAbout:focus,"
                          " QPushButton#m_btnAbout:disabled { min-width: 0px; padding: 0px; }\n");
    str += QStringLiteral("QHeaderView::section { %1 border: none; border-right: 1px solid %2;"
                          " border-bottom: 1px solid %2; padding: 2px 4px; }\n")
               .arg(fillRule(look.headingFill), Hex(look.frame));
    return str;
}

void SetApplicationLook(const LookSpec& look) {
    // The style sheet goes first and comes back last: Qt uses a freed object
    // when the style is replaced under a style sheet and the style sheet is
    // replaced after it.
    qApp->setStyleSheet(QString());
    if (QStyle* pBase = QStyleFactory::create(QString::fromLatin1(look.pszStyle)))
        QApplication::setStyle(new CLookStyle(pBase, look));
    const QPalette palette = LookPalette(look);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette); // what QToolTip::palette() tells
    qApp->setStyleSheet(LookStyleSheet(look));
}

bool CConverterSheet::ApplyLook(int nLook) {
    if (nLook < 0 || nLook >= kLookCount)
        return true;
    const LookSpec& look = kLooks[static_cast<size_t>(nLook)];
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // A tooltip on show keeps the colours it opened with: the next one
    // opens in the new look.
    QToolTip::hideText();
    // The application's style, palette and style sheet reach every window,
    // open or still to come: the sheet and its pages, message boxes, file
    // and folder dialogs, the About box, the Set View dialog, tooltips.
    SetApplicationLook(look);

    // Redraw at once: the palette reaches the windows through posted
    // events, and the controls take the sizes of the new look, first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_bCreated)
        FitToPages();
    for (QWidget* pWindow : QApplication::topLevelWidgets())
        if (pWindow->isVisible())
            pWindow->repaint();

    QApplication::restoreOverrideCursor();
    return true;
}

void CDlgAddFiles::OnSetView() {
    // Owned by the program's window, as a dialog without a parent is.
    CDlgSetView dlg(window());
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (CConverterSheet* pSheet = GetSheet())
        pSheet->ApplyLook(dlg.GetSelectedLook());
}
