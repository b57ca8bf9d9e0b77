/*
 * Tests the page where the user collects images for conversion. They check its layout in dialog
 * units and its Set View button. They also check the three ways of adding files, through the file
 * dialog, a chosen folder, or a drop, and how each way treats limits, duplicates, unreadable files
 * and non-images. Each action's messages are collected and compared as exact strings with
 * TakeMessages, which also clears them, so a test calls it after every action whose messages it
 * checks or wants discarded.
 */
#include "add_files_fixture.h"

#include "pdf/RunFiles.h"
#include "wizard/DialogUnits.h"
#include "wizard/QtInteraction.h"
#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole text, spaces and line break included, is compared with the message collected after Add
// Images or Add Folder passes 128 files.
const QString kLimit =
    QStringLiteral("I Some files cannot be added as the maximum limit (128 files) exceed.\n"
                   "Excluded files can be added by Clicking \"Add Images\" Button");
const QString kEmpty = QStringLiteral("I There are no files in the list         ");

// Duplicate("a.png") gives: I "a.png" file already exists in the List.
QString Duplicate(const QString& name) {
    return QStringLiteral("I \"") + name + QStringLiteral("\" file already exists in the List");
}

} // namespace

// --- The page as the template lays it out -----------------------------------

TEST_F(AddFilesPage, ControlsSitAtTheirTemplatePlacesWithTheirTexts) {
    const CDialogUnits units(page.font());
    // These two lines fix the scale: 4 horizontal units make one base width and 8 vertical units
    // make one base height of the page's font.
    EXPECT_EQ(units.ToPixelsX(4), units.GetBaseX());
    EXPECT_EQ(units.ToPixelsY(8), units.GetBaseY());
    EXPECT_EQ(page.minimumSizeHint(), QSize(units.ToPixelsX(520), units.ToPixelsY(249)));
    EXPECT_EQ(list.geometry(), units.ToPixels(146, 40, 284, 127));
    EXPECT_EQ(page.GetOutputEdit().geometry(), units.ToPixels(147, 214, 284, 14));

    // Each button's object name, its text with its & mnemonic, its tooltip, and its rectangle in
    // dialog units.
    const struct {
        const char* name;
        const char* text;
        const char* tooltip;
        QRect rect;
    } buttons[] = {
        {"m_btnAddFolder", "Add &Folder", "Add Images from selected folder", {445, 39, 60, 18}},
        {"m_btnAddImages", "Add &Images", "Add Images in the List", {445, 61, 60, 18}},
        {"m_btnRemove",
         "&Remove",
         "Removes the selected file (s) from the List",
         {445, 83, 60, 18}},
        {"m_btnRemoveAll", "Remove &All", "Removes all files from the List", {445, 105, 60, 18}},
        {"m_btnUp", "&Up", "Moves the selected Image 1 position up", {445, 127, 60, 18}},
        {"m_btnDown", "&Down", "Moves the selected Image 1 position down", {445, 149, 60, 18}},
        {"m_btnSetView", "&Set View", "Set the current look", {145, 8, 60, 18}},
        {"m_btnBrowse", "&Browse", "Select output location", {446, 212, 60, 18}},
    };
    for (const auto& b : buttons) {
        // The trace labels a failure with the button's name. A missing button ends the whole test
        // at the ASSERT that follows.
        SCOPED_TRACE(b.name);
        auto* pButton = page.findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->text(), QString::fromLatin1(b.text));
        EXPECT_EQ(pButton->toolTip(), QString::fromLatin1(b.tooltip));
        EXPECT_EQ(pButton->geometry(),
                  units.ToPixels(b.rect.x(), b.rect.y(), b.rect.width(), b.rect.height()));
        // Each button must carry an icon that renders at 16 x 16.
        EXPECT_FALSE(pButton->icon().pixmap(16, 16).isNull());
    }
    auto* pGroup = page.findChild<QGroupBox*>();
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->title(), QStringLiteral("Select output location"));

    QStringList headings;
    // All four columns start 200 pixels wide.
    for (int c = 0; c < list.columnCount(); ++c) {
        headings << list.horizontalHeaderItem(c)->text();
        EXPECT_EQ(list.columnWidth(c), 200);
    }
    EXPECT_EQ(headings,
              (QStringList{QStringLiteral("File Name"), QStringLiteral("Path"),
                           QStringLiteral("Image Size (in bytes)"), QStringLiteral("Image Type")}));
}

