// The output settings page, driven as a user drives it: clicks on radios,
// lists and the spin, keys typed into the edits, the wizard's own buttons.
// What Next writes is read back through the sheet's getters.

#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "wizard/ConverterSheet.h"
#include "wizard/DialogUnits.h"
#include "wizard/DlgOutputSettings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

// Drives the converter wizard's output settings page through simulated clicks and keys, then
// checks the widgets and the values the sheet exposes through its getters. The OutputSettings
// fixture builds a fresh sheet for each case with one image queued, and moves it onto the page
// with Next. Its helpers find page controls by object name, act on them through UserInput, and
// read back the messages the ScriptedInteraction collected. A static enabling table gives each
// control's expected enabled state per layout state, and EnablingOff compares that table with the
// live widgets. Loops over inputs call Open again on each pass, which throws away the previous
// sheet and its leftover messages. PrintTo lets gtest print QString values in failure output.
inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}

namespace {

// Expected notice texts in the form TakeMessages produces. The leading "I " marks an information
// message, and the rest must match the page's text exactly, trailing spaces included.
const QString kStretchNotice = QStringLiteral("I Please insert Stretch value from 1 to 300      ");
// The width and height notices differ only in the axis word. The user-defined case compares
// against kWidthNotice to tell which axis refused.
const QString kWidthNotice = QStringLiteral("I Please enter a valid Width between 1 to 999");
const QString kHeightNotice = QStringLiteral("I Please enter a valid Height between 1 to 999");

// The enabling table: each control on (1) or off (0) in the states Use
// Default, Best Fit, Best Fit with "Auto", Stretch and User Defined, in this
// order; 'c' is on when the control's list shows "Custom".
enum State { UseDefault, BestFit, Auto, Stretch, UserDefined };
// Each states string has five characters, indexed directly by a State value. For example, "01100"
// for the fit choice list means it is enabled only in Best Fit and Auto.
const struct {
    const char* name;
    const char* states;
} kEnabling[] = {
    {"m_btnBestFit", "01111"},   {"m_btnStretch", "01111"},      {"m_btnUserDefined", "01111"},
    {"m_cmbFitChoice", "01100"}, {"m_editStretch", "00010"},     {"m_cmbWidth", "00001"},
    {"m_cmbHeight", "00001"},    {"m_editCustomWidth", "0000c"}, {"m_editCustomHeight", "0000c"},
    {"m_cmbPageSize", "01011"},  {"m_editPageWidth", "01011"},   {"m_editPageHeight", "01011"},
    {"m_cmbVertPos", "01011"},   {"m_cmbHorzPos", "01011"},      {"m_editTitle", "01111"},
    {"m_editAuthor", "01111"},   {"m_editSubject", "01111"},     {"m_editQuality", "01111"},
    {"m_spinQuality", "01111"},
};
// Never disabled.
const char* const kAlwaysOn[] = {"m_btnIndividualPdf", "m_btnSinglePdf", "m_btnUseDefault"};

} // namespace

// A wizard with one image on its first page, shown and active, moved on to
// the output settings page by the Next button.
class OutputSettings : public ::testing::Test {
protected:
    // ASSERT_NO_FATAL_FAILURE turns a failed assertion inside Open into a fatal failure of SetUp,
    // so gtest skips the test body instead of running it on a half-built sheet.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }

    // A fresh wizard on the output settings page; the one before is closed.
    void Open() {
        // The old sheet is destroyed before the new one is made, so two wizards never exist
        // together.
        m_pSheet.reset();
        // A Next of the case before began a conversion run on the third page;
        // its end messages are not this case's.
        TakeMessages();
        m_pSheet = std::make_unique<CConverterSheet>();
        CDlgAddFiles& first = m_pSheet->GetAddFilesPage();
        // The scripted file dialog answer has to be queued before OnAddImages asks for it. The
        // written file lives in the temporary folder, which also becomes the output folder.
        ui.QueueOpenFiles({dir.Write(QStringLiteral("a.png"), "png")});
        first.OnAddImages();
        first.GetOutputEdit().setText(dir.Path());
        // Showing and activating the sheet matters because the helpers send real clicks and keys,
        // and those go to the focused widget of the active window.
        ASSERT_TRUE(UserInput::ShowActive(m_pSheet.get()));
        // An ASSERT inside this void helper only returns from Open. The caller's
        // ASSERT_NO_FATAL_FAILURE carries the failure further.
        ASSERT_TRUE(Next());
        ASSERT_EQ(Sheet().currentPage(), &Page());
        // The first page's Next must raise no message; one here would mean the move to this page
        // was refused or warned about.
        ASSERT_TRUE(TakeMessages().isEmpty());
    }

    CConverterSheet& Sheet() { return *m_pSheet; }
    CDlgOutputSettings& Page() { return m_pSheet->GetOutputSettingsPage(); }

    // Searches all descendants of the page by object name, so each name must be unique on the
    // page. A missing control, or one of another type, yields null and is turned into a throw,
    // which fails the case with the name in the message.
    template <class T = QWidget> T& Get(const char* name) {
        T* p = Page().findChild<T*>(QString::fromLatin1(name));
        if (!p)
            throw std::runtime_error(std::string("no control ") + name);
        return *p;
    }
    QLineEdit& Edit(const char* name) { return Get<QLineEdit>(name); }
    QComboBox& List(const char* name) { return Get<QComboBox>(name); }

    // --- What a user does ---

    void Click(const char* name) { UserInput::Click(&Get(name)); }
    // Clicks a wizard button; true when the wizard left the page it was on.
    bool ClickButton(QWizard::WizardButton which) {
        // Comparing the current page before and after the click separates a refused Next, where
        // validation keeps the page, from one that moved on.
        QWizardPage* pBefore = Sheet().currentPage();
        UserInput::Click(Sheet().button(which));
        return Sheet().currentPage() != pBefore;
    }
    bool Next() { return ClickButton(QWizard::NextButton); }

