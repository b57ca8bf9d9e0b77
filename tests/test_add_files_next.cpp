/*
 * Tests what the add-files page does on Next, and around it: the image list and the output
 * location are checked, in order, before anything reaches the sheet, and the sheet's arrays are
 * then filled. The tests also cover the wizard moving on, Browse, activation, leaving and the
 * banner. NextChecks adds two images before each test. NextWith types a location and calls
 * OnWizardNext, which the tests expect to return -1 on refusal and 0 on success. Messages are
 * compared whole, with their leading letter and their trailing spaces.
 */
#include "add_files_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWizardPage>

#include <functional>

namespace {

// The trailing spaces are part of the text, since TakeMessages results are compared exactly; the
// cases put "I " or "P " in front of it.
const QString kInvalidPath = QStringLiteral("Please enter valid Saving Path     ");
const QString kNoProbe =
    QStringLiteral("P Unable to create PDF. Please select a valid Output Location");

} // namespace

class NextChecks : public AddFilesPage {
protected:
    void SetUp() override {
        AddFilesPage::SetUp();
        // Both files sit in one folder "in", so after a good Next the sheet's folder array holds
        // that folder once per file.
        AddImages({MakeFile(QStringLiteral("in/a.png")), MakeFile(QStringLiteral("in/b.jpg"))});
    }
    int NextWith(const QString& output) {
        page.GetOutputEdit().setText(output);
        return page.OnWizardNext();
    }
    // Looks for an entry named "1" in the folder. The tests expect Next to leave no such entry
    // behind, whether it accepts or refuses.
    bool ProbeLeft(const QString& folder) const {
        return QFileInfo::exists(folder + QStringLiteral("/1"));
    }
};

// The list is checked before the location: the location is empty here, yet the only message is
// about adding files.
TEST_F(NextChecks, AnEmptyListIsRefusedFirst) {
    list.DeleteAllItems();
    EXPECT_EQ(NextWith(QString()), -1);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("I Please add files and then click Next   ")});
    // No Next has succeeded in this fixture, so the sheet has no file-name array yet.
    EXPECT_EQ(sheet.GetFileNames(), nullptr);
}

TEST_F(NextChecks, UnusableLocationsAreRefusedInOrder) {
    const QString out = dir.File(QStringLiteral("out"));
    QDir().mkpath(out);
    MakeFile(QStringLiteral("a-file"));

    const struct {
        QString output;
        QString message;
    } cases[] = {
        // Empty, or naming nothing.
        {QString(), QStringLiteral("I ") + kInvalidPath},
        {dir.File(QStringLiteral("missing")), QStringLiteral("I ") + kInvalidPath},
        {QStringLiteral("nul"), QStringLiteral("I ") + kInvalidPath}, // none in the current folder
        {QStringLiteral(" ") + out, QStringLiteral("I ") + kInvalidPath}, // not trimmed
        // A doubled ending, in a plain box.
        {out + QStringLiteral("//"), QStringLiteral("P ") + kInvalidPath},
        {out + QStringLiteral("/.."), QStringLiteral("P ") + kInvalidPath},
        // A file where a folder should be: the probe cannot be made.
        {dir.File(QStringLiteral("a-file")), kNoProbe},
    };
    // Every case is refused with exactly one message, and nothing reaches the sheet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(NextWith(c.output), -1);
        EXPECT_EQ(TakeMessages(), QStringList{c.message});
        EXPECT_EQ(sheet.GetFileNames(), nullptr);
        EXPECT_TRUE(sheet.GetOutputFolder().isEmpty());
        // The cases "out//" and "out/.." both point at out, so out is where a leftover "1" would
        // appear.
        EXPECT_FALSE(ProbeLeft(out));
    }
}