TEST_F(AddFilesPage, SetViewButtonOpensTheSetViewDialog) {
    ASSERT_TRUE(Button("m_btnSetView")->isEnabled());
    // The dialog runs modally: it is closed as soon as it shows.
    QString strOpened;
    // The click runs the dialog modally and does not return until it closes. The 5 ms timer fires
    // inside the dialog's own event loop, records its title and rejects it, so ClickButton
    // returns.
    QTimer poll;
    poll.callOnTimeout([&strOpened] {
        if (auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            strOpened = pDialog->windowTitle();
            pDialog->reject();
        }
    });
    poll.start(5);
    ClickButton("m_btnSetView");
    EXPECT_EQ(strOpened, QStringLiteral("Set View"));
    EXPECT_TRUE(TakeMessages().isEmpty());
    // Rejecting the dialog leaves the wizard sheet open.
    EXPECT_TRUE(sheet.isVisible());
}

// --- Add Images ---------------------------------------------------------------

TEST_F(AddFilesPage, AddImagesOffersTheSixTypesAndFillsRows) {
    const QString a = MakeFile(QStringLiteral("a.PNG"), 0);
    const QString b = MakeFile(QStringLiteral("sub/b.jpeg"), 1234);
    const QString notes = MakeFile(QStringLiteral("notes.txt"), 5);
    const QString bare = MakeFile(QStringLiteral("sub.d/noext"), 7);
    AddImages({a, b, notes, bare});

    // The exact labels and pattern lists the page hands to the file dialog, in this order.
    const QList<FileFilter> expected{
        {QStringLiteral(
             "All Image Files(*.BMP,*.JPG,*.JPEG,*.JPE,*.JFIF,*.TIF,*.TIFF,*.PNG,*.ICO)"),
         QStringLiteral("*.BMP;*.JPG;*.JPEG;*.JPE;*.JFIF;*.TIF;*.TIFF;*.PNG;*.ICO")
             .split(QLatin1Char(';'))},
        {QStringLiteral("Bitmap Files(*.BMP)"), {QStringLiteral("*.bmp")}},
        {QStringLiteral("JPEG(*.JPG,*.JPEG,*.JPE,*JIFF)"),
         QStringLiteral("*.JPG;*.JPEG;*.JPE;*JIFF").split(QLatin1Char(';'))},
        {QStringLiteral("TIFF(*.TIF,*.TIFF)"), {QStringLiteral("*.TIF"), QStringLiteral("*.TIFF")}},
        {QStringLiteral("PNG(*.PNG)"), {QStringLiteral("*.PNG")}},
        {QStringLiteral("ICO (*.ICO)"), {QStringLiteral("*.ICO")}},
    };
    EXPECT_EQ(ui.FileDialogFilters(), expected);

    // The type is taken from the whole path: a dot in a folder name counts
    // when the file name has none.
    EXPECT_EQ(Rows(), (QStringList{
                          QStringLiteral("a.PNG|") + Folder() + QStringLiteral("|0|png"),
                          QStringLiteral("b.jpeg|") + Folder() + QStringLiteral("/sub|1234|jpeg"),
                          QStringLiteral("notes.txt|") + Folder() + QStringLiteral("|5|txt"),
                          QStringLiteral("noext|") + Folder() + QStringLiteral("/sub.d|7|d/noext"),
                      }));
    const CShellIcons icons;
    // Each row's icon index is the shell icon for its file name.
    for (int r = 0; r < list.GetItemCount(); ++r)
        EXPECT_EQ(list.GetItemImage(r), icons.GetIconIndex(list.GetItemText(r, 0), true));
    EXPECT_TRUE(TakeMessages().isEmpty());
    // Adding leaves no row selected.
    EXPECT_EQ(list.GetSelectedRow(), -1);
}