    // Opens the drop-down list with a click and clicks the row.
    void Choose(const char* name, int nRow) {
        // The streamed name appears in the failure message when the row could not be chosen.
        ASSERT_TRUE(UserInput::ChooseFromList(&List(name), nRow)) << name;
    }
    // Moves the focused list to the row with the arrow keys.
    void StepTo(const char* name, int nRow) {
        QComboBox& list = List(name);
        // Arrow keys reach only the focused widget, so the list must already have focus, for
        // example from a label mnemonic sent by AltKey.
        ASSERT_EQ(UserInput::FocusWidget(), &list) << name;
        // Each pass presses one key toward the target row. From row 0 to row 2, for example, Down
        // is pressed twice.
        while (list.currentIndex() != nRow) {
            const int nBefore = list.currentIndex();
            UserInput::Key(nRow > nBefore ? Qt::Key_Down : Qt::Key_Up);
            // A key that leaves the index unchanged would make the loop spin forever, so that case
            // ends the helper with a fatal failure.
            ASSERT_NE(list.currentIndex(), nBefore) << name;
        }
    }
    // Clicks into the edit and replaces its text by typing.
    void TypeInto(const char* name, const QString& strText) {
        Click(name);
        // Ctrl+A and Backspace clear the old text, so the typed text replaces it rather than being
        // appended. Typed characters still go through whatever key-by-key filtering the edit
        // applies, unlike PasteInto.
        UserInput::Key(Qt::Key_A, Qt::ControlModifier);
        UserInput::Key(Qt::Key_Backspace);
        UserInput::Type(strText);
    }
    // Clicks into the edit and replaces its text by pasting.
    void PasteInto(const char* name, const QString& strText) {
        // The clipboard is filled first so Ctrl+V inserts the whole text in one step. Ctrl+A
        // before it selects the old text, so the paste replaces it.
        QGuiApplication::clipboard()->setText(strText);
        Click(name);
        UserInput::Key(Qt::Key_A, Qt::ControlModifier);
        UserInput::Key(Qt::Key_V, Qt::ControlModifier);
    }
    // A click on the upper (+1) or lower (-1) arrow of the quality spin.
    void ClickSpin(int nDirection) {
        QWidget& spin = Get("m_spinQuality");
        // The click lands at the horizontal middle, a quarter of the height down for the upper
        // arrow and three quarters down for the lower one. A 20-pixel-high spin is clicked at y 5
        // or y 15.
        UserInput::Click(&spin, QPoint(spin.width() / 2,
                                       nDirection > 0 ? spin.height() / 4 : spin.height() * 3 / 4));
    }
    // Alt plus a letter triggers the mnemonic whose label or button text marks that letter with
    // '&'.
    void AltKey(Qt::Key key) { UserInput::Key(key, Qt::AltModifier); }

    // --- What a user sees ---

    // The controls whose enabled state differs from the state's column.
    QStringList EnablingOff(State state) {
        // Row 2 of the width and height lists is Custom; these two flags decide the 'c' entries.
        const bool bWidthCustom = List("m_cmbWidth").currentIndex() == 2;
        const bool bHeightCustom = List("m_cmbHeight").currentIndex() == 2;
        QStringList wrong;
        for (const auto& row : kEnabling) {
            // The State value indexes the column directly, so the enum order has to match the
            // character order of the strings.
            const char c = row.states[state];
            const QString name = QString::fromLatin1(row.name);
            bool bOn = c == '1';
            if (c == 'c')
                bOn = name == QLatin1String("m_editCustomWidth") ? bWidthCustom : bHeightCustom;
            // Each mismatch is added by name, so an empty result means the page matches the column
            // exactly.
            if (Get(row.name).isEnabled() != bOn)
                wrong << name;
        }
        // The always-on controls have no row in the table and are checked separately, in every
        // state.
        for (const char* name : kAlwaysOn)
            if (!Get(name).isEnabled())
                wrong << QString::fromLatin1(name);
        return wrong;
    }

    // The messages shown so far as "I text" (information) or "Q text"
    // (question); clears them.
    QStringList TakeMessages() {
        // Each text is prefixed by its message kind, and Plain messages get "P ". An expected list
        // therefore checks kind and text together, in the order shown.
        QStringList texts;
        for (const ScriptedInteraction::Message& m : ui.Messages())
            texts << QString::fromLatin1(m.kind == MsgKind::Information ? "I "
                                         : m.kind == MsgKind::Plain     ? "P "
                                                                        : "Q ") +
                         m.text;
        // Clearing after reading limits each check to the messages raised since the previous call.
        ui.Clear();
        return texts;
    }

    // Members are destroyed in reverse order, so the sheet goes first while the scripted
    // interaction and the temporary folder still exist.
    ScriptedInteraction ui;
    TempFolder dir;
    std::unique_ptr<CConverterSheet> m_pSheet;
};

// --- The page as it opens ---------------------------------------------------

