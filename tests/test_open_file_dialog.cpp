// Add Images through Qt's own open-file dialog, the real one, driven with the
// mouse and the keyboard: files whose names are not UTF-8 are listed, chosen
// and added under their very bytes.
#include "add_files_fixture.h"

#include "support/FileDialogInput.h"
#include "wizard/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace FileDialogInput;

namespace {

const QString kMark = QString(QChar::ReplacementCharacter);

} // namespace

class OpenFileDialog : public AddFilesPage {
protected:
    // Clicks Add Images and works Qt's real dialog with drive.
    bool AddImagesWith(const std::function<void(QFileDialog&)>& drive) {
        RealOpenFileDialog real(ui);
        return Work([this] { ClickButton("m_btnAddImages"); }, drive);
    }
    QByteArray Bytes(int nRow, int nCol = 0) const {
        return NativeName(list.GetItemText(nRow, nCol));
    }
};

// The folder holds two files whose names differ in a Latin-1 byte alone (UTF-8
// shows both alike) and a file of another type so named; a subfolder so named
// cannot be opened and is not offered.
TEST_F(OpenFileDialog, FilesNamedInLatin1AreListedAndChosenByTheirBytes) {
    MakeFile(QStringLiteral("a.png"), 2);
    MakeFileNamed("lat\xe9in.png", 7);
    MakeFileNamed("lat\xe8in.png", 8);
    MakeFileNamed("not\xe9s.txt", 5);
    ASSERT_EQ(::mkdir((QFile::encodeName(Folder()) + "/dir\xe9.png").constData(), 0755), 0);
    const QString twin = QStringLiteral("lat") + kMark + QStringLiteral("in.png");

    const auto choose = [&](QFileDialog& dialog) {
        ASSERT_TRUE(GoTo(dialog, Folder()));
        ASSERT_TRUE(WaitForShown(dialog, {QStringLiteral("a.png"), twin, twin}));
        // The type chosen filters them as it filters the others.
        auto* pTypes = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(UserInput::ChooseFromList(pTypes, 5)); // ICO
        ASSERT_TRUE(WaitForShown(dialog, {}));
        ASSERT_TRUE(UserInput::ChooseFromList(pTypes, 4)); // PNG
        ASSERT_TRUE(WaitForShown(dialog, {QStringLiteral("a.png"), twin, twin}));

        // The twin of 8 bytes, then a.png with Ctrl; Open opens them.
        ClickEntry(dialog, Entry(dialog, twin, 8));
        ClickEntry(dialog, Entry(dialog, QStringLiteral("a.png")), Qt::ControlModifier);
        QPushButton* pOpen = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                 ->button(QDialogButtonBox::Open);
        ASSERT_TRUE(pOpen->isEnabled());
        UserInput::Click(pOpen);
    };
    ASSERT_TRUE(AddImagesWith(choose));
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_EQ(list.GetItemCount(), 2);
    // In the order that Qt's selection gives the rows in: the order of the
    // clicks, or the list's own order once the list has sorted itself again
    // in between (as it does when the file details come late).
    const int nTwin = list.GetItemText(0, 0) == QStringLiteral("a.png") ? 1 : 0;
    EXPECT_EQ(list.GetItemText(1 - nTwin, 0), QStringLiteral("a.png"));
    EXPECT_EQ(Bytes(nTwin), QByteArray("lat\xe8in.png"));
    EXPECT_EQ(Bytes(nTwin, 1), QFile::encodeName(Folder()));
    EXPECT_EQ(list.GetItemText(nTwin, 2), QStringLiteral("8"));
    EXPECT_EQ(list.GetItemText(nTwin, 3), QStringLiteral("png"));
}