TEST_F(AddFilesPage, FileDialogShowsTheExactNamesAndMatchesAnyCase) {
    QFileDialog dialog;
    const QList<FileFilter> filters{
        {QStringLiteral("Bitmap Files(*.BMP)"), {QStringLiteral("*.bmp")}},
        {QStringLiteral("ICO (*.ICO)"), {QStringLiteral("*.ICO")}},
        {QStringLiteral("JPEG(*.JPG,*JIFF)"), {QStringLiteral("*.JPG"), QStringLiteral("*JIFF")}}};
    SetFileDialogFilters(dialog, filters);
    // The combo box found by this object name is the one in Qt's own non-native file dialog.
    auto* pTypes = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(pTypes, nullptr);
    QStringList shown;
    for (int i = 0; i < pTypes->count(); ++i)
        shown << pTypes->itemText(i);
    // Only the labels are shown, with no patterns added, and the first type is selected.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Bitmap Files(*.BMP)"), QStringLiteral("ICO (*.ICO)"),
                           QStringLiteral("JPEG(*.JPG,*JIFF)")}));
    EXPECT_EQ(pTypes->currentIndex(), 0);

    // Each type's patterns match names in any letter case.
    const auto matches = [&](int nFilter, const QString& name) {
        const QString filter = dialog.nameFilters().at(nFilter);
        // Takes the text between the last '(' and the final character, then splits it on spaces
        // into patterns.
        const QString inner = filter.mid(filter.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
        for (const QString& pattern : inner.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch())
                return true;
        return false;
    };
    EXPECT_TRUE(matches(0, QStringLiteral("a.bmp")));
    EXPECT_TRUE(matches(0, QStringLiteral("A.BMP")));
    EXPECT_TRUE(matches(1, QStringLiteral("app.Ico")));
    // "*JIFF" has no dot, so any name that ends in those letters, in any case, matches.
    EXPECT_TRUE(matches(2, QStringLiteral("photojiff")));
    EXPECT_FALSE(matches(0, QStringLiteral("a.png")));
}

TEST_F(AddFilesPage, AddImagesLimitIsPerActionAndTestedBeforeEachFile) {
    // 128 new files: all added, no message.
    AddImages(MakeFiles(QStringLiteral("a%1.png"), 0, 128));
    EXPECT_EQ(list.GetItemCount(), 128);
    EXPECT_TRUE(TakeMessages().isEmpty());

    // 130 new files: 128 added and one message; the last two left out.
    const QStringList b = MakeFiles(QStringLiteral("b%1.png"), 0, 130);
    AddImages(b);
    EXPECT_EQ(list.GetItemCount(), 256);
    EXPECT_EQ(TakeMessages(), QStringList{kLimit});
    // The first 128 of b, b0 to b127, were added in order, so the last row is b127.
    EXPECT_EQ(list.GetItemText(255, 0), QStringLiteral("b127.png"));

    // A further action adds them, and the list as a whole has no limit.
    AddImages(b.mid(128));
    EXPECT_EQ(list.GetItemCount(), 258);
    EXPECT_TRUE(TakeMessages().isEmpty());

    // 129 files whose last is in the list already: the limit shows first.
    QStringList c = MakeFiles(QStringLiteral("c%1.png"), 0, 128);
    c << b.first();
    AddImages(c);
    EXPECT_EQ(list.GetItemCount(), 386);
    EXPECT_EQ(TakeMessages(), QStringList{kLimit});
}