TEST_F(OutputSettings, OpensWithTheStartingChoicesAtTheTemplatePlaces) {
    // The page opens in the Best Fit state: every control must match that column with nothing
    // selected yet.
    EXPECT_EQ(EnablingOff(BestFit), QStringList());
    EXPECT_TRUE(Get<QRadioButton>("m_btnBestFit").isChecked());
    EXPECT_TRUE(Get<QRadioButton>("m_btnIndividualPdf").isChecked());
    EXPECT_FALSE(Get<QCheckBox>("m_btnUseDefault").isChecked());
    EXPECT_EQ(Edit("m_editStretch").text(), QStringLiteral("100"));
    EXPECT_EQ(Edit("m_editQuality").text(), QStringLiteral("Medium"));
    EXPECT_EQ(Edit("m_editPageWidth").text(), QStringLiteral("8.27"));
    EXPECT_EQ(Edit("m_editPageHeight").text(), QStringLiteral("11.69"));

    // The lists, row by row, with the row each starts on.
    const struct {
        const char* name;
        QStringList rows;
        int nStart;
    } lists[] = {
        {"m_cmbFitChoice", {"Best Fit", "Portrait", "Landscape", "Auto"}, 0},
        {"m_cmbWidth", {"Default Width", "Page Width", "Custom"}, 0},
        {"m_cmbHeight", {"Default Height", "Page Height", "Custom"}, 0},
        {"m_cmbVertPos", {"Top", "Center", "Bottom"}, 0},
        {"m_cmbHorzPos", {"Left", "Center", "Right"}, 0},
        {"m_cmbPageSize",
         {"Letter", "Legal", "Executive", "A4", "A5", "Envelope #10", "Envelope #DL", "Envelope C5",
          "Envelope B5", "Envelope Monarch", "B5 (JIS)", "B5 (ISO)", "A6", "Double Post Card",
          "Post Card", "8.5 x 13", "16k"},
         3},
    };
    // Each list's rows are compared in order, along with its starting row. The page size list
    // starts on A4, row 3, which matches the 8.27 by 11.69 texts above.
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        QComboBox& list = List(l.name);
        // A list that is not editable lets the user only pick rows, never type a value.
        EXPECT_FALSE(list.isEditable());
        QStringList rows;
        for (int i = 0; i < list.count(); ++i)
            rows << list.itemText(i);
        EXPECT_EQ(rows, l.rows);
        EXPECT_EQ(list.currentIndex(), l.nStart);
    }

    const struct {
        const char* name;
        const char* text;
        const char* tooltip;
    } buttons[] = {
        {"m_btnBestFit", "Best &Fit",
         "Arranges the Image with the Best Fit Option according to the PDF Page Size"},
        {"m_btnStretch", "Stretch I&mage", "Stretches the Images on both, X and Y Axis"},
        {"m_btnUserDefined", "Use&r Defined",
         "Arranges the Image in PDF according to the dimensions specified"},
        {"m_btnUseDefault", "&Use Default Settings", "Use Default Settings to create PDF"},
        {"m_btnIndividualPdf", "Make &Individual PDF File(s)",
         "Makes Individual PDF Files for each Image"},
        {"m_btnSinglePdf", "Make &Single PDF File",
         "Makes Single PDF File with Images inserted according to the previous list"},
    };
    // The '&' in each expected text marks the mnemonic letter that AltKey presses elsewhere, such
    // as Alt+M for Stretch Image.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Get<QAbstractButton>(b.name).text(), QString::fromLatin1(b.text));
        EXPECT_EQ(Get(b.name).toolTip(), QString::fromLatin1(b.tooltip));
    }

    // Where the template puts each control (the top-left corner: a list is
    // as high as its style makes it).
    const CDialogUnits units(Page().font());
    // Template positions are dialog units scaled by the page font, so the expected pixels come
    // through CDialogUnits rather than fixed numbers. The minimum size is the template's 525 by
    // 275 units.
    EXPECT_EQ(Page().minimumSizeHint(), QSize(units.ToPixelsX(525), units.ToPixelsY(275)));
    const struct {
        const char* name;
        int x, y;
    } places[] = {
        {"m_btnBestFit", 157, 43},        {"m_btnStretch", 157, 70},
        {"m_btnUserDefined", 157, 98},    {"m_cmbFitChoice", 210, 42},
        {"m_editStretch", 169, 81},       {"m_cmbWidth", 198, 111},
        {"m_cmbHeight", 198, 129},        {"m_editCustomWidth", 283, 111},
        {"m_editCustomHeight", 283, 129}, {"m_cmbVertPos", 231, 181},
        {"m_cmbHorzPos", 231, 204},       {"m_cmbPageSize", 408, 32},
        {"m_editPageWidth", 377, 52},     {"m_editPageHeight", 460, 52},
        {"m_editTitle", 400, 91},         {"m_editAuthor", 400, 114},
        {"m_editSubject", 400, 137},      {"m_btnIndividualPdf", 362, 184},
        {"m_btnSinglePdf", 362, 206},     {"m_editQuality", 205, 236},
        {"m_btnUseDefault", 154, 263},
    };
    // Only the top-left corner is compared, because a list's height comes from its style.
    for (const auto& p : places)
        EXPECT_EQ(Get(p.name).pos(), QPoint(units.ToPixelsX(p.x), units.ToPixelsY(p.y))) << p.name;
    // The spin sits at the quality edit's right edge, as high as the edit;
    // together they fill the edit's template width.
    const QRect edit = Get("m_editQuality").geometry();
    const QRect spin = Get("m_spinQuality").geometry();
    // QRect::right() is left plus width minus one, hence the +1 for the first pixel past the edit.
    EXPECT_EQ(spin.left(), edit.right() + 1);
    EXPECT_EQ(spin.top(), edit.top());
    EXPECT_EQ(spin.height(), edit.height());
    // 205 is the quality edit's template x and 92 its template width, so the spin must end where
    // the template's edit would end.
    EXPECT_EQ(spin.right() + 1, units.ToPixelsX(205 + 92));
    // The whole page shows: inside the window, above the wizard's buttons.
    const QRect shown(Page().mapTo(&Sheet(), QPoint()), Page().size());
    // mapTo gives the page's origin in the sheet's coordinates, which makes shown the page's
    // rectangle within the window.
    EXPECT_TRUE(Sheet().rect().contains(shown));
    // bottom() is the page's last pixel row, and it must lie above the top edge of the Next
    // button.
    EXPECT_LT(shown.bottom(), Sheet().button(QWizard::NextButton)->mapTo(&Sheet(), QPoint()).y());
    // No text is cut short.
    for (QWidget* pControl : Page().findChildren<QWidget*>()) {
        // Only buttons and labels are checked, since a width below the size hint would cut their
        // text.
        if (qobject_cast<QAbstractButton*>(pControl) || qobject_cast<QLabel*>(pControl)) {
            EXPECT_GE(pControl->width(), pControl->sizeHint().width())
                << pControl->objectName().toStdString();
        }
    }
}

