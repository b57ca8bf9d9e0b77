#include "convert/DlgOutputPage.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "wizard/AboutDlg.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DialogUnits.h"
#include "wizard/DlgSetView.h"
#include "wizard/Looks.h"
#include "wizard/QtInteraction.h"
#include "wizard/QualityEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWizard>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

const QStringList kNames{QStringLiteral("Pacific Blue"),     QStringLiteral("Beach Sand Blue"),
                         QStringLiteral("Beach Sand Black"), QStringLiteral("Night Haunt Black"),
                         QStringLiteral("Ivory Silver"),     QStringLiteral("Aqua Cruise"),
                         QStringLiteral("Tropical Flora")};

// The style that paints the widget. Under a style sheet that is the style
// the style sheet draws on: the application's style sheet holds it, and a
// widget's own style sheet (a tooltip has one) draws on the application's.
QString PaintingStyle(const QWidget* pWidget) {
    const QStyle* pStyle = pWidget->style();
    while (pStyle->name().isEmpty()) {
        if (const auto* pBase = pStyle->findChild<QStyle*>())
            pStyle = pBase;
        else if (pStyle != QApplication::style())
            pStyle = QApplication::style();
        else
            break;
    }
    return pStyle->name();
}

// The widget paints in the look: its style and the colours of its palette.
void ExpectLook(const QWidget* pWidget, int nLook) {
    SCOPED_TRACE(pWidget->metaObject()->className());
    const LookSpec& look = Looks()[static_cast<size_t>(nLook)];
    EXPECT_EQ(PaintingStyle(pWidget), QString::fromLatin1(look.pszStyle).toLower());
    const QPalette& pal = pWidget->palette();
    const struct {
        QPalette::ColorRole role;
        QRgb rgb;
    } colours[] = {
        {QPalette::Window, look.window},
        {QPalette::WindowText, look.windowText},
        {QPalette::Base, look.base},
        {QPalette::Text, look.text},
        {QPalette::Button, look.button},
        {QPalette::ButtonText, look.buttonText},
        {QPalette::Highlight, look.highlight},
        {QPalette::HighlightedText, look.highlightedText},
        {QPalette::ToolTipBase, look.toolTipBase},
        {QPalette::ToolTipText, look.toolTipText},
    };
    for (const auto& c : colours)
        EXPECT_EQ(pal.color(QPalette::Active, c.role), QColor(c.rgb)) << "role " << c.role;
}

// Runs fn on the next modal window of type T once it is shown and active;
// call it before the action that opens the window. The window is looked for
// from whatever event loop runs then, the window's own included, so a dialog
// run with exec() is worked while it runs (fn must close it). *pRan tells
// whether fn ran.
template <typename T> void WhenModalOpens(std::function<void(T&)> fn, bool* pRan) {
    *pRan = false;
    auto* pPoll = new QTimer(qApp);
    pPoll->setInterval(5);
    QObject::connect(pPoll, &QTimer::timeout, pPoll,
                     [pPoll, fn = std::move(fn), pRan, guard = QDeadlineTimer(60000)] {
                         T* pWindow = qobject_cast<T*>(QApplication::activeModalWidget());
                         const bool bActive = pWindow && pWindow->isVisible() &&
                                              QApplication::activeWindow() == pWindow;
                         if (!bActive && !guard.hasExpired()) {
                             if (pWindow && pWindow->isVisible())
                                 pWindow->activateWindow();
                             return;
                         }
                         pPoll->stop();
                         pPoll->deleteLater();
                         if (!bActive) {
                             ADD_FAILURE() << "no active " << T::staticMetaObject.className();
                             if (QWidget* pOther = QApplication::activeModalWidget())
                                 pOther->close();
                             return;
                         }
                         fn(*pWindow);
                         *pRan = true;
                     });
    pPoll->start();
}

// Hovers the mouse over the widget until its tooltip shows; the tooltip, or
// null.
QLabel* HoverForTooltip(QWidget* pWidget) {
    QWindow* pWindow = pWidget->window()->windowHandle();
    const QPoint centre = pWidget->mapTo(pWidget->window(), pWidget->rect().center());
    QTest::mouseMove(pWindow, QPoint(2, 2));
    QTest::mouseMove(pWindow, centre);
    QLabel* pTip = nullptr;
    UserInput::WaitUntil([&pTip] {
        for (QWidget* pTop : QApplication::topLevelWidgets())
            if (pTop->inherits("QTipLabel") && pTop->isVisible())
                pTip = qobject_cast<QLabel*>(pTop);
        return pTip != nullptr;
    });
    QTest::mouseMove(pWindow, QPoint(2, 2));
    return pTip;
}