TEST_F(AddFilesPage, AddImagesStopsAtAFileThatCannotBeOpened) {
    const QString a = MakeFile(QStringLiteral("a.png"));
    const QString pipe = MakePipe(QStringLiteral("pipe.png"));
    const QString c = MakeFile(QStringLiteral("c.png"));
    // The pipe cannot be opened, so the action stops there and c.png is never reached, although it
    // is readable.
    AddImages({a, pipe, c});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("P Unable to Open File")});

    // The dangling link comes first here, so c.png is again left out and the list keeps its one
    // row.
    AddImages({MakeDanglingLink(QStringLiteral("gone.jpg")), c});
    EXPECT_EQ(Names(), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("P Unable to Open File")});

    // A cancelled dialog adds nothing and says nothing.
    AddImages({});
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(AddFilesPage, SizesAreSixtyFourBit) {
    const QString big = dir.File(QStringLiteral("big.tif"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 3 × 1024³ + 5 = 3221225477, a size past 32 bits. The file is sparse, so it takes no disk
        // space.
        ASSERT_TRUE(f.resize(Q_INT64_C(3) * 1024 * 1024 * 1024 + 5)); // sparse
    }
    AddImages({big});
    EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("3221225477"));
}

// --- Duplicates, by every way -------------------------------------------------

TEST_F(AddFilesPage, DuplicatesAreRefusedByEveryWay) {
    const QString a = MakeFile(QStringLiteral("a.png"));
    AddImages({a});
    // Discards the messages of the first add, if there are any.
    TakeMessages();

    // Each of the three ways, dialog, folder and drop, yields one duplicate message and adds
    // nothing. The folder holds only a.png, so it gives no "No Images found" message.
    AddImages({a});
    AddFolder(Folder());
    ASSERT_TRUE(Drop({a}));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(TakeMessages(),
              (QStringList{Duplicate(QStringLiteral("a.png")), Duplicate(QStringLiteral("a.png")),
                           Duplicate(QStringLiteral("a.png"))}));

    // The same name in another folder, or in another case, is another file.
    AddImages({MakeFile(QStringLiteral("other/a.png")), MakeFile(QStringLiteral("A.png"))});
    EXPECT_EQ(list.GetItemCount(), 3);
    // A file repeated within one action is refused the second time.
    const QString d = MakeFile(QStringLiteral("d.png"));
    AddImages({d, d});
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(TakeMessages(), QStringList{Duplicate(QStringLiteral("d.png"))});
}

// --- Add Folder -----------------------------------------------------------------

TEST_F(AddFilesPage, AddFolderTakesImagesOfOneLevelInNameOrder) {
    // The rows come out a, b, C, d, so names are ordered without regard to case; a bytewise order
    // would put "C.tiff" first. The type is lower-cased, so "b.JPG" shows "jpg".
    MakeFile(QStringLiteral("b.JPG"), 10);
    MakeFile(QStringLiteral("a.jfif"), 11);
    MakeFile(QStringLiteral("C.tiff"), 12);
    MakeFile(QStringLiteral("d.ico"), 13);
    MakeFile(QStringLiteral("e.jpe"));     // only dropping takes jpe
    MakeFile(QStringLiteral("notes.txt")); // not an image
    MakeFile(QStringLiteral("noext"));
    MakeFile(QStringLiteral("deeper/f.png"));         // subfolders are not entered
    QDir().mkpath(dir.File(QStringLiteral("g.png"))); // a folder with an image's name

    // The trailing slash is passed in, yet each row shows the folder without it.
    AddFolder(Folder() + QLatin1Char('/'));
    EXPECT_EQ(ui.FolderCaptions(), QStringList{QStringLiteral("Please select a source folder")});
    EXPECT_EQ(Rows(), (QStringList{
                          QStringLiteral("a.jfif|") + Folder() + QStringLiteral("|11|jfif"),
                          QStringLiteral("b.JPG|") + Folder() + QStringLiteral("|10|jpg"),
                          QStringLiteral("C.tiff|") + Folder() + QStringLiteral("|12|tiff"),
                          QStringLiteral("d.ico|") + Folder() + QStringLiteral("|13|ico"),
                      }));
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// A name that is no UTF-8 (the Latin-1 byte of "é"), as the file system
// allows: listed with the rest, in its place by name, and handed on so that
// it names the same file.
TEST_F(AddFilesPage, AddFolderTakesNamesThatAreNoUtf8) {
    MakeFile(QStringLiteral("a.png"), 5);
    MakeFile(QStringLiteral("m.png"), 6);
    // The name is built from raw bytes and created with ::open, bypassing QString's encoding, so
    // the byte 0xE9 reaches the file system unchanged.
    const QByteArray latin1 = QFile::encodeName(Folder()) + "/lat\xe9in.jpg";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "1234567", 7), 7);
    ::close(fd);

    AddFolder(Folder());
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("a.png"));
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("m.png"));
    // Only the start and end are checked, since how the stray byte is shown is left open.
    // NativeName must map the shown name back to the very same bytes.
    const QString shown = list.GetItemText(1, 0);
    EXPECT_TRUE(shown.startsWith(QLatin1String("lat")) && shown.endsWith(QLatin1String("in.jpg")))
        << shown.toStdString();
    EXPECT_EQ(NativeName(Folder() + QLatin1Char('/') + shown), latin1);
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("7"));
    EXPECT_EQ(list.GetItemText(1, 3), QStringLiteral("jpg"));
}