TEST_F(OutputSettings, NextWithoutTouchingAnythingWritesTheStartingChoices) {
    // With nothing changed, validation must pass and the wizard must move on to the output page.
    ASSERT_TRUE(Next());
    EXPECT_EQ(Sheet().currentPage(), &Sheet().GetOutputPage());
    EXPECT_TRUE(TakeMessages().isEmpty());
    const CConverterSheet& s = Sheet();
    EXPECT_FALSE(s.GetUseDefault());
    // Best Fit writes layout mode 1; the cases below show Stretch writes 2 and User Defined writes
    // 3.
    EXPECT_EQ(s.GetLayoutMode(), 1);
    EXPECT_EQ(s.GetFitChoice(), 0);
    EXPECT_EQ(s.GetVertPos(), 0);
    EXPECT_EQ(s.GetHorzPos(), 0);
    EXPECT_EQ(s.GetPageWidth(), QStringLiteral("8.27"));
    EXPECT_EQ(s.GetPageHeight(), QStringLiteral("11.69"));
    EXPECT_EQ(s.GetTitle(), QString());
    EXPECT_EQ(s.GetAuthor(), QString());
    EXPECT_EQ(s.GetSubject(), QString());
    EXPECT_EQ(s.GetQuality(), QStringLiteral("Medium"));
    EXPECT_TRUE(s.GetIndividualPdf());
    // What Best Fit does not write keeps the record's starting values.
    EXPECT_EQ(s.GetStretchPercent(), 0);
    EXPECT_TRUE(s.GetWidthFromList());
    EXPECT_TRUE(s.GetHeightFromList());
    EXPECT_EQ(s.GetCustomWidth(), 0);
    EXPECT_EQ(s.GetCustomHeight(), 0);
}

// --- Moving between the enabling states --------------------------------------

TEST_F(OutputSettings, EachChoiceEnablesExactlyWhatItsStateUses) {
    // The steps run in order on one page, so each starts from the state the previous step left.
    // After each act, the whole table is compared with the step's state.
    const struct {
        const char* what;
        std::function<void()> act;
        State state;
    } steps[] = {
        {"fit choice Auto", [&] { Choose("m_cmbFitChoice", 3); }, Auto},
        {"Use Default ticked", [&] { Click("m_btnUseDefault"); }, UseDefault},
        {"Use Default cleared", [&] { Click("m_btnUseDefault"); }, Auto},
        {"Stretch after Auto", [&] { Click("m_btnStretch"); }, Stretch},
        {"Use Default ticked", [&] { Click("m_btnUseDefault"); }, UseDefault},
        {"Use Default cleared", [&] { Click("m_btnUseDefault"); }, Stretch},
        {"User Defined", [&] { Click("m_btnUserDefined"); }, UserDefined},
        {"width Custom by keys",
         [&] {
             // Alt+W focuses the width list through its label mnemonic; the arrow keys then reach
             // Custom without opening the list.
             AltKey(Qt::Key_W);
             StepTo("m_cmbWidth", 2);
         },
         UserDefined},
        {"height Custom", [&] { Choose("m_cmbHeight", 2); }, UserDefined},
        {"Use Default ticked", [&] { Click("m_btnUseDefault"); }, UseDefault},
        {"Use Default cleared", [&] { Click("m_btnUseDefault"); }, UserDefined},
        {"width Page Width", [&] { Choose("m_cmbWidth", 1); }, UserDefined},
        {"Best Fit, the list still on Auto", [&] { Click("m_btnBestFit"); }, Auto},
        {"fit choice Portrait", [&] { Choose("m_cmbFitChoice", 1); }, BestFit},
        {"Use Default ticked", [&] { Click("m_btnUseDefault"); }, UseDefault},
        {"Use Default cleared", [&] { Click("m_btnUseDefault"); }, BestFit},
        {"Stretch by its mnemonic",
         [&] {
             AltKey(Qt::Key_M);
             // The case waits until the Stretch radio reads checked rather than assuming the
             // mnemonic acted at once.
             UserInput::WaitUntil([&] { return Get<QRadioButton>("m_btnStretch").isChecked(); });
         },
         Stretch},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // A fatal failure inside a helper only leaves that helper, so it is checked here to stop
        // the loop.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(EnablingOff(step.state), QStringList());
    }
    // No handler changed a choice on the way.
    EXPECT_TRUE(Get<QRadioButton>("m_btnStretch").isChecked());
    EXPECT_EQ(List("m_cmbFitChoice").currentIndex(), 1);
    EXPECT_EQ(List("m_cmbWidth").currentIndex(), 1);
    EXPECT_EQ(List("m_cmbHeight").currentIndex(), 2);
    EXPECT_EQ(Edit("m_editStretch").text(), QStringLiteral("100"));
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// Auto disables the page size and position lists, yet Next still writes what was chosen in them
// beforehand. Letter gives 8.5 by 11.
TEST_F(OutputSettings, AutoStillWritesThePageSizeAndPositionsItDisables) {
    Choose("m_cmbPageSize", 0);
    Choose("m_cmbVertPos", 2);
    Choose("m_cmbHorzPos", 1);
    // The fit choice is set last because the Auto column turns the page size and position lists
    // off, after which they could not be chosen.
    Choose("m_cmbFitChoice", 3);
    ASSERT_EQ(EnablingOff(Auto), QStringList());
    ASSERT_TRUE(Next());
    EXPECT_EQ(Sheet().GetLayoutMode(), 1);
    EXPECT_EQ(Sheet().GetFitChoice(), 3);
    EXPECT_EQ(Sheet().GetPageWidth(), QStringLiteral("8.5"));
    EXPECT_EQ(Sheet().GetPageHeight(), QStringLiteral("11"));
    EXPECT_EQ(Sheet().GetVertPos(), 2);
    EXPECT_EQ(Sheet().GetHorzPos(), 1);
}

// --- Next: the numbers, the notices, what is written -------------------------

TEST_F(OutputSettings, StretchTakesOneToThreeHundred) {
    const struct {
        const char* text;
        bool bPaste;
        int nExpected; // 0: refused
    } cases[] = {
        {nullptr, false, 100}, // the starting text
        {"1", false, 1},
        {"300", false, 300},
        {"-30", false, 30},   // only the digits are typed
        {"3000", false, 300}, // at most three
        {"0", false, 0},
        {"", false, 0},
        {"301", false, 0},
        {"999", false, 0},
        // Pasted text is taken as it stands and read as a number.
        {" 12", true, 12},
        {"+7x", true, 7},
        {"007", true, 7},
        {"-5", true, 0},
        {"x12", true, 0},
    };
    // Each case opens a fresh wizard, so a refused Next, its notice and its half-written values do
    // not carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "untouched");
        ASSERT_NO_FATAL_FAILURE(Open());
        Click("m_btnStretch");
        if (c.text && c.bPaste)
            PasteInto("m_editStretch", QString::fromLatin1(c.text));
        else if (c.text)
            TypeInto("m_editStretch", QString::fromLatin1(c.text));
        // Vertical position 1 acts as a marker: it reaches the sheet only when Next gets past the
        // stretch check.
        Choose("m_cmbVertPos", 1);
        const bool bLeft = Next();
        EXPECT_FALSE(Sheet().GetUseDefault());
        // Layout mode 2 is present even after a refusal, so it is written before the stretch value
        // is checked.
        EXPECT_EQ(Sheet().GetLayoutMode(), 2);
        if (c.nExpected) {
            EXPECT_TRUE(bLeft);
            EXPECT_TRUE(TakeMessages().isEmpty());
            EXPECT_EQ(Sheet().GetStretchPercent(), c.nExpected);
            EXPECT_EQ(Sheet().GetVertPos(), 1);
        } else {
            // Refused: the wizard stays, nothing after the refusal is written.
            EXPECT_FALSE(bLeft);
            EXPECT_EQ(Sheet().currentPage(), &Page());
            EXPECT_EQ(TakeMessages(), QStringList{kStretchNotice});
            EXPECT_EQ(Sheet().GetStretchPercent(), 0);
            EXPECT_EQ(Sheet().GetVertPos(), 0);
            // An empty page width, the record's starting value, shows that the page size comes
            // after the stretch value as well.
            EXPECT_EQ(Sheet().GetPageWidth(), QString());
        }
    }
}