// WCAG relative luminance of an sRGB colour and the contrast ratio of two.
double Luminance(const QColor& colour) {
    const auto linear = [](int n) {
        const double c = n / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text of the look against every background it is drawn on; the
// pairs below 4.5 to 1, as "what (ratio)".
std::vector<std::string> UnreadableTexts(const LookSpec& look) {
    const QPalette pal = LookPalette(look);
    struct Pair {
        std::string what;
        QColor text, background;
    };
    std::vector<Pair> pairs;
    const auto role = [&pal](QPalette::ColorGroup group, QPalette::ColorRole r) {
        return pal.color(group, r);
    };
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const std::string g = group == QPalette::Active ? "active " : "inactive ";
        pairs.push_back(
            {g + "window", role(group, QPalette::WindowText), role(group, QPalette::Window)});
        pairs.push_back({g + "base", role(group, QPalette::Text), role(group, QPalette::Base)});
        pairs.push_back({g + "alternate base", role(group, QPalette::Text),
                         role(group, QPalette::AlternateBase)});
        pairs.push_back(
            {g + "button", role(group, QPalette::ButtonText), role(group, QPalette::Button)});
        pairs.push_back({g + "highlighted", role(group, QPalette::HighlightedText),
                         role(group, QPalette::Highlight)});
        pairs.push_back({g + "tooltip", role(group, QPalette::ToolTipText),
                         role(group, QPalette::ToolTipBase)});
        pairs.push_back({g + "link", role(group, QPalette::Link), role(group, QPalette::Window)});
        pairs.push_back(
            {g + "link on base", role(group, QPalette::Link), role(group, QPalette::Base)});
    }
    const QPalette::ColorGroup off = QPalette::Disabled;
    pairs.push_back(
        {"disabled window", role(off, QPalette::WindowText), role(off, QPalette::Window)});
    pairs.push_back({"disabled field", role(off, QPalette::Text), role(off, QPalette::Base)});
    pairs.push_back(
        {"disabled button", role(off, QPalette::ButtonText), role(off, QPalette::Button)});
    pairs.push_back({"disabled highlighted", role(off, QPalette::HighlightedText),
                     role(off, QPalette::Highlight)});
    pairs.push_back({"group title", QColor(look.groupTitle), QColor(look.window)});
    if (look.bGradients) {
        const struct {
            const char* what;
            const LookFill& fill;
        } fills[] = {{"button fill", look.buttonFill},
                     {"hovered button", look.hoverFill},
                     {"pressed button", look.pressedFill},
                     {"list heading", look.headingFill}};
        for (const auto& f : fills)
            for (const auto& [dAt, colour] : LookGradientStops(f.fill, look.bGlass))
                pairs.push_back({std::string(f.what) + " at " + std::to_string(dAt),
                                 QColor(f.fill.text), colour});
    }
    std::vector<std::string> unreadable;
    for (const Pair& p : pairs) {
        const double dRatio = Contrast(p.text, p.background);
        if (dRatio < 4.5)
            unreadable.push_back(p.what + " (" + std::to_string(dRatio) + ")");
    }
    return unreadable;
}

} // namespace

// --- The looks themselves ----------------------------------------------------