// The rows of such files follow the folder shown; a row chosen stays chosen
// when the list is sorted again.
TEST_F(OpenFileDialog, TheRowsFollowTheFolderAndStayChosenThroughASort) {
    MakeFile(QStringLiteral("b.png"));
    MakeFileNamed("top\xe9.png");
    MakeFile(QStringLiteral("sub/c.png"));
    MakeFileNamed("sub/\xe9t\xe9.png", 6);
    const QString top = QStringLiteral("top") + kMark + QStringLiteral(".png");
    const QString inSub = kMark + QStringLiteral("t") + kMark + QStringLiteral(".png");

    const auto choose = [&](QFileDialog& dialog) {
        ASSERT_TRUE(GoTo(dialog, Folder()));
        ASSERT_TRUE(WaitForShown(dialog, {QStringLiteral("b.png"), QStringLiteral("sub"), top}));
        // Into the subfolder with a double click.
        DoubleClickEntry(dialog, Entry(dialog, QStringLiteral("sub")));
        ASSERT_TRUE(WaitForShown(dialog, {QStringLiteral("c.png"), inSub}));

        // The details; the row chosen; the list sorted by name the other way.
        UserInput::Click(dialog.findChild<QWidget*>(QStringLiteral("detailModeButton")));
        ASSERT_EQ(FileList(dialog)->objectName(), QStringLiteral("treeView"));
        ClickEntry(dialog, Entry(dialog, inSub));
        auto* pHeader = static_cast<QTreeView*>(FileList(dialog))->header();
        const Qt::SortOrder before = pHeader->sortIndicatorOrder();
        UserInput::Click(pHeader->viewport(),
                         QPoint(pHeader->sectionViewportPosition(0) + 10, pHeader->height() / 2));
        ASSERT_NE(pHeader->sortIndicatorOrder(), before);
        UserInput::Key(Qt::Key_Return);
    };
    ASSERT_TRUE(AddImagesWith(choose));
    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(Bytes(0), QByteArray("\xe9t\xe9.png"));
    EXPECT_EQ(Bytes(0, 1), QFile::encodeName(Folder()) + "/sub");
    EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("6"));
}

// A name typed (here: taken from the completions that typing offers) that no
// file has stands for the one such file that it shows. Where two show alike
// it stands for neither: the dialog answers as for any name that names no
// file, and the user chooses a row.
TEST_F(OpenFileDialog, ATypedNameStandsForTheOneFileItShows) {
    MakeFileNamed("lat\xe9in.png", 7);
    MakeFileNamed("lat\xe8in.png", 8);
    MakeFileNamed("zz\xe9.png", 5);
    const QString twin = QStringLiteral("lat") + kMark + QStringLiteral("in.png");
    const QString single = QStringLiteral("zz") + kMark + QStringLiteral(".png");
    // Types the beginning, goes down to the first completion and presses Enter.
    const auto typeAndEnter = [](QFileDialog& dialog, const QString& beginning,
                                 const QString& completed) {
        auto* pEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        UserInput::Click(pEdit);
        UserInput::Key(Qt::Key_A, Qt::ControlModifier);
        UserInput::Type(beginning);
        ASSERT_TRUE(UserInput::WaitUntil([] { return QApplication::activePopupWidget(); }));
        UserInput::Key(Qt::Key_Down);
        ASSERT_EQ(pEdit->text(), completed);
        UserInput::Key(Qt::Key_Return);
    };

    const auto ambiguous = [&](QFileDialog& dialog) {
        ASSERT_TRUE(GoTo(dialog, Folder()));
        ASSERT_TRUE(WaitForShown(dialog, {single, twin, twin}));
        // Qt's own box for a name that names no file, answered with Enter.
        QString answered;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox || QApplication::activeWindow() != pBox)
                return;
            poll.stop();
            answered = pBox->text();
            UserInput::Key(Qt::Key_Return);
        });
        poll.start(0);
        ASSERT_NO_FATAL_FAILURE(typeAndEnter(dialog, QStringLiteral("lat"), twin));
        ASSERT_TRUE(UserInput::WaitUntil([&] { return !answered.isEmpty(); }));
        EXPECT_TRUE(answered.startsWith(twin + QLatin1Char('\n'))) << answered.toStdString();
        ASSERT_TRUE(UserInput::WaitUntil(
            [&] { return QApplication::activeModalWidget() == &dialog && dialog.isVisible(); }));
        // A double click on the row of 8 bytes.
        DoubleClickEntry(dialog, Entry(dialog, twin, 8));
    };
    ASSERT_TRUE(AddImagesWith(ambiguous));
    const auto unique = [&](QFileDialog& dialog) {
        ASSERT_TRUE(GoTo(dialog, Folder()));
        ASSERT_TRUE(WaitForShown(dialog, {single, twin, twin}));
        typeAndEnter(dialog, QStringLiteral("zz"), single);
    };
    ASSERT_TRUE(AddImagesWith(unique));

    EXPECT_TRUE(TakeMessages().isEmpty());
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Bytes(0), QByteArray("lat\xe8in.png"));
    EXPECT_EQ(Bytes(1), QByteArray("zz\xe9.png"));
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("5"));
}