TEST_F(OutputSettings, UserDefinedWidthAndHeightFromTheListsOrTyped) {
    // Row numbers of the width and height lists.
    enum { DefaultSize, PageSize, Custom };
    struct Axis {
        int nChoice;
        const char* text; // typed into the custom edit; pasted when it starts with '-'
    };
    const struct {
        Axis width, height;
        QString notice; // empty: Next passes
        int nCustomWidth, nCustomHeight;
    } cases[] = {
        {{Custom, "0"}, {DefaultSize, nullptr}, kWidthNotice, 0, 0},
        {{Custom, "000"}, {DefaultSize, nullptr}, kWidthNotice, 0, 0},
        {{Custom, ""}, {DefaultSize, nullptr}, kWidthNotice, 0, 0},
        {{Custom, "-5"}, {DefaultSize, nullptr}, kWidthNotice, 0, 0},
        {{Custom, "0"}, {Custom, "0"}, kWidthNotice, 0, 0}, // only the first refusal shows
        {{Custom, "999"}, {DefaultSize, nullptr}, {}, 999, 0},
        {{PageSize, nullptr}, {Custom, "72"}, {}, 0, 72},
        {{DefaultSize, nullptr}, {Custom, ""}, kHeightNotice, 0, 0},
        {{Custom, "12"}, {Custom, "-1"}, kHeightNotice, 12, 0},
        {{Custom, "5"}, {PageSize, nullptr}, {}, 5, 0},
        {{PageSize, nullptr}, {Custom, "1000"}, {}, 0, 100}, // at most three digits
        {{DefaultSize, nullptr}, {DefaultSize, nullptr}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width.nChoice << " " << (c.width.text ? c.width.text : "-") << " / "
                     << c.height.nChoice << " " << (c.height.text ? c.height.text : "-"));
        ASSERT_NO_FATAL_FAILURE(Open());
        Click("m_btnUserDefined");
        // Chooses the list row, then, when a text is given, fills that axis's custom edit. A text
        // starting with '-' is pasted, so it reaches the edit whole even where typing would filter
        // the sign.
        const auto set = [&](const Axis& axis, const char* list, const char* edit) {
            Choose(list, axis.nChoice);
            if (!axis.text)
                return;
            const QString text = QString::fromLatin1(axis.text);
            if (text.startsWith(QLatin1Char('-')))
                PasteInto(edit, text);
            else
                TypeInto(edit, text);
        };
        set(c.width, "m_cmbWidth", "m_editCustomWidth");
        set(c.height, "m_cmbHeight", "m_editCustomHeight");
        // Horizontal position 2 and the quality text are markers for what is written only after
        // both axes pass.
        Choose("m_cmbHorzPos", 2);
        EXPECT_EQ(Next(), c.notice.isEmpty());
        EXPECT_EQ(TakeMessages(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        const CConverterSheet& s = Sheet();
        EXPECT_FALSE(s.GetUseDefault());
        EXPECT_EQ(s.GetLayoutMode(), 3);
        // The width part is written up to a refusal of the width itself; the
        // height part is not reached after one.
        const bool bWidthRefused = c.notice == kWidthNotice;
        EXPECT_EQ(s.GetWidthFromList(), c.width.nChoice != Custom);
        EXPECT_EQ(s.GetWidthChoice(), c.width.nChoice == PageSize ? 1 : 0);
        EXPECT_EQ(s.GetCustomWidth(), c.nCustomWidth);
        EXPECT_EQ(s.GetHeightFromList(), bWidthRefused || c.height.nChoice != Custom);
        // After a width refusal the height choice stays 0, whatever the height list shows.
        EXPECT_EQ(s.GetHeightChoice(), !bWidthRefused && c.height.nChoice == PageSize ? 1 : 0);
        EXPECT_EQ(s.GetCustomHeight(), c.nCustomHeight);
        // The rest only after both passed.
        EXPECT_EQ(s.GetHorzPos(), c.notice.isEmpty() ? 2 : 0);
        EXPECT_EQ(s.GetQuality(), c.notice.isEmpty() ? QStringLiteral("Medium") : QString());
    }
}

TEST_F(OutputSettings, EachPageSizeGivesItsInchTexts) {
    const struct {
        const char* name;
        const char* x;
        const char* y;
    } sizes[] = {
        {"Letter", "8.5", "11"},          {"Legal", "8.5", "14"},
        {"Executive", "7.25", "10.5"},    {"A4", "8.27", "11.69"},
        {"A5", "5.83", "8.27"},           {"Envelope #10", "4.12", "9.5"},
        {"Envelope #DL", "4.33", "8.66"}, {"Envelope C5", "6.38", "9.02"},
        {"Envelope B5", "6.93", "9.84"},  {"Envelope Monarch", "3.87", "7.5"},
        {"B5 (JIS)", "7.17", "10.12"},    {"B5 (ISO)", "6.93", "9.84"},
        {"A6", "4.13", "5.83"},           {"Double Post Card", "5.83", "7.87"},
        {"Post Card", "3.94", "5.83"},    {"8.5 x 13", "8.5", "13"},
        {"16k", "7.75", "10.75"},
    };
    // PageSizeTable is the page's own table; equal counts make the loop cover every one of its
    // rows.
    ASSERT_EQ(std::size(sizes), std::size(PageSizeTable));
    for (int nRow = 0; nRow < static_cast<int>(std::size(sizes)); ++nRow) {
        SCOPED_TRACE(sizes[nRow].name);
        ASSERT_NO_FATAL_FAILURE(Open());
        // Picked with the mouse on even rows, stepped to with the keys on
        // odd ones.
        if (nRow % 2 == 0) {
            Choose("m_cmbPageSize", nRow);
        } else {
            // Alt+P focuses the page size list, and the arrow keys move from the starting row 3
            // (A4) up or down to the target.
            AltKey(Qt::Key_P);
            StepTo("m_cmbPageSize", nRow);
        }
        EXPECT_EQ(List("m_cmbPageSize").currentText(), QString::fromLatin1(sizes[nRow].name));
        // The inch texts follow the row as soon as it changes, before any Next.
        EXPECT_EQ(Edit("m_editPageWidth").text(), QString::fromLatin1(sizes[nRow].x));
        EXPECT_EQ(Edit("m_editPageHeight").text(), QString::fromLatin1(sizes[nRow].y));
        ASSERT_TRUE(Next());
        EXPECT_EQ(Sheet().GetPageWidth(), QString::fromLatin1(sizes[nRow].x));
        EXPECT_EQ(Sheet().GetPageHeight(), QString::fromLatin1(sizes[nRow].y));
    }
}

TEST_F(OutputSettings, QualityStepsBetweenBestAndLowWithoutWrapping) {
    // The cases show that the spin's upper arrow and the Up key both move toward Low, and the
    // lower arrow and the Down key toward Best, stopping at either end. Down, down, up goes from
    // Medium to Best, stays at Best, and returns to Medium.
    const auto spinUp = [&] { ClickSpin(+1); };
    const auto spinDown = [&] { ClickSpin(-1); };
    const auto keyUp = [&] { UserInput::Key(Qt::Key_Up); };
    const auto keyDown = [&] { UserInput::Key(Qt::Key_Down); };
    const struct {
        const char* what;
        std::vector<std::function<void()>> steps;
        bool bFocusEdit;
        const char* word;
    } cases[] = {
        {"spin down", {spinDown}, false, "Best"},
        {"spin down twice", {spinDown, spinDown}, false, "Best"},
        {"spin up", {spinUp}, false, "Low"},
        {"spin up three times", {spinUp, spinUp, spinUp}, false, "Low"},
        {"spin to Best and back", {spinDown, spinDown, spinUp}, false, "Medium"},
        {"Down key", {keyDown}, true, "Best"},
        {"Up key twice", {keyUp, keyUp}, true, "Low"},
        {"Up key, then spin down twice, then Down key",
         {keyUp, spinDown, spinDown, keyDown},
         true,
         "Best"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open());
        if (c.bFocusEdit) {
            // The keys act only on the focused quality edit, so Alt+Q focuses it first. The last
            // case runs Low, Medium, Best, and then stays at Best.
            AltKey(Qt::Key_Q);
            ASSERT_EQ(UserInput::FocusWidget(), &Get("m_editQuality"));
        }
        for (const auto& step : c.steps)
            step();
        EXPECT_EQ(Edit("m_editQuality").text(), QString::fromLatin1(c.word));
        ASSERT_TRUE(Next());
        EXPECT_EQ(Sheet().GetQuality(), QString::fromLatin1(c.word));
    }
}

TEST_F(OutputSettings, SinglePdfIsWrittenInEveryState) {
    const struct {
        const char* what;
        std::function<void()> act;
        int nLayoutMode;
    } cases[] = {
        {"Best Fit", [] {}, 1},
        {"Auto", [&] { Choose("m_cmbFitChoice", 3); }, 1},
        {"Stretch", [&] { Click("m_btnStretch"); }, 2},
        {"User Defined", [&] { Click("m_btnUserDefined"); }, 3},
        // Use Default writes only its own flag and the file flag: the layout
        // mode keeps the record's starting value, the texts stay empty.
        {"Use Default",
         [&] {
             // User Defined is clicked before Use Default, yet layout mode still reads 1. This
             // shows that Use Default writes no layout of its own.
             Click("m_btnUserDefined");
             Click("m_btnUseDefault");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open());
        c.act();
        Click("m_btnSinglePdf");
        EXPECT_FALSE(Get<QRadioButton>("m_btnIndividualPdf").isChecked());
        ASSERT_TRUE(Next());
        EXPECT_FALSE(Sheet().GetIndividualPdf());
        EXPECT_EQ(Sheet().GetLayoutMode(), c.nLayoutMode);
        // The Use Default case is recognised by its label text.
        const bool bDefault = std::string_view(c.what) == "Use Default";
        EXPECT_EQ(Sheet().GetUseDefault(), bDefault);
        EXPECT_EQ(Sheet().GetQuality(), bDefault ? QString() : QStringLiteral("Medium"));
        EXPECT_EQ(Sheet().GetPageWidth(), bDefault ? QString() : QStringLiteral("8.27"));
    }
}

TEST_F(OutputSettings, ARefusedNextKeepsWhatWasWrittenAndTheNextGoodOneWritesAll) {
    Click("m_btnStretch");
    TypeInto("m_editStretch", QStringLiteral("0"));
    ASSERT_FALSE(Next());
    EXPECT_EQ(TakeMessages(), QStringList{kStretchNotice});
    // Layout mode 2 was written before the stretch check refused the value.
    EXPECT_EQ(Sheet().GetLayoutMode(), 2);
    // The page is left as it was: the text stays, the focus is not moved.
    EXPECT_EQ(Edit("m_editStretch").text(), QStringLiteral("0"));

    // Use Default writes only its two flags over what the refusal left.
    Click("m_btnUseDefault");
    // This Next runs with Use Default ticked, so only its own flag and the single-file flag are
    // written over what the refusal left.
    Click("m_btnSinglePdf");
    ASSERT_TRUE(Next());
    EXPECT_TRUE(Sheet().GetUseDefault());
    EXPECT_FALSE(Sheet().GetIndividualPdf());
    // The stretch percent stays 0 from the refusal, and the quality stays empty, because Use
    // Default writes neither.
    EXPECT_EQ(Sheet().GetLayoutMode(), 2);
    EXPECT_EQ(Sheet().GetStretchPercent(), 0);
    EXPECT_EQ(Sheet().GetQuality(), QString());
}

// --- Activation, mnemonics, tab order, leaving --------------------------------

TEST_F(OutputSettings, BackAndForwardAgainEmptiesOnlyTheDocumentTexts) {
    Click("m_btnStretch");
    TypeInto("m_editStretch", QStringLiteral("250"));
    Choose("m_cmbVertPos", 2);
    Choose("m_cmbPageSize", 16);
    ClickSpin(+1);
    Click("m_btnSinglePdf");
    TypeInto("m_editTitle", QStringLiteral("Trip"));
    TypeInto("m_editAuthor", QStringLiteral("Ann"));
    TypeInto("m_editSubject", QStringLiteral("Sea"));

    // Goes back to the first page and forward again. The title and Next text are changed in
    // between, so the page's activation must set them back.
    ASSERT_TRUE(ClickButton(QWizard::BackButton));
    ASSERT_EQ(Sheet().currentPage(), &Sheet().GetAddFilesPage());
    Sheet().setButtonText(QWizard::NextButton, QStringLiteral("elsewhere"));
    Sheet().setWindowTitle(QStringLiteral("elsewhere"));
    ASSERT_TRUE(Next());
    ASSERT_EQ(Sheet().currentPage(), &Page());

    // The window title and the Next text are restored when the page becomes current again.
    EXPECT_EQ(Sheet().windowTitle(), QStringLiteral("Zephyra"));
    EXPECT_EQ(Sheet().buttonText(QWizard::NextButton), QStringLiteral("&Next >"));
    EXPECT_TRUE(Sheet().button(QWizard::BackButton)->isVisible());
    EXPECT_TRUE(Sheet().button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(Sheet().button(QWizard::NextButton)->isEnabled());
    // Only the three document texts are emptied. The stretch, positions, page size, quality and
    // file choice survive, as the following Next confirms.
    for (const char* name : {"m_editTitle", "m_editAuthor", "m_editSubject"})
        EXPECT_EQ(Edit(name).text(), QString()) << name;
    EXPECT_EQ(EnablingOff(Stretch), QStringList());

    ASSERT_TRUE(Next());
    const CConverterSheet& s = Sheet();
    EXPECT_EQ(s.GetLayoutMode(), 2);
    EXPECT_EQ(s.GetStretchPercent(), 250);
    EXPECT_EQ(s.GetVertPos(), 2);
    // 16k, row 16, gives 7.75 by 10.75.
    EXPECT_EQ(s.GetPageWidth(), QStringLiteral("7.75"));
    EXPECT_EQ(s.GetPageHeight(), QStringLiteral("10.75"));
    EXPECT_EQ(s.GetQuality(), QStringLiteral("Low"));
    EXPECT_FALSE(s.GetIndividualPdf());
    EXPECT_EQ(s.GetTitle(), QString());
    EXPECT_EQ(s.GetAuthor(), QString());
    EXPECT_EQ(s.GetSubject(), QString());
}

TEST_F(OutputSettings, DocumentTextsTypedReachTheSheet) {
    TypeInto("m_editTitle", QStringLiteral("Trip 2024"));
    TypeInto("m_editAuthor", QStringLiteral("Ann"));
    // An '&' typed into a line edit is plain text and must arrive unchanged.
    TypeInto("m_editSubject", QStringLiteral("Sea & sand"));
    ASSERT_TRUE(Next());
    EXPECT_EQ(Sheet().GetTitle(), QStringLiteral("Trip 2024"));
    EXPECT_EQ(Sheet().GetAuthor(), QStringLiteral("Ann"));
    EXPECT_EQ(Sheet().GetSubject(), QStringLiteral("Sea & sand"));
}

TEST_F(OutputSettings, LabelMnemonicsMoveTheFocusToTheirControls) {
    // User Defined is picked first so the width and height lists are enabled and can take focus.
    Click("m_btnUserDefined");
    const struct {
        Qt::Key key;
        const char* target;
    } cases[] = {
        {Qt::Key_W, "m_cmbWidth"},   {Qt::Key_E, "m_cmbHeight"},   {Qt::Key_V, "m_cmbVertPos"},
        {Qt::Key_Z, "m_cmbHorzPos"}, {Qt::Key_P, "m_cmbPageSize"}, {Qt::Key_T, "m_editTitle"},
        {Qt::Key_A, "m_editAuthor"}, {Qt::Key_J, "m_editSubject"}, {Qt::Key_Q, "m_editQuality"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each mnemonic must move the focus wherever it was before, since the cases run one after
        // another on one page.
        AltKey(c.key);
        EXPECT_EQ(UserInput::FocusWidget(), &Get(c.target));
    }
}

TEST_F(OutputSettings, TabFollowsTheTemplateOrder) {
    // Tab visits the enabled controls in template order; of a radio group,
    // the radio that is selected.
    const QStringList tail{"m_cmbVertPos",    "m_cmbHorzPos",     "m_cmbPageSize",
                           "m_editPageWidth", "m_editPageHeight", "m_editTitle",
                           "m_editAuthor",    "m_editSubject",    "m_btnIndividualPdf",
                           "m_editQuality",   "m_btnUseDefault"};
    const struct {
        const char* what;
        std::function<void()> act;
        QStringList order;
    } cases[] = {
        {"Best Fit", [&] { Click("m_btnBestFit"); },
         QStringList{"m_btnBestFit", "m_cmbFitChoice"} + tail},
        {"User Defined with both custom edits",
         [&] {
             // User Defined is clicked again after the lists so the focus ends on its radio, where
             // the tab round begins.
             Click("m_btnUserDefined");
             Choose("m_cmbWidth", 2);
             Choose("m_cmbHeight", 2);
             Click("m_btnUserDefined");
         },
         QStringList{"m_btnUserDefined", "m_cmbWidth", "m_cmbHeight", "m_editCustomWidth",
                     "m_editCustomHeight"} +
             tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(UserInput::FocusWidget()->objectName(), c.order.first());
        // Round the page once; the wizard's buttons lie between the last
        // control and the first.
        QStringList order{UserInput::FocusWidget()->objectName()};
        // Up to three times the expected count of Tab presses leaves room for the wizard buttons
        // between rounds. Returning to the first name ends the round.
        for (int i = 0; i < 3 * c.order.size(); ++i) {
            UserInput::Key(Qt::Key_Tab);
            QWidget* pFocus = UserInput::FocusWidget();
            // Only direct children of the page are collected; focus on the wizard's buttons, or
            // nowhere, is passed over.
            if (!pFocus || pFocus->parentWidget() != &Page())
                continue;
            if (pFocus->objectName() == order.first())
                break;
            order << pFocus->objectName();
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(OutputSettings, CancelAsksBeforeLeaving) {
    const QString kExit =
        QStringLiteral("Q              Are you sure you want to Exit ?             ");
    // The No answer is queued before the click so the scripted question returns it, and the sheet
    // stays open on this page.
    ui.QueueAnswer(MsgAnswer::No);
    UserInput::Click(Sheet().button(QWizard::CancelButton));
    EXPECT_EQ(TakeMessages(), QStringList{kExit});
    EXPECT_TRUE(Sheet().isVisible());
    EXPECT_EQ(Sheet().currentPage(), &Page());

    ui.QueueAnswer(MsgAnswer::Yes);
    UserInput::Click(Sheet().button(QWizard::CancelButton));
    EXPECT_EQ(TakeMessages(), QStringList{kExit});
    EXPECT_FALSE(Sheet().isVisible());
    // Answering Yes closes the sheet with the rejected result.
    EXPECT_EQ(Sheet().result(), QDialog::Rejected);
}

TEST_F(OutputSettings, BannerOpensTheProductPage) {
    // The banner is found by object name. A click must open the product page through the scripted
    // interaction and leave the wizard on this page.
    QWidget* pBanner = Page().findChild<QWidget*>(QStringLiteral("banner"));
    ASSERT_NE(pBanner, nullptr);
    UserInput::Click(pBanner);
    EXPECT_EQ(ui.Opened(), QStringList{QStringLiteral("https://zephyra.example.org/")});
    EXPECT_EQ(Sheet().currentPage(), &Page());
}