TEST(LookTable, EveryTextOfEveryLookIsReadable) {
    for (const LookSpec& look : Looks()) {
        SCOPED_TRACE(look.pszName);
        EXPECT_EQ(UnreadableTexts(look), std::vector<std::string>{});
    }
    // The check sees a look made unreadable.
    LookSpec spoiled = Looks()[0];
    spoiled.disabledText = spoiled.window;
    spoiled.hoverFill.bottom = spoiled.hoverFill.text;
    const std::vector<std::string> found = UnreadableTexts(spoiled);
    const auto has = [&found](const std::string& start) {
        return std::any_of(found.begin(), found.end(),
                           [&start](const std::string& s) { return s.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("disabled window")) << ::testing::PrintToString(found);
    EXPECT_TRUE(has("hovered button at 1")) << ::testing::PrintToString(found);
}

TEST(LookTable, SevenDistinctLooksNamedInIndexOrder) {
    ASSERT_EQ(Looks().size(), 7u);
    QStringList names;
    for (const LookSpec& look : Looks())
        names << QString::fromLatin1(look.pszName);
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(Looks()[kStartLook].pszName, std::string("Aqua Cruise"));
    for (size_t i = 0; i < Looks().size(); ++i) {
        for (size_t j = i + 1; j < Looks().size(); ++j) {
            const LookSpec& a = Looks()[i];
            const LookSpec& b = Looks()[j];
            SCOPED_TRACE(std::string(a.pszName) + " / " + b.pszName);
            EXPECT_NE(a.window, b.window);
            EXPECT_NE(LookStyleSheet(a), LookStyleSheet(b));
        }
    }
}

// --- Controls that stand out -------------------------------------------------

namespace {

// One control of each kind that the pages have, on a window of its own.
struct ControlBench {
    ControlBench() {
        const struct {
            QWidget* pControl;
            QRect rect;
        } controls[] = {
            {&check, QRect(QPoint(10, 10), check.sizeHint())},
            {&radio, QRect(QPoint(10, 40), radio.sizeHint())},
            {&edit, QRect(10, 70, 150, 24)},
            {&list, QRect(10, 100, 200, 80)},
            {&combo, QRect(QPoint(10, 190), QSize(150, combo.sizeHint().height()))},
            {&button, QRect(QPoint(10, 230), button.sizeHint())},
            {&spin, QRect(220, 10, 19, 22)},
        };
        for (const auto& c : controls)
            c.pControl->setGeometry(c.rect);
        combo.addItem(QStringLiteral("Best Fit"));
        window.resize(260, 280);
    }

    QWidget window;
    QCheckBox check{QStringLiteral("&Use Default Settings"), &window};
    QRadioButton radio{QStringLiteral("Best &Fit"), &window};
    QLineEdit edit{QStringLiteral("Medium"), &window};
    QTableWidget list{3, 2, &window};
    QComboBox combo{&window};
    QPushButton button{QStringLiteral("&Browse"), &window};
    CSpinButtonCtrl spin{&window};
};

// A state of a control as the style is told it.
struct DrawnState {
    const char* name;
    QStyle::State set;
    bool bDisabled = false;
};
const DrawnState kNormal{"normal", QStyle::State_None};
const DrawnState kHover{"hover", QStyle::State_MouseOver};
const DrawnState kPressed{"pressed", QStyle::State_MouseOver | QStyle::State_Sunken};
const DrawnState kDisabled{"disabled", QStyle::State_None, true};
const DrawnState kFocus{"focus", QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange};

// The option's state for a drawn state: the widget's own, without focus,
// mouse or press, then the drawn state's.
void SetState(QStyleOption& option, const QWidget& widget, const DrawnState& state) {
    option.initFrom(&widget);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken |
                      QStyle::State_KeyboardFocusChange);
    option.state |= state.set;
    if (state.bDisabled) {
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
}

// What the style draws for the widget, on the window's colour, at the
// screen's scale.
QImage Drawn(const QWidget& widget, const std::function<void(QPainter&, QStyle&)>& draw) {
    const qreal dScale = widget.devicePixelRatioF();
    QImage image(widget.size() * dScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dScale);
    image.fill(widget.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(widget.font());
    draw(painter, *widget.style());
    return image;
}

// The device pixels of a rectangle in the widget's own coordinates.
QRect DevicePixels(const QImage& image, const QRect& rect) {
    const qreal d = image.devicePixelRatio();
    return QRect(QPoint(qFloor(rect.left() * d), qFloor(rect.top() * d)),
                 QPoint(qCeil((rect.right() + 1) * d) - 1, qCeil((rect.bottom() + 1) * d) - 1))
        .intersected(image.rect());
}

// How well the outline of the rectangle stands out from the colour around
// it: on a line across each side's middle, from outside the rectangle to
// three pixels inside, the strongest contrast with that colour; the weakest
// of the four sides.
double OutlineContrast(const QImage& image, const QRect& rect, const QColor& around) {
    const QRect r = DevicePixels(image, rect);
    const int nDepth = qCeil(3 * image.devicePixelRatio());
    const QPoint middle = r.center();
    const struct {
        QPoint from, step;
    } sides[] = {{QPoint(r.left() - 1, middle.y()), QPoint(1, 0)},
                 {QPoint(r.right() + 1, middle.y()), QPoint(-1, 0)},
                 {QPoint(middle.x(), r.top() - 1), QPoint(0, 1)},
                 {QPoint(middle.x(), r.bottom() + 1), QPoint(0, -1)}};
    double dWeakest = 21;
    for (const auto& side : sides) {
        double dBest = 1;
        for (int i = 0; i <= nDepth; ++i) {
            const QPoint at = side.from + side.step * i;
            if (image.rect().contains(at))
                dBest = std::max(dBest, Contrast(image.pixelColor(at), around));
        }
        dWeakest = std::min(dWeakest, dBest);
    }
    return dWeakest;
}

// How well a mark stands out: where the marked drawing differs from the
// plain one within the rectangle, the strongest contrast of a marked pixel
// with the plain one beneath it, or with the given colour around. With a
// border, only the band of that width inside the rectangle's edge counts.
double MarkContrast(const QImage& marked, const QImage& plain, const QRect& rect,
                    const QColor& around = QColor(), int nBorder = 0) {
    const QRect r = DevicePixels(marked, rect);
    const QRect inner =
        nBorder > 0 ? DevicePixels(marked, rect.adjusted(nBorder, nBorder, -nBorder, -nBorder))
                    : QRect();
    double dBest = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (inner.contains(x, y))
                continue;
            const QColor a = marked.pixelColor(x, y);
            const QColor b = plain.pixelColor(x, y);
            if (a != b)
                dBest = std::max(dBest, Contrast(a, around.isValid() ? around : b));
        }
    return dBest;
}

// How well what is drawn on a face stands out from it: the face is the
// commonest colour within the rectangle.
double InkContrast(const QImage& image, const QRect& rect) {
    const QRect r = DevicePixels(image, rect);
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 1;
    const QColor face(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first);
    double dBest = 1;
    for (const auto& [rgb, n] : counts)
        dBest = std::max(dBest, Contrast(QColor(rgb), face));
    return dBest;
}

// Every outline and state mark of the bench's controls that stands out less
// than 3 to 1 from what surrounds it, as "control, state: part (ratio)".
std::vector<std::string> FaintControls(ControlBench& bench) {
    std::vector<std::string> faint;
    const auto need = [&faint](const std::string& what, double dRatio) {
        if (dRatio < 3.0)
            faint.push_back(what + " (" + std::to_string(dRatio) + ")");
    };
    const QColor window = bench.window.palette().color(QPalette::Window);

    // Check boxes and radio buttons: the box or ring, and the tick or dot.
    for (QAbstractButton* pButton :
         std::initializer_list<QAbstractButton*>{&bench.check, &bench.radio}) {
        const bool bRadio = pButton == &bench.radio;
        const std::string strName = bRadio ? "radio button, " : "check box, ";
        const auto draw = [pButton, bRadio](const DrawnState& state, bool bOn, QRect* pIndicator) {
            QStyleOptionButton option;
            SetState(option, *pButton, state);
            option.text = pButton->text();
            option.state |= bOn ? QStyle::State_On : QStyle::State_Off;
            *pIndicator = pButton->style()->subElementRect(bRadio ? QStyle::SE_RadioButtonIndicator
                                                                  : QStyle::SE_CheckBoxIndicator,
                                                           &option, pButton);
            return Drawn(*pButton, [&option, pButton, bRadio](QPainter& painter, QStyle& style) {
                style.drawControl(bRadio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &option,
                                  &painter, pButton);
            });
        };
        for (const DrawnState& state : {kNormal, kHover, kPressed, kDisabled}) {
            QRect indicator;
            const QImage off = draw(state, false, &indicator);
            const QImage on = draw(state, true, &indicator);
            need(strName + state.name + ", unchecked: outline",
                 OutlineContrast(off, indicator, window));
            need(strName + state.name + ", checked: outline",
                 OutlineContrast(on, indicator, window));
            need(strName + state.name + ": " + (bRadio ? "dot" : "tick"),
                 MarkContrast(on, off, indicator));
        }
        QRect indicator;
        need(strName + "focus: focus mark",
             MarkContrast(draw(kFocus, false, &indicator), draw(kNormal, false, &indicator),
                          pButton->rect()));
    }

    // Edits (also read-only ones), lists and drop-down lists: their frames.
    const DrawnState kReadOnly{"read-only", QStyle::State_ReadOnly};
    for (const DrawnState& state : {kNormal, kHover, kFocus, kDisabled, kReadOnly}) {
        QStyleOptionFrame edit;
        SetState(edit, bench.edit, state);
        edit.lineWidth =
            bench.edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &edit, &bench.edit);
        edit.state |= QStyle::State_Sunken;
        need(std::string("edit, ") + state.name + ": outline",
             OutlineContrast(Drawn(bench.edit,
                                   [&edit, &bench](QPainter& painter, QStyle& style) {
                                       style.drawPrimitive(QStyle::PE_PanelLineEdit, &edit,
                                                           &painter, &bench.edit);
                                   }),
                             bench.edit.rect(), window));
    }
    for (const DrawnState& state : {kNormal, kFocus, kDisabled}) {
        QStyleOptionFrame list;
        SetState(list, bench.list, state);
        list.frameShape = QFrame::StyledPanel;
        list.lineWidth = bench.list.lineWidth();
        list.midLineWidth = bench.list.midLineWidth();
        list.state |= QStyle::State_Sunken;
        need(std::string("list, ") + state.name + ": outline",
             OutlineContrast(Drawn(bench.list,
                                   [&list, &bench](QPainter& painter, QStyle& style) {
                                       style.drawControl(QStyle::CE_ShapedFrame, &list, &painter,
                                                         &bench.list);
                                   }),
                             bench.list.rect(), window));
    }
    for (const DrawnState& state : {kNormal, kHover, kPressed, kFocus, kDisabled}) {
        QStyleOptionComboBox combo;
        SetState(combo, bench.combo, state);
        combo.currentText = bench.combo.currentText();
        combo.editable = false;
        combo.frame = true;
        combo.subControls = QStyle::SC_All;
        const QImage drawn = Drawn(bench.combo, [&combo, &bench](QPainter& painter, QStyle& style) {
            style.drawComplexControl(QStyle::CC_ComboBox, &combo, &painter, &bench.combo);
            style.drawControl(QStyle::CE_ComboBoxLabel, &combo, &painter, &bench.combo);
        });
        const QRect arrow = bench.combo.style()->subControlRect(
            QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, &bench.combo);
        need(std::string("drop-down list, ") + state.name + ": outline",
             OutlineContrast(drawn, bench.combo.rect(), window));
        // The arrow's button, within its outline.
        need(std::string("drop-down list, ") + state.name + ": arrow",
             InkContrast(drawn, arrow.adjusted(3, 3, -3, -3)));
    }

    // Push buttons: the border in every state; the focused and the default
    // button's mark against the window.
    const auto drawButton = [&bench](const DrawnState& state, bool bDefault) {
        QStyleOptionButton button;
        SetState(button, bench.button, state);
        button.text = bench.button.text();
        button.features = QStyleOptionButton::AutoDefaultButton;
        if (bDefault)
            button.features |= QStyleOptionButton::DefaultButton;
        if (!(state.set & QStyle::State_Sunken))
            button.state |= QStyle::State_Raised;
        return Drawn(bench.button, [&button, &bench](QPainter& painter, QStyle& style) {
            style.drawControl(QStyle::CE_PushButton, &button, &painter, &bench.button);
        });
    };
    const QImage plainButton = drawButton(kNormal, false);
    for (const DrawnState& state : {kNormal, kHover, kPressed, kDisabled, kFocus})
        need(std::string("push button, ") + state.name + ": outline",
             OutlineContrast(drawButton(state, false), bench.button.rect(), window));
    need("push button, default: outline",
         OutlineContrast(drawButton(kNormal, true), bench.button.rect(), window));
    // The marks lie along the edge, away from the label.
    need("push button, default: mark",
         MarkContrast(drawButton(kNormal, true), plainButton, bench.button.rect(), window, 3));
    need("push button, focus: mark",
         MarkContrast(drawButton(kFocus, false), plainButton, bench.button.rect(), window, 3));

    // The focus mark of a list's current row, on a plain and on a selected
    // row.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Highlight}) {
        const QColor beneath = bench.list.palette().color(role);
        const QRect row(4, 4, 120, 20);
        const auto drawRow = [&](bool bFocus) {
            return Drawn(bench.list, [&](QPainter& painter, QStyle& style) {
                painter.fillRect(row, beneath);
                if (!bFocus)
                    return;
                QStyleOptionFocusRect focus;
                SetState(focus, bench.list, kFocus);
                focus.rect = row;
                focus.backgroundColor = beneath;
                style.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, &bench.list);
            });
        };
        need(std::string("list row on ") + (role == QPalette::Base ? "base" : "selection") +
                 ": focus mark",
             MarkContrast(drawRow(true), drawRow(false), row));
    }

    // The up-down arrows, as the control draws itself; pressed by the mouse.
    const QRect upper(0, 0, bench.spin.width(), bench.spin.height() / 2);
    const QRect lower(0, upper.bottom() + 1, bench.spin.width(),
                      bench.spin.height() - upper.height());
    const auto checkSpin = [&](const std::string& strState) {
        const QImage drawn = bench.spin.grab().toImage();
        for (const QRect& half : {upper, lower}) {
            need("up-down arrows, " + strState + ": outline", OutlineContrast(drawn, half, window));
            need("up-down arrows, " + strState + ": arrow",
                 InkContrast(drawn, half.adjusted(2, 2, -2, -2)));
        }
    };
    checkSpin("normal");
    QWindow* pWindow = bench.window.windowHandle();
    const QPoint upArrow = bench.spin.mapTo(&bench.window, upper.center());
    QTest::mousePress(pWindow, Qt::LeftButton, {}, upArrow);
    checkSpin("pressed");
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, upArrow);
    bench.spin.setEnabled(false);
    checkSpin("disabled");
    bench.spin.setEnabled(true);
    return faint;
}

} // namespace

