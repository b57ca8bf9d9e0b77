#include "wizard/Looks.h"

#include "wizard/ConverterSheet.h"
#include "wizard/DlgAddFiles.h"
#include "wizard/DlgSetView.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace {

// The looks, in the order of the Set View dialog's list. Every text colour
// keeps a contrast ratio of at least 4.5 to 1 against what it is drawn on.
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
     .frame = 0x7b9cc8,
     .focusFrame = 0x2456a4},
    // The classic desktop: warm sand, bevelled controls, blue selection.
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
     .bGradients = false,
     .bGlass = false,
     .nRadius = 0,
     .buttonFill = {0xece9d8, 0xece9d8, 0x000000},
     .hoverFill = {0xece9d8, 0xece9d8, 0x000000},
     .pressedFill = {0xece9d8, 0xece9d8, 0x000000},
     .headingFill = {0xece9d8, 0xece9d8, 0x000000},
     .frame = 0x716f64,
     .focusFrame = 0x316ac5},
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
     .focusFrame = 0x000000},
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
     .frame = 0x121316,
     .focusFrame = 0x6f95cf},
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
     .frame = 0x9ea4ad,
     .focusFrame = 0x5b6573},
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
     .frame = 0x7597c5,
     .focusFrame = 0x2f6db5},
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
     .frame = 0x3f9c83,
     .focusFrame = 0x1b7a5a},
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
    str +=
        QStringLiteral("QPushButton:disabled { color: %1; background: %2;"
                       " border: 1px solid %3; padding: 2px 6px; }\n")
            .arg(Hex(look.disabledText), Hex(look.button), QColor(look.button).darker(130).name());
    // The sheet's About button is a picture of a fixed size, not a label.
    str += QStringLiteral("QPushButton#m_btnAbout, QPushButton#m_btnAbout:focus,"
                          " QPushButton#m_btnAbout:disabled { min-width: 0px; padding: 0px; }\n");
    str += QStringLiteral("QHeaderView::section { %1 border: none; border-right: 1px solid %2;"
                          " border-bottom: 1px solid %2; padding: 2px 4px; }\n")
               .arg(fillRule(look.headingFill), Hex(look.frame));
    return str;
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
    // The style sheet goes first and comes back last: Qt uses a freed object
    // when the style is replaced under a style sheet and the style sheet is
    // replaced after it.
    qApp->setStyleSheet(QString());
    if (QStyle* pStyle = QStyleFactory::create(QString::fromLatin1(look.pszStyle)))
        QApplication::setStyle(pStyle);
    const QPalette palette = LookPalette(look);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette); // what QToolTip::palette() tells
    qApp->setStyleSheet(LookStyleSheet(look));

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