// When an entry "1" already exists, file or folder, Next is refused with kNoProbe and the entry is
// left as it was: the file keeps its 42 bytes and the folder keeps keep.txt.
TEST_F(NextChecks, AnExistingEntryNamedOneIsRefusedAndLeftAlone) {
    const QString withFile = dir.File(QStringLiteral("with-file"));
    const QString one = MakeFile(QStringLiteral("with-file/1"), 42);
    EXPECT_EQ(NextWith(withFile), -1);
    EXPECT_EQ(TakeMessages(), QStringList{kNoProbe});
    EXPECT_EQ(QFileInfo(one).size(), 42);

    const QString withFolder = dir.File(QStringLiteral("with-folder"));
    MakeFile(QStringLiteral("with-folder/1/keep.txt"));
    EXPECT_EQ(NextWith(withFolder), -1);
    EXPECT_EQ(TakeMessages(), QStringList{kNoProbe});
    EXPECT_TRUE(QFileInfo::exists(withFolder + QStringLiteral("/1/keep.txt")));
}

// Device names of another operating system are ordinary folder names here,
// whole or at the end of a name, in any case.
TEST_F(NextChecks, FoldersNamedLikeDevicesElsewhereAreAccepted) {
    for (const char* name : {"con", "CON", "prn", "aux", "Nul", "lpt1", "Com9", "Falcon",
                             "falconry", "com10", "con.d", "aux-files"}) {
        SCOPED_TRACE(name);
        const QString folder = dir.File(QString::fromLatin1(name));
        QDir().mkpath(folder);
        // Typed with or without a trailing '/', the folder is accepted and reaches the sheet with
        // exactly one '/' at the end.
        for (const QString& typed : {folder, folder + QLatin1Char('/')}) {
            EXPECT_EQ(NextWith(typed), 0);
            EXPECT_TRUE(TakeMessages().isEmpty());
            EXPECT_EQ(sheet.GetOutputFolder(), folder + QLatin1Char('/'));
            EXPECT_FALSE(ProbeLeft(folder));
        }
    }
}

TEST_F(NextChecks, HandsTheListAndTheLocationToTheSheet) {
    const QString out = dir.File(QStringLiteral("out"));
    QDir().mkpath(out);
    // Typed without a trailing '/': the sheet gets one, the edit keeps the text.
    EXPECT_EQ(NextWith(out), 0);
    EXPECT_EQ(sheet.GetOutputFolder(), out + QLatin1Char('/'));
    EXPECT_EQ(page.GetOutputEdit().text(), out);
    const QString inFolder = dir.File(QStringLiteral("in"));
    ASSERT_NE(sheet.GetFileNames(), nullptr);
    EXPECT_EQ(*sheet.GetFileNames(),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(*sheet.GetFolders(), (QStringList{inFolder, inFolder}));
    EXPECT_FALSE(ProbeLeft(out));

    // Back again, a row removed, Next again: the same arrays, refilled.
    QStringList* pNames = sheet.GetFileNames();
    UserInput::ClickCell(&list, 0);
    ClickButton("m_btnRemove");
    EXPECT_EQ(NextWith(out + QLatin1Char('/')), 0);
    EXPECT_EQ(sheet.GetFileNames(), pNames);
    EXPECT_EQ(*sheet.GetFileNames(), QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(*sheet.GetFolders(), QStringList{inFolder});
    EXPECT_EQ(sheet.GetOutputFolder(), out + QLatin1Char('/'));

    // A refused Next leaves what the last good one handed over.
    AddImages({MakeFile(QStringLiteral("in/c.png"))});
    // c.png has been added, but "out//" is refused, so the sheet still holds b.jpg and the earlier
    // folder.
    EXPECT_EQ(NextWith(out + QStringLiteral("//")), -1);
    EXPECT_EQ(*sheet.GetFileNames(), QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(sheet.GetOutputFolder(), out + QLatin1Char('/'));
}

// Goes through real clicks on the wizard's Next button, so the page's check decides whether the
// current page changes.
TEST_F(NextChecks, TheWizardMovesOnOnlyAfterGoodChecks) {
    QWizardPage* pNext = &sheet.GetOutputSettingsPage();
    QAbstractButton* pButton = sheet.button(QWizard::NextButton);
    ASSERT_TRUE(pButton->isEnabled());
    // The user types the location into the edit and clicks Next.
    QLineEdit& edit = page.GetOutputEdit();
    UserInput::Click(&edit);
    UserInput::Type(dir.File(QStringLiteral("missing")));
    UserInput::Click(pButton);
    EXPECT_EQ(sheet.currentPage(), &page);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("I ") + kInvalidPath});

    UserInput::Click(&edit);
    // Ctrl+A selects the path typed earlier, so the new text replaces it instead of being
    // appended.
    UserInput::Key(Qt::Key_A, Qt::ControlModifier);
    UserInput::Type(Folder());
    ASSERT_EQ(edit.text(), Folder());
    UserInput::Click(pButton);
    EXPECT_EQ(sheet.currentPage(), pNext);
    EXPECT_EQ(sheet.GetOutputFolder(), Folder() + QLatin1Char('/'));
    EXPECT_EQ(*sheet.GetFileNames(),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b.jpg")}));

    // Back on the first page, it is set up again.
    sheet.setButtonText(QWizard::NextButton, QStringLiteral("&Stop"));
    sheet.setWindowTitle(QStringLiteral("elsewhere"));
    sheet.back();
    EXPECT_EQ(sheet.currentPage(), &page);
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), QStringLiteral("&Next >"));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Zephyra"));
    EXPECT_FALSE(sheet.button(QWizard::BackButton)->isVisible());
}