// Every control of every look, drawn by the look's style in each state,
// shows its outline and its state marks at 3 to 1 at least against what
// surrounds them; the check sees a look whose outlines melt into the window.
TEST(ControlContrast, EveryControlOfEveryLookStandsOutInEveryState) {
    const auto faintIn = [](const LookSpec& look) {
        SetApplicationLook(look);
        ControlBench bench;
        EXPECT_TRUE(UserInput::ShowActive(&bench.window));
        return FaintControls(bench);
    };
    for (const LookSpec& look : Looks()) {
        SCOPED_TRACE(look.pszName);
        EXPECT_EQ(faintIn(look), std::vector<std::string>{});
    }

    LookSpec spoiled = Looks()[3];
    spoiled.frame = spoiled.window;
    spoiled.focusFrame = spoiled.window;
    const std::vector<std::string> found = faintIn(spoiled);
    SetApplicationLook(Looks()[kStartLook]);
    const auto has = [&found](const std::string& start) {
        return std::any_of(found.begin(), found.end(),
                           [&start](const std::string& s) { return s.rfind(start, 0) == 0; });
    };
    for (const char* what :
         {"check box, normal, unchecked: outline", "radio button, hover, checked: outline",
          "edit, focus: outline", "list, normal: outline", "drop-down list, normal: outline",
          "push button, normal: outline", "push button, default: mark",
          "up-down arrows, normal: outline"})
        EXPECT_TRUE(has(what)) << what << " in " << ::testing::PrintToString(found);
}