// Several names in the name box, each in quotes, typed and at the end
// pasted, open all of their files: those of another folder, given by their
// paths, and those of the folder shown, given by their names, such a file of
// ours among them.
TEST_F(OpenFileDialog, SeveralTypedNamesOpenAllTheirFiles) {
    QStringList typed;
    for (const char* name : {"pics/b.jpg", "pics/old map.png", "pics/d.jpeg"})
        typed << MakeFile(QString::fromLatin1(name));
    MakeFile(QStringLiteral("a.png"), 4);
    typed << QStringLiteral("a.png");
    MakeFileNamed("zz\xe9.png", 5);
    const QString pasted = QStringLiteral("zz") + kMark + QStringLiteral(".png\"");
    const auto drive = [&](QFileDialog& dialog) {
        ASSERT_TRUE(GoTo(dialog, Folder()));
        ASSERT_TRUE(WaitForShown(dialog, {QStringLiteral("a.png"), QStringLiteral("pics"),
                                          QStringLiteral("zz") + kMark + QStringLiteral(".png")}));
        UserInput::Click(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
        UserInput::Type(QLatin1Char('"') + typed.join(QStringLiteral("\" \"")) +
                        QStringLiteral("\" \""));
        QGuiApplication::clipboard()->setText(pasted);
        UserInput::Key(Qt::Key_V, Qt::ControlModifier);
        UserInput::Key(Qt::Key_Return);
    };
    ASSERT_TRUE(AddImagesWith(drive));
    // The paths as the file system names them (a name that is no UTF-8 shows
    // as Latin-1 here).
    QStringList added;
    for (int r = 0; r < list.GetItemCount(); ++r)
        added << QString::fromLatin1(
            NativeName(list.GetItemText(r, 1) + QLatin1Char('/') + list.GetItemText(r, 0)));
    added.sort();
    const QString folder = QString::fromLatin1(QFile::encodeName(Folder()));
    EXPECT_EQ(added, (QStringList{folder + QStringLiteral("/a.png"),
                                  folder + QStringLiteral("/pics/b.jpg"),
                                  folder + QStringLiteral("/pics/d.jpeg"),
                                  folder + QStringLiteral("/pics/old map.png"),
                                  folder + QStringLiteral("/zz\u00e9.png")}));
}

// The typed name's file, looked for among the folder's names that are not
// UTF-8: the one that shows as typed, never one of two alike.
TEST(FileShownAs, FindsTheOneEntryThatShowsAsTyped) {
    TempFolder dir;
    const QByteArray folder = QFile::encodeName(dir.Path());
    for (const char* name :
         {"lat\xe9in.png", "lat\xe8in.png", "solo\xff.png", "real\xef\xbf\xbd.png"}) {
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((folder + "/dir\xe9").constData(), 0755), 0);
    const QString mark = kMark;
    const struct {
        QString typed;
        QByteArray found; // empty: none
    } cases[] = {
        {QStringLiteral("solo") + mark + QStringLiteral(".png"), "solo\xff.png"},
        {QStringLiteral("lat") + mark + QStringLiteral("in.png"), ""}, // two alike
        {QStringLiteral("dir") + mark, ""},                            // a folder
        {QStringLiteral("solo.png"), ""},
        // A name that is UTF-8, replacement mark and all, is its own file, not ours.
        {QStringLiteral("real") + mark + QStringLiteral(".png"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString found = FileShownAs(dir.Path() + QLatin1Char('/') + c.typed);
        EXPECT_EQ(NativeName(found), c.found.isEmpty() ? QByteArray() : folder + '/' + c.found);
    }
    EXPECT_EQ(
        FileShownAs(dir.Path() + QStringLiteral("/nowhere/solo") + mark + QStringLiteral(".png")),
        QString());
}