// --- Browse ---------------------------------------------------------------------

TEST_F(AddFilesPage, BrowsePutsTheChosenFolderIntoTheEdit) {
    QLineEdit& edit = page.GetOutputEdit();
    UserInput::Click(&edit);
    UserInput::Type(QStringLiteral("typed"));
    // No folder is queued, so the folder dialog counts as cancelled and the typed text stays.
    ClickButton("m_btnBrowse"); // cancelled
    EXPECT_EQ(edit.text(), QStringLiteral("typed"));

    ui.QueueFolder(Folder());
    ClickButton("m_btnBrowse");
    // A chosen folder gets a trailing '/', while "/" is kept as it is rather than doubled.
    EXPECT_EQ(edit.text(), Folder() + QLatin1Char('/'));
    ui.QueueFolder(QStringLiteral("/"));
    ClickButton("m_btnBrowse");
    EXPECT_EQ(edit.text(), QStringLiteral("/"));
    // The cancelled Browse asked for a folder too, which gives three captions.
    EXPECT_EQ(ui.FolderCaptions(),
              QStringList(3, QStringLiteral("Please select a destination folder")));

    // A folder that does not exist leaves the edit unchanged and raises a message.
    ui.QueueFolder(dir.File(QStringLiteral("not-there")));
    ClickButton("m_btnBrowse");
    EXPECT_EQ(edit.text(), QStringLiteral("/"));
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("I Please select a valid folder           ")});
}

// --- Activation, leaving, the banner ---------------------------------------

TEST_F(AddFilesPage, ActivationSetsUpTheSheet) {
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Zephyra"));
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), QStringLiteral("&Next >"));
    EXPECT_FALSE(sheet.button(QWizard::BackButton)->isVisible());
    EXPECT_TRUE(sheet.button(QWizard::NextButton)->isVisible());
    EXPECT_FALSE(sheet.button(QWizard::FinishButton)->isVisible());
}

TEST_F(AddFilesPage, LeavingAsksFirst) {
    const QString kExit =
        QStringLiteral("Q              Are you sure you want to Exit ?             ");
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"Cancel", [&] { UserInput::Click(sheet.button(QWizard::CancelButton)); }},
        {"close box", [&] { UserInput::CloseWindow(&sheet); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(UserInput::ShowActive(&sheet));
        // Answering No keeps the sheet open; answering Yes on the next try hides it with a
        // Rejected result.
        ui.QueueAnswer(MsgAnswer::No);
        way.leave();
        EXPECT_EQ(TakeMessages(), QStringList{kExit});
        EXPECT_TRUE(sheet.isVisible());

        ui.QueueAnswer(MsgAnswer::Yes);
        way.leave();
        EXPECT_EQ(TakeMessages(), QStringList{kExit});
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
}

TEST_F(AddFilesPage, BannerOpensTheProductPage) {
    // The banner is found by its object name, so renaming that child widget would fail this test.
    QWidget* pBanner = page.findChild<QWidget*>(QStringLiteral("banner"));
    ASSERT_NE(pBanner, nullptr);
    UserInput::Click(pBanner);
    EXPECT_EQ(ui.Opened(), QStringList{QStringLiteral("https://zephyra.example.org/")});
    EXPECT_TRUE(TakeMessages().isEmpty());
}