// --- The Set View dialog and the looks of all windows ------------------------

// The program's window, started in its start look, with scripted messages.
class LooksOfAllWindows : public ::testing::Test {
protected:
    void SetUp() override {
        sheet.ApplyLook(kStartLook);
        ASSERT_TRUE(UserInput::ShowActive(&sheet));
    }

    QPushButton* SetViewButton() {
        return sheet.GetAddFilesPage().findChild<QPushButton*>(QStringLiteral("m_btnSetView"));
    }
    // Clicks Set View on the page and lets fn work the dialog.
    void RunSetView(std::function<void(CDlgSetView&)> fn) {
        bool bRan = false;
        WhenModalOpens<CDlgSetView>(std::move(fn), &bRan);
        UserInput::Click(SetViewButton());
        EXPECT_TRUE(bRan);
        // Back to the program's window, as a user is after the dialog.
        EXPECT_TRUE(UserInput::ShowActive(&sheet));
    }

    ScriptedInteraction ui;
    CConverterSheet sheet;
};

TEST_F(LooksOfAllWindows, SetViewListsTheLooksInOrderAndOpensOnTheFirstWhateverIsInUse) {
    for (const int nInUse : {3, 0, 6}) {
        SCOPED_TRACE(nInUse);
        sheet.ApplyLook(nInUse);
        RunSetView([](CDlgSetView& dlg) {
            QComboBox& combo = dlg.GetLookCombo();
            QStringList items;
            for (int i = 0; i < combo.count(); ++i)
                items << combo.itemText(i);
            EXPECT_EQ(items, kNames);
            EXPECT_EQ(combo.currentIndex(), 0);
            EXPECT_FALSE(combo.isEditable());
            EXPECT_EQ(UserInput::FocusWidget(), &combo);
            UserInput::Key(Qt::Key_Escape);
        });
        ExpectLook(&sheet, nInUse);
    }
}