TEST_F(AddFilesPage, AddFolderReportsWhatItCouldNotAdd) {
    const QString empty = dir.File(QStringLiteral("empty"));
    QDir().mkpath(empty);
    MakeFile(QStringLiteral("empty/readme.txt"));
    AddFolder(empty);
    // The message ends with the folder followed by a slash.
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("I No Images found in folder - ") + empty +
                                          QLatin1Char('/')});

    // Images that cannot be opened: one message each, then nothing found.
    const QString bad = dir.File(QStringLiteral("bad"));
    QDir().mkpath(bad);
    const QString pipe = MakePipe(QStringLiteral("bad/a.png"));
    const QString link = MakeDanglingLink(QStringLiteral("bad/b.bmp"));
    AddFolder(bad);
    EXPECT_EQ(TakeMessages(), (QStringList{QStringLiteral("P Unable to Open Image\n") + pipe,
                                           QStringLiteral("P Unable to Open Image\n") + link,
                                           QStringLiteral("I No Images found in folder - ") + bad +
                                               QLatin1Char('/')}));
    EXPECT_EQ(list.GetItemCount(), 0);

    // Only images already in the list: their duplicate messages alone.
    const QString dup = dir.File(QStringLiteral("dup"));
    // The folder's two images are already listed, so Add Folder reports them as duplicates and
    // gives no "No Images found" message.
    AddImages({MakeFile(QStringLiteral("dup/x.png")), MakeFile(QStringLiteral("dup/y.png"))});
    AddFolder(dup);
    EXPECT_EQ(TakeMessages(), (QStringList{Duplicate(QStringLiteral("x.png")),
                                           Duplicate(QStringLiteral("y.png"))}));
    EXPECT_EQ(list.GetItemCount(), 2);

    // A choice that is not a folder: the folder chooser's own message.
    AddFolder(dir.File(QStringLiteral("dup/x.png")));
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("I Please select a valid folder           ")});
}

TEST_F(AddFilesPage, AddFolderLimitCountsOnlyAddedFiles) {
    const QString many = dir.File(QStringLiteral("many"));
    MakeFiles(QStringLiteral("many/f%1.png"), 0, 130);
    // 130 files: f0 to f127 are added and one limit message follows.
    AddFolder(many);
    EXPECT_EQ(list.GetItemCount(), 128);
    EXPECT_EQ(TakeMessages(), QStringList{kLimit});

    // Files 129 and later already in the list: duplicates, but no limit.
    const QString more = dir.File(QStringLiteral("more"));
    const QStringList files = MakeFiles(QStringLiteral("more/g%1.png"), 0, 131);
    // Once g128 to g130 are listed, the folder's g0 to g127 are added (128 rows). The three
    // remaining files are then reported as duplicates without reaching the limit, giving 128 + 3 =
    // 131 rows. Through the dialog, by contrast, the limit message replaced a duplicate one.
    list.DeleteAllItems();
    AddImages(files.mid(128));
    TakeMessages();
    AddFolder(more);
    EXPECT_EQ(list.GetItemCount(), 131);
    EXPECT_EQ(TakeMessages(), (QStringList{Duplicate(QStringLiteral("g128.png")),
                                           Duplicate(QStringLiteral("g129.png")),
                                           Duplicate(QStringLiteral("g130.png"))}));
}

