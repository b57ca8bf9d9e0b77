/*
 * Checks the About box on its own: its layout against template rectangles in dialog units
 * converted to pixels with the box's own font, the three links and what each opens, and the
 * colours the links and labels are drawn in under a look. Controls are found by object name, and
 * what is opened comes from the fixture's scripted interaction.
 */
#include "test_sheet_fixture.h"

#include "wizard/AboutDlg.h"
#include "wizard/DialogUnits.h"
#include "wizard/Looks.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Members are built in declaration order, so the scripted interaction exists before the box and
// outlives it.
class AboutBox : public ::testing::Test {
protected:
    // Null when the box has no label of that name.
    QLabel* Label(const char* pszName) { return dlg.findChild<QLabel*>(pszName); }

    ScriptedInteraction ui;
    CAboutDlg dlg;
};

// Lets each table row read as template x, y, width and height.
QRect Rect(const CDialogUnits& units, int x, int y, int cx, int cy) {
    return units.ToPixels(x, y, cx, cy);
}

} // namespace

TEST_F(AboutBox, LaidOutByItsTemplateWithNoTextCut) {
    // Units from the box's own font, so the expected pixels follow whatever font the box uses.
    const CDialogUnits units(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Zephyra"));
    // The box is 251 by 199 units and its picture 251 by 198.
    EXPECT_EQ(dlg.size(), QSize(units.ToPixelsX(251), units.ToPixelsY(199)));
    ASSERT_NE(dlg.findChild<QWidget*>("picture"), nullptr);
    EXPECT_EQ(dlg.findChild<QWidget*>("picture")->geometry(), Rect(units, 0, 0, 251, 198));

    const struct {
        const char* name;
        QString text;
        QRect rect;
    } texts[] = {
        {"name", QStringLiteral("Zephyra"), Rect(units, 87, 52, 77, 8)},
        {"version", QStringLiteral("Version 12.06.01"), Rect(units, 98, 68, 55, 8)},
        {"notice", QString(), Rect(units, 57, 96, 138, 8)},
        {"m_linkWeb", QStringLiteral("https://zephyra.example.org/"),
         Rect(units, 63, 122, 126, 17)},
        {"m_linkSupport", QStringLiteral("support@zephyra.example.org"),
         Rect(units, 69, 139, 114, 17)},
        {"m_linkSales", QStringLiteral("sales@zephyra.example.org"), Rect(units, 71, 157, 109, 17)},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        QLabel* pLabel = Label(t.name);
        ASSERT_NE(pLabel, nullptr);
        // The notice's text is not compared, but it must still be one non-empty line.
        if (!t.text.isEmpty()) {
            EXPECT_EQ(pLabel->text(), t.text);
        }
        // One line, as wide as it needs, about the template's centre.
        EXPECT_FALSE(pLabel->text().contains(QLatin1Char('\n')));
        EXPECT_FALSE(pLabel->text().isEmpty());
        // A label may be wider than its template rectangle, but its centre must stay within one
        // pixel of the rectangle's centre, while its top and height match exactly.
        EXPECT_GE(pLabel->width(), pLabel->sizeHint().width());
        EXPECT_LE(std::abs(pLabel->geometry().center().x() - t.rect.center().x()), 1);
        EXPECT_EQ(pLabel->y(), t.rect.y());
        EXPECT_EQ(pLabel->height(), t.rect.height());
        EXPECT_GE(pLabel->width(), t.rect.width());
    }
    auto* pOk = dlg.findChild<QPushButton*>("IDOK");
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
    // Default, so Enter closes the box through OK.
    EXPECT_TRUE(pOk->isDefault());
    EXPECT_EQ(pOk->geometry(), Rect(units, 101, 180, 50, 14));
}

TEST_F(AboutBox, EachLinkOpensItsOwnTargetAndNothingElse) {
    ASSERT_TRUE(UserInput::ShowActive(&dlg));
    const struct {
        CHyperLink& link;
        QString target;
    } links[] = {
        {dlg.GetWebLink(), QStringLiteral("https://zephyra.example.org/")},
        {dlg.GetSupportLink(), QStringLiteral("mailto:support@zephyra.example.org")},
        {dlg.GetSalesLink(), QStringLiteral("mailto:sales@zephyra.example.org")},
    };
    // Each click must open exactly its own target once, keep the box open and show no message; the
    // mail links open with the mailto scheme.
    for (const auto& l : links) {
        SCOPED_TRACE(l.target.toStdString());
        ui.Clear();
        UserInput::Click(&l.link);
        EXPECT_EQ(ui.Opened(), QStringList{l.target});
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_TRUE(dlg.isVisible());
    }
    // A press that leaves the link before the button comes up opens nothing.
    ui.Clear();
    QWindow* pWindow = dlg.windowHandle();
    const QPoint from = dlg.GetWebLink().geometry().center();
    const QPoint to = dlg.findChild<QWidget*>("name")->geometry().center();
    // Pressed on the web link, moved over the name label and released there.
    QTest::mousePress(pWindow, Qt::LeftButton, {}, from);
    QTest::mouseMove(pWindow, to);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, to);
    EXPECT_TRUE(ui.Opened().isEmpty());
}

TEST_F(AboutBox, LinksAreDrawnOnWhiteWhileTheOtherControlsKeepTheLooksColours) {
    // The look every run starts in, as the sheet switches it.
    CConverterSheet sheet;
    // Look number 5 is applied through the sheet before the box is made.
    ASSERT_TRUE(sheet.ApplyLook(5));
    const QPalette look = LookPalette(Looks()[5]);
    const QColor lookWindow = look.color(QPalette::Window);
    const QColor lookText = look.color(QPalette::WindowText);
    // Made under the look, as the About button makes it.
    CAboutDlg box;
    const auto Label = [&box](const char* pszName) { return box.findChild<QLabel*>(pszName); };
    // Without the picture, what shows is the controls' own drawing.
    box.findChild<QWidget*>("picture")->hide();
    ASSERT_TRUE(UserInput::ShowActive(&box));
    // Scaled to the box's logical size so that, with a device pixel ratio above 1, pixel
    // coordinates match widget geometry.
    const QImage image = box.grab().toImage().scaled(box.size());

    for (const char* name : {"m_linkWeb", "m_linkSupport", "m_linkSales"}) {
        SCOPED_TRACE(name);
        QLabel* pLink = Label(name);
        // The corners lie beside the text: the link's own white shows.
        EXPECT_EQ(image.pixelColor(pLink->geometry().topLeft() + QPoint(1, 1)), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(pLink->geometry().bottomRight() - QPoint(1, 1)),
                  QColor(Qt::white));
        // The link's text colour differs from white, so the text stays visible on its white
        // background.
        EXPECT_NE(pLink->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
    for (const char* name : {"name", "version", "notice"}) {
        SCOPED_TRACE(name);
        QLabel* pLabel = Label(name);
        EXPECT_EQ(pLabel->palette().color(QPalette::WindowText), lookText);
        // The other labels keep the look's text colour, and the look's window colour shows beside
        // their text.
        EXPECT_EQ(image.pixelColor(pLabel->geometry().topLeft() + QPoint(1, 1)), lookWindow);
    }
}