TEST_F(LooksOfAllWindows, SetViewDialogIsLaidOutAsItsTemplate) {
    RunSetView([](CDlgSetView& dlg) {
        const CDialogUnits units(dlg.font());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Set View"));
        EXPECT_EQ(dlg.size(), QSize(units.ToPixelsX(269), units.ToPixelsY(87)));
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
        const QRect combo = dlg.GetLookCombo().geometry();
        EXPECT_EQ(combo.topLeft(), units.ToPixels(31, 23, 208, 30).topLeft());
        EXPECT_EQ(combo.width(), units.ToPixelsX(208));
        auto* pOK = dlg.findChild<QPushButton*>(QStringLiteral("m_btnOK"));
        auto* pCancel = dlg.findChild<QPushButton*>(QStringLiteral("m_btnCancel"));
        ASSERT_TRUE(pOK && pCancel);
        EXPECT_EQ(pOK->text(), QStringLiteral("OK"));
        EXPECT_TRUE(pOK->isDefault());
        EXPECT_EQ(pOK->geometry(), units.ToPixels(78, 60, 50, 14));
        EXPECT_EQ(pCancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(pCancel->geometry(), units.ToPixels(141, 60, 50, 14));
        UserInput::Click(pCancel);
    });
}

TEST_F(LooksOfAllWindows, ChoosingALookInSetViewSwitchesToIt) {
    const struct {
        const char* how;
        int nLook;
        std::function<void(CDlgSetView&, int)> choose;
    } cases[] = {
        {"mouse", 3,
         [](CDlgSetView& dlg, int nLook) {
             ASSERT_TRUE(UserInput::ChooseFromList(&dlg.GetLookCombo(), nLook));
             UserInput::Click(dlg.findChild<QPushButton*>(QStringLiteral("m_btnOK")));
         }},
        {"keys", 6,
         [](CDlgSetView&, int nLook) {
             for (int i = 0; i < nLook; ++i)
                 UserInput::Key(Qt::Key_Down);
             UserInput::Key(Qt::Key_Return);
         }},
        // OK straight away takes the first look.
        {"OK", 0, [](CDlgSetView&, int) { UserInput::Key(Qt::Key_Return); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        int nSelected = -1;
        RunSetView([&c, &nSelected](CDlgSetView& dlg) {
            c.choose(dlg, c.nLook);
            nSelected = dlg.GetSelectedLook();
        });
        EXPECT_EQ(nSelected, c.nLook);
        ExpectLook(&sheet, c.nLook);
        ExpectLook(&sheet.GetAddFilesPage(), c.nLook);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(LooksOfAllWindows, CancelEscapeAndTheCloseBoxKeepTheLook) {
    sheet.ApplyLook(2);
    const QPointer<QStyle> pStyle = QApplication::style();
    const struct {
        const char* how;
        std::function<void(CDlgSetView&)> end;
    } cases[] = {
        {"Cancel",
         [](CDlgSetView& dlg) {
             UserInput::Click(dlg.findChild<QPushButton*>(QStringLiteral("m_btnCancel")));
         }},
        {"Esc", [](CDlgSetView&) { UserInput::Key(Qt::Key_Escape); }},
        // What the window system does when the user clicks the close box.
        {"close box", [](CDlgSetView& dlg) { dlg.windowHandle()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bool bClosed = false;
        RunSetView([&c, &bClosed](CDlgSetView& dlg) {
            UserInput::Key(Qt::Key_Down);
            UserInput::Key(Qt::Key_Down);
            ASSERT_EQ(dlg.GetLookCombo().currentIndex(), 2);
            c.end(dlg);
            bClosed = dlg.isHidden() && dlg.result() == QDialog::Rejected;
        });
        EXPECT_TRUE(bClosed);
        EXPECT_EQ(QApplication::style(), pStyle);
        ExpectLook(&sheet, 2);
    }
}

TEST_F(LooksOfAllWindows, EachLookReachesTheSheetMessageBoxesDialogsAndTooltips) {
    QtInteraction qtInteraction;
    for (int nLook = 0; nLook < kLookCount; ++nLook) {
        SCOPED_TRACE(kNames[nLook].toStdString());
        EXPECT_TRUE(sheet.ApplyLook(nLook));
        ExpectLook(&sheet, nLook);
        ExpectLook(&sheet.GetAddFilesPage(), nLook);
        ExpectLook(&sheet.GetOutputSettingsPage(), nLook);

        ASSERT_TRUE(UserInput::ShowActive(&sheet));
        QLabel* pTip = HoverForTooltip(SetViewButton());
        ASSERT_NE(pTip, nullptr);
        EXPECT_EQ(pTip->text(), QStringLiteral("Set the current look"));
        ExpectLook(pTip, nLook);

        bool bRan = false;
        WhenModalOpens<QMessageBox>(
            [nLook](QMessageBox& box) {
                ExpectLook(&box, nLook);
                UserInput::Click(box.button(QMessageBox::Ok));
            },
            &bRan);
        qtInteraction.ShowMessage(QStringLiteral("A notice"), MsgKind::Information);
        EXPECT_TRUE(bRan);

        WhenModalOpens<QFileDialog>(
            [nLook](QFileDialog& dialog) {
                ExpectLook(&dialog, nLook);
                UserInput::Key(Qt::Key_Escape);
            },
            &bRan);
        qtInteraction.BrowseForFolder(QStringLiteral("A folder"), QDir::tempPath());
        EXPECT_TRUE(bRan);
    }
}

TEST_F(LooksOfAllWindows, AnIndexOutsideTheLooksChangesNothing) {
    sheet.ApplyLook(4);
    const QPointer<QStyle> pStyle = QApplication::style();
    const QString strSheet = qApp->styleSheet();
    for (const int nLook : {-1, 7, 100, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(nLook);
        EXPECT_TRUE(sheet.ApplyLook(nLook));
        EXPECT_EQ(QApplication::style(), pStyle);
        EXPECT_EQ(qApp->styleSheet(), strSheet);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ExpectLook(&sheet, 4);
    }
}

// Applying the look in use applies it again: the windows take the style
// anew and are redrawn before ApplyLook returns, under the wait cursor.
TEST_F(LooksOfAllWindows, TheLookInUseIsAppliedAgainAndRedrawnAtOnce) {
    struct Watcher : QObject {
        int nStyleChanges = 0;
        int nPaints = 0;
        bool bWaitCursor = false;
        bool eventFilter(QObject*, QEvent* pEvent) override {
            if (pEvent->type() == QEvent::StyleChange) {
                ++nStyleChanges;
                const QCursor* pCursor = QApplication::overrideCursor();
                bWaitCursor = pCursor && pCursor->shape() == Qt::WaitCursor;
            } else if (pEvent->type() == QEvent::Paint) {
                ++nPaints;
            }
            return false;
        }
    };
    sheet.ApplyLook(3);
    QApplication::processEvents();
    // Watched by a guarded pointer: a new style may well be made at the old
    // one's address.
    const QPointer<QStyle> pBefore = QApplication::style();
    Watcher watcher;
    sheet.GetAddFilesPage().installEventFilter(&watcher);
    EXPECT_TRUE(sheet.ApplyLook(3));
    sheet.GetAddFilesPage().removeEventFilter(&watcher);

    EXPECT_TRUE(pBefore.isNull()) << "the style in use was not replaced";
    EXPECT_GT(watcher.nStyleChanges, 0);
    EXPECT_TRUE(watcher.bWaitCursor);
    EXPECT_GT(watcher.nPaints, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ExpectLook(&sheet, 3);
}

// --- Room for every text -----------------------------------------------------

namespace {

std::string Str(const QString& str) {
    return str.toStdString();
}
std::string Str(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The room a text takes: its bounding box with the mnemonic marks taken
// out, the descent of the last line and the underline of the mnemonic letter
// included; and the blanks at either end of a one-line text, which take room
// but show nothing.
struct TextBox {
    QSize size;
    int nBlankLeft = 0;
    int nBlankRight = 0;
};
TextBox MeasureText(const QFontMetrics& fm, const QString& strText, bool bMnemonic) {
    TextBox box;
    box.size = fm.size(bMnemonic ? Qt::TextShowMnemonic : 0, strText);
    QString strShown = strText;
    if (bMnemonic && strText.contains(QLatin1Char('&'))) {
        const int nUnderlineFoot = fm.ascent() + std::max(1, fm.underlinePos()) + fm.lineWidth();
        box.size.setHeight(
            std::max(box.size.height(), box.size.height() - fm.height() + nUnderlineFoot));
        strShown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        strShown.remove(QLatin1Char('&'));
        strShown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    }
    if (!strShown.contains(QLatin1Char('\n'))) {
        const qsizetype nFirst = strShown.indexOf(QRegularExpression(QStringLiteral("\\S")));
        const qsizetype nLast = strShown.lastIndexOf(QRegularExpression(QStringLiteral("\\S")));
        if (nFirst >= 0) {
            box.nBlankLeft = fm.horizontalAdvance(strShown.left(nFirst));
            box.nBlankRight = fm.horizontalAdvance(strShown.mid(nLast + 1));
        }
    }
    return box;
}

// Whether a word-wrapped label inks below its room: its text drawn across
// the room's width with room enough below, as the label places it, and its
// lowest inked row compared with the room's lowest row of device pixels.
bool InksBelowRoom(const QLabel& label, const QRect& room) {
    const int nTextHeight = label.heightForWidth(label.width());
    const qreal dScale = label.devicePixelRatioF();
    const QSize size(room.width(), nTextHeight + label.fontMetrics().height());
    QImage image(size * dScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dScale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(label.font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                         label.text());
    }
    int nLastRow = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                nLastRow = y;
    // Where the label places a text of that height within the room.
    const QRect text = QStyle::alignedRect(label.layoutDirection(), label.alignment(),
                                           QSize(room.width(), nTextHeight), room);
    const int nInkBottom = qFloor(text.top() * dScale) + nLastRow;
    return nInkBottom > qCeil((room.bottom() + 1) * dScale) - 1;
}

// Looks at every text of a window as it is shown: each label, button text
// and group title must fit its control whole, on one line, and show
// unhidden: inside every widget that holds it and under no other control.
class TextRoomCheck {
public:
    explicit TextRoomCheck(std::string strWhere) : m_strWhere(std::move(strWhere)) {}

    void Walk(QWidget* pWindow) {
        for (QWidget* pWidget : pWindow->findChildren<QWidget*>()) {
            if (!pWidget->isVisible())
                continue;
            if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
                CheckLabel(pLabel);
            else if (auto* pButton = qobject_cast<QPushButton*>(pWidget))
                CheckPushButton(pButton);
            else if (qobject_cast<QCheckBox*>(pWidget) || qobject_cast<QRadioButton*>(pWidget))
                CheckIndicatorButton(static_cast<QAbstractButton*>(pWidget));
            else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
                CheckGroupTitle(pGroup);
        }
    }

    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    void Fault(const QWidget* pControl, const QString& strText, const std::string& strWhat) {
        m_faults.push_back(m_strWhere + ": " + pControl->metaObject()->className() + " \"" +
                           Str(strText) + "\" " + strWhat);
    }

    // The text needs the box within `room` (in the control's own
    // coordinates), placed there by the alignment; what shows of it must
    // lie inside the room.
    void CheckRoom(const QWidget* pControl, const QString& strText, const TextBox& box, QRect room,
                   Qt::Alignment alignment) {
        QRect ink = QStyle::alignedRect(pControl->layoutDirection(), alignment, box.size, room);
        ink.adjust(box.nBlankLeft, 0, -box.nBlankRight, 0);
        if (!room.contains(ink)) {
            Fault(pControl, strText, "needs " + Str(box.size) + " and has " + Str(room.size()));
            return;
        }
        CheckShown(pControl, strText, ink);
    }

    // The text's rectangle lies inside the control and every widget that
    // holds it, and no control that lies above it on any level covers it.
    void CheckShown(const QWidget* pControl, const QString& strText, QRect text) {
        const QWidget* pNode = pControl;
        while (pNode) {
            if (!pNode->rect().contains(text)) {
                Fault(pControl, strText,
                      std::string("is cut by the edge of ") + pNode->metaObject()->className() +
                          " " + Str(pNode->objectName()));
                return;
            }
            const QWidget* pParent = pNode->isWindow() ? nullptr : pNode->parentWidget();
            if (!pParent)
                break;
            text.translate(pNode->pos());
            const QObjectList& siblings = pParent->children();
            for (qsizetype i = siblings.indexOf(pNode) + 1; i < siblings.size(); ++i) {
                const auto* pAbove = qobject_cast<const QWidget*>(siblings[i]);
                // A group box draws only its frame and title around what it
                // holds.
                if (!pAbove || pAbove->isWindow() || !pAbove->isVisible() ||
                    qobject_cast<const QGroupBox*>(pAbove))
                    continue;
                if (pAbove->geometry().intersects(text)) {
                    Fault(pControl, strText,
                          std::string("is covered by ") + pAbove->metaObject()->className() + " " +
                              Str(pAbove->objectName()));
                    return;
                }
            }
            pNode = pParent;
        }
    }

    void CheckLabel(QLabel* pLabel) {
        const QString strText = pLabel->text();
        if (strText.isEmpty())
            return;
        const bool bMnemonic = pLabel->buddy() != nullptr;
        const int nMargin = pLabel->margin();
        const QRect room = pLabel->contentsRect().adjusted(nMargin, nMargin, -nMargin, -nMargin);
        const TextBox box = MeasureText(pLabel->fontMetrics(), strText, bMnemonic);
        // A message box wraps a message that is long for the screen over
        // lines of its own choosing, and its size is the toolkit's own: at
        // a fractional scale the window system may give it a pixel less
        // than it asks for. Every line must show whole, to its last inked
        // row.
        if (pLabel->wordWrap() && qobject_cast<QMessageBox*>(pLabel->window())) {
            if (InksBelowRoom(*pLabel, room))
                Fault(pLabel, strText, "is cut below its last line");
            else
                CheckShown(pLabel, strText, room);
            return;
        }
        const int nLineWidth = box.size.width() - box.nBlankLeft - box.nBlankRight;
        if (pLabel->wordWrap() && nLineWidth > room.width()) {
            Fault(pLabel, strText,
                  "wraps: one line needs " + std::to_string(nLineWidth) + " and has " +
                      std::to_string(room.width()));
            return;
        }
        CheckRoom(pLabel, strText, box, room, pLabel->alignment());
    }

    void CheckPushButton(QPushButton* pButton) {
        const QString strText = pButton->text();
        if (strText.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(pButton);
        option.text = strText;
        option.icon = pButton->icon();
        option.iconSize = pButton->iconSize();
        if (pButton->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (pButton->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room =
            pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton);
        TextBox box = MeasureText(pButton->fontMetrics(), strText, true);
        if (!option.icon.isNull()) {
            // The icon goes before the text, with the style's gap of 4.
            const QSize icon = option.icon.actualSize(option.iconSize);
            box.size = QSize(box.size.width() + icon.width() + 4,
                             std::max(box.size.height(), icon.height()));
            box.nBlankLeft = 0;
        }
        CheckRoom(pButton, strText, box, room, Qt::AlignCenter);
    }

    void CheckIndicatorButton(QAbstractButton* pButton) {
        const QString strText = pButton->text();
        if (strText.isEmpty())
            return;
        const bool bRadio = qobject_cast<QRadioButton*>(pButton) != nullptr;
        QStyleOptionButton option;
        option.initFrom(pButton);
        option.text = strText;
        const QRect room = pButton->style()->subElementRect(bRadio ? QStyle::SE_RadioButtonContents
                                                                   : QStyle::SE_CheckBoxContents,
                                                            &option, pButton);
        const QRect indicator = pButton->style()->subElementRect(
            bRadio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
            pButton);
        CheckShown(pButton, strText, indicator);
        CheckRoom(pButton, strText, MeasureText(pButton->fontMetrics(), strText, true), room,
                  Qt::AlignLeft | Qt::AlignVCenter);
    }

    void CheckGroupTitle(QGroupBox* pGroup) {
        const QString strText = pGroup->title();
        if (strText.isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(pGroup);
        option.text = strText;
        option.lineWidth = 1;
        option.textAlignment = pGroup->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textColor = pGroup->palette().color(QPalette::WindowText);
        const QRect room = pGroup->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, pGroup);
        CheckRoom(pGroup, strText, MeasureText(pGroup->fontMetrics(), strText, true), room,
                  Qt::AlignCenter);
    }

    std::string m_strWhere;
    std::vector<std::string> m_faults;
};

} // namespace

// The wizard with an image in its list and an output folder, walked in every
// look through its three pages (the last after a whole run), the Set View
// dialog, the About box and message boxes; the tests run at several scales
// of the screen (QT_SCALE_FACTOR).
class TextRoom : public LooksOfAllWindows {
protected:
    QAbstractButton* Wizard(QWizard::WizardButton which) { return sheet.button(which); }

    void Check(QWidget* pWindow, const std::string& strWhere) {
        TextRoomCheck check(strWhere);
        check.Walk(pWindow);
        for (const std::string& strFault : check.Faults())
            ADD_FAILURE() << strFault;
    }

    TempFolder dir;
};

TEST_F(TextRoom, NoTextIsCutOrWrappedOnAnyPageOrDialogInAnyLook) {
    const QString strImage = dir.File(QStringLiteral("sky.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x4f8fd8));
    ASSERT_TRUE(image.save(strImage));
    ASSERT_TRUE(QDir(dir.Path()).mkpath(QStringLiteral("out")));
    CDlgAddFiles& first = sheet.GetAddFilesPage();
    ui.QueueOpenFiles({strImage});
    UserInput::Click(first.findChild<QPushButton*>(QStringLiteral("m_btnAddImages")));
    ui.QueueFolder(dir.File(QStringLiteral("out")));
    UserInput::Click(first.findChild<QPushButton*>(QStringLiteral("m_btnBrowse")));

    QtInteraction qtInteraction;
    const std::string strScale =
        qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toStdString();
    for (int nLook = 0; nLook < kLookCount; ++nLook) {
        const std::string strLook = Str(kNames[nLook]) + " at " + strScale + "x";
        SCOPED_TRACE(strLook);
        RunSetView([nLook](CDlgSetView&) {
            for (int i = 0; i < nLook; ++i)
                UserInput::Key(Qt::Key_Down);
            UserInput::Key(Qt::Key_Return);
        });
        ExpectLook(&sheet, nLook);
        ASSERT_EQ(sheet.currentPage(), &first);
        Check(&sheet, strLook + ", image list page");

        RunSetView([this, &strLook](CDlgSetView& dlg) {
            Check(&dlg, strLook + ", Set View");
            UserInput::Key(Qt::Key_Escape);
        });

        bool bRan = false;
        WhenModalOpens<CAboutDlg>(
            [this, &strLook](CAboutDlg& dlg) {
                Check(&dlg, strLook + ", About");
                UserInput::Key(Qt::Key_Return);
            },
            &bRan);
        UserInput::Click(sheet.findChild<QPushButton*>(QStringLiteral("m_btnAbout")));
        EXPECT_TRUE(bRan);
        ASSERT_TRUE(UserInput::ShowActive(&sheet));

        const struct {
            QString text;
            MsgKind kind;
        } messages[] = {
            {QStringLiteral("             Are you sure you want to Exit ?             "),
             MsgKind::YesNo},
            {QStringLiteral("Please wait while the Process finishes or click on Stop button, "
                            "then Close the Software"),
             MsgKind::Information},
        };
        for (const auto& m : messages) {
            WhenModalOpens<QMessageBox>(
                [this, &strLook](QMessageBox& box) {
                    Check(&box, strLook + ", message box");
                    UserInput::Key(Qt::Key_Escape);
                },
                &bRan);
            qtInteraction.ShowMessage(m.text, m.kind);
            EXPECT_TRUE(bRan);
        }
        ASSERT_TRUE(UserInput::ShowActive(&sheet));

        UserInput::Click(Wizard(QWizard::NextButton));
        ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
        Check(&sheet, strLook + ", output settings page");

        UserInput::Click(Wizard(QWizard::NextButton));
        CDlgOutputPage& last = sheet.GetOutputPage();
        ASSERT_EQ(sheet.currentPage(), &last);
        ASSERT_TRUE(UserInput::WaitUntil(
            [&last] { return !last.IsWorkerRunning() && last.GetLocationLabel().isVisible(); }));
        Check(&sheet, strLook + ", conversion page");

        UserInput::Click(Wizard(QWizard::BackButton));
        UserInput::Click(Wizard(QWizard::BackButton));
        ASSERT_EQ(sheet.currentPage(), &first);
    }
}