// --- Dropping -------------------------------------------------------------------

TEST_F(AddFilesPage, DroppedImagesAreAddedInOrderOthersSkipped) {
    const QString a = MakeFile(QStringLiteral("b.JPG"), 9);
    const QString text = MakeFile(QStringLiteral("notes.txt"));
    const QString c = MakeFile(QStringLiteral("a.jiff"), 4);
    const QString pipe = MakePipe(QStringLiteral("pipe.png"));
    const QString folder = dir.File(QStringLiteral("pics.png"));
    QDir().mkpath(folder);
    // The text file, the pipe and the folder named like an image are skipped without a message,
    // and .jiff is taken. The order of the drop is kept, so b.JPG comes before a.jiff, and the
    // type keeps its case, "JPG".
    ASSERT_TRUE(Drop({a, text, pipe, folder, c}));
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("b.JPG|") + Folder() + QStringLiteral("|9|JPG"),
                           QStringLiteral("a.jiff|") + Folder() + QStringLiteral("|4|jiff")}));
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// When one item is dropped alone, a non-image gets a message, and so does a folder, tested by its
// own name.
TEST_F(AddFilesPage, SingleDropOfAnotherTypeIsRefused) {
    const QString kNotValid =
        QStringLiteral("I This is not a valid Image file.\nPlease select a valid Image file     ");
    ASSERT_TRUE(Drop({MakeFile(QStringLiteral("notes.txt"))}));
    EXPECT_EQ(TakeMessages(), QStringList{kNotValid});
    // A folder is not looked into: its name is tested like a file's.
    const QString folder = dir.File(QStringLiteral("photos"));
    MakeFile(QStringLiteral("photos/a.png"));
    ASSERT_TRUE(Drop({folder}));
    EXPECT_EQ(TakeMessages(), QStringList{kNotValid});
    // One image that cannot be read: nothing, silently.
    ASSERT_TRUE(Drop({MakeDanglingLink(QStringLiteral("gone.png"))}));
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(AddFilesPage, DropsHaveNoLimitAndTakeLongPathsWhole) {
    // 200 files in one drop are all added, since dropping has no 128-file limit.
    ASSERT_TRUE(Drop(MakeFiles(QStringLiteral("d%1.bmp"), 0, 200)));
    EXPECT_EQ(list.GetItemCount(), 200);

    // The relative part is 120 + 1 + 120 + 1 + 64 = 306 characters, before the test folder is even
    // added.
    const QString deep = QString(120, QLatin1Char('d')) + QLatin1Char('/') +
                         QString(120, QLatin1Char('e')) + QLatin1Char('/') +
                         QString(60, QLatin1Char('f')) + QStringLiteral(".png");
    const QString path = MakeFile(deep);
    ASSERT_GT(path.size(), 300);
    ASSERT_TRUE(Drop({path}));
    ASSERT_EQ(list.GetItemCount(), 201);
    // The row's folder, a slash and its name rebuild the full path, so neither part was cut short.
    EXPECT_EQ(list.GetItemText(200, 1) + QLatin1Char('/') + list.GetItemText(200, 0), path);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(AddFilesPage, DragsWithoutFilesAreNotTaken) {
    QMimeData mime;
    mime.setText(MakeFile(QStringLiteral("a.png")));
    // Only text, with no file URLs, so the view refuses the drag, Drop returns false, and no drop
    // is delivered.
    EXPECT_FALSE(UserInput::Drop(list.viewport(), mime));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(TakeMessages().isEmpty());
}
