// The conversion page and its worker, driven through the wizard as a user
// drives it: images added on the first page, the output folder chosen,
// Next, Next; then Stop, Finish, Cancel and Back on the wizard's buttons,
// with the answers scripted. Mid-run states are pinned by acting at the
// moment a row changes: the worker waits while its change is carried out on
// the interface thread, so the test's clicks land between two steps of the
// worker, always the same two.
#include "ImageSamples.h"
#include "convert/DlgOutputPage.h"
#include "pdf/PdfText.h"
#include "pdf/RunFiles.h"
#include "support/OtherOwnerMount.h"
#include "support/PdfParse.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "wizard/ConverterSheet.h"
#include "wizard/QtInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <unistd.h>

inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}

namespace {

const QString kStop = QStringLiteral("&Stop");
const QString kFinish = QStringLiteral("&Finish");
const QString kStopQuestion =
    QStringLiteral("Q    Are you sure you want to stop the Conversion ?   ");
const QString kExitQuestion =
    QStringLiteral("Q              Are you sure you want to Exit ?             ");
const QString kPleaseWait = QStringLiteral(
    "I Please wait while the Process finishes or click on Stop button, then Close the Software");
// Built here blank by blank rather than copied.
const QString kCompleted = QStringLiteral("I  Process completed") + QString(21, u' ');
const QString kNoResult =
    QStringLiteral("I Either Process aborted or No Images could be converted") + QString(7, u' ');

const QString kPending = QStringLiteral("Pending");
const QString kConverting = QStringLiteral("Currently converting");
const QString kComplete = QStringLiteral("Complete");
const QString kFailed = QStringLiteral("Unable to Convert");

QString Text(const ScriptedInteraction::Message& m) {
    const char* kind = m.kind == MsgKind::Information ? "I "
                       : m.kind == MsgKind::Plain     ? "P "
                                                      : "Q ";
    return QString::fromLatin1(kind) + m.text;
}

template <typename T = QWidget> T* Control(QWidget* pPage, const char* name) {
    return pPage->findChild<T*>(QString::fromLatin1(name));
}

// An interaction that holds the worker in one message until the test lets
// it go; everything else goes on to the interaction it wraps.
class GatedInteraction final : public IInteraction {
public:
    GatedInteraction(IInteraction& inner, QString strGated)
        : m_scripted(inner), m_strGated(std::move(strGated)) {
        SetInteraction(this);
    }
    ~GatedInteraction() override {
        Release();
        SetInteraction(&m_scripted);
    }

    bool Reached() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bReached;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bReleased = true;
        }
        m_cv.notify_all();
    }

    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override {
        if (strText == m_strGated) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_bReached = true;
            m_cv.wait(lock, [this] { return m_bReleased; });
        }
        return m_scripted.ShowMessage(strText, kind);
    }
    QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                 const QList<FileFilter>& filters) override {
        return m_scripted.GetOpenFileNames(strCaption, strDir, filters);
    }
    QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) override {
        return m_scripted.BrowseForFolder(strCaption, strStartDir);
    }
    bool OpenWithDesktop(const QString& strTarget) override {
        return m_scripted.OpenWithDesktop(strTarget);
    }

private:
    IInteraction& m_scripted;
    QString m_strGated;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReached = false;
    bool m_bReleased = false;
};

// The wizard with scripted dialogs, a folder of images and an output folder.
class OutputPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out));
        page.SetExitFunction([this](int nCode) { exitCodes.push_back(nCode); });
        ASSERT_TRUE(UserInput::ShowActive(&sheet));
    }
    void TearDown() override {
        // No test leaves a worker behind.
        EXPECT_TRUE(WaitForEnd());
    }

    QString MakeImage(const QString& name, const char* format = "png") const {
        return dir.Write(QStringLiteral("in/") + name,
                         samples::Encode(samples::Quadrants(40, 30), format));
    }
    QString MakeFile(const QString& name, const QByteArray& bytes) const {
        return dir.Write(QStringLiteral("in/") + name, bytes);
    }

    QAbstractButton* Next() const { return sheet.button(QWizard::NextButton); }
    QAbstractButton* Back() const { return sheet.button(QWizard::BackButton); }
    QAbstractButton* Cancel() const { return sheet.button(QWizard::CancelButton); }

    // The first page: the images through the open-file dialog, the output
    // folder (out unless given) through Browse, then Next.
    void GoToSettings(const QStringList& images, const QString& output = QString()) {
        CDlgAddFiles& first = sheet.GetAddFilesPage();
        ui.QueueOpenFiles(images);
        UserInput::Click(Control<QAbstractButton>(&first, "m_btnAddImages"));
        ui.QueueFolder(output.isEmpty() ? out : output);
        UserInput::Click(Control<QAbstractButton>(&first, "m_btnBrowse"));
        UserInput::Click(Next());
        ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
    }
    // Next on the output settings page: a run begins.
    void StartRun() {
        UserInput::Click(Next());
        ASSERT_EQ(sheet.currentPage(), &page);
    }
    // One PDF for all images, on the output settings page: whether a click
    // on its button chose it.
    bool ChooseSingleFile() {
        auto* pButton = Control<QAbstractButton>(&sheet.GetOutputSettingsPage(), "m_btnSinglePdf");
        if (!pButton)
            return false;
        UserInput::Click(pButton);
        return pButton->isChecked();
    }
    void ExitWhileStopping(bool bCancel);
    bool WaitForEnd() {
        return UserInput::WaitUntil([this] { return !page.IsWorkerRunning(); });
    }

    // Runs act on the interface thread when the cell first reads strText; the
    // worker waits meanwhile, before its next step.
    void When(int nRow, int nCol, const QString& strText, std::function<void()> act) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            &list, &QTableWidget::itemChanged, &list, [=](QTableWidgetItem* pItem) {
                if (pItem->row() != nRow || pItem->column() != nCol || pItem->text() != strText)
                    return;
                QObject::disconnect(*connection);
                act();
            });
    }

    QStringList Column(int nCol) const {
        QStringList texts;
        for (int nRow = 0; nRow < list.rowCount(); ++nRow)
            texts << list.GetItemText(nRow, nCol);
        return texts;
    }
    // The messages shown since the last call, as "I text", "P text" or "Q text".
    QStringList NewMessages() {
        QStringList texts;
        const std::vector<ScriptedInteraction::Message> all = ui.Messages();
        for (std::size_t i = m_nSeen; i < all.size(); ++i)
            texts << Text(all[i]);
        m_nSeen = all.size();
        return texts;
    }
    // The run folder, read once the worker has ended.
    QString RunFolder() const {
        QString strFolder = page.m_strSaveFolder;
        if (strFolder.endsWith(QLatin1Char('/')))
            strFolder.chop(1);
        return strFolder;
    }
    QStringList Entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }
    bool IsWholePdf(const QString& path, int nEntries) const {
        return ParsePdf(ReadAll(path), nEntries).ok;
    }

    ScriptedInteraction ui;
    TempFolder dir;
    const QString in = dir.File(QStringLiteral("in"));
    const QString out = dir.File(QStringLiteral("out"));
    CConverterSheet sheet;
    CDlgOutputPage& page = sheet.GetOutputPage();
    CResultListCtrl& list = page.GetResultList();
    std::vector<int> exitCodes;

private:
    std::size_t m_nSeen = 0;
};

const std::time_t kSomeInstant = 1700000000;

// A checking build for threads cannot start child processes once threads
// run: there the readers are left to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kReadersRun = false;
#else
constexpr bool kReadersRun = true;
#endif

// The page count that a real reader finds once qpdf has found nothing wrong
// with the file; -1 when either finds fault.
int ReaderPageCount(const QString& pdf) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    if (!qpdf.waitForFinished(60000) || qpdf.exitStatus() != QProcess::NormalExit ||
        qpdf.exitCode() != 0)
        return -1;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return -1;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// --- A whole run --------------------------------------------------------------

TEST_F(OutputPage, AWholeRunMakesOnePdfPerImage) {
    const QString a = MakeImage(QStringLiteral("a.png"));
    const QString holiday = MakeImage(QStringLiteral("holiday.beach.bmp"), "bmp");
    GoToSettings({a, holiday});
    ASSERT_FALSE(HasFatalFailure());

    struct {
        bool bLinkShown = true, bBackShown = true;
        QString next, title;
        QStringList results;
    } during;
    When(0, 2, kConverting, [&] {
        during.bLinkShown = page.GetFolderLink().isVisible() || page.GetLocationLabel().isVisible();
        during.bBackShown = Back()->isVisible();
        during.next = Next()->text();
        during.title = sheet.windowTitle();
        during.results = Column(2);
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());

    EXPECT_FALSE(during.bLinkShown);
    EXPECT_FALSE(during.bBackShown);
    EXPECT_EQ(during.next, kStop);
    EXPECT_EQ(during.title, QStringLiteral("Zephyra"));
    EXPECT_EQ(during.results, (QStringList{kConverting, kPending}));

    EXPECT_EQ(Column(0), (QStringList{a, holiday}));
    EXPECT_EQ(Column(1), (QStringList{"a.pdf", "holiday.pdf"}));
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
    EXPECT_EQ(Column(3), (QStringList{"", ""}));
    for (int nRow = 0; nRow < 2; ++nRow) {
        for (int nCol = 0; nCol < 4; ++nCol)
            EXPECT_EQ(list.item(nRow, nCol)->icon().isNull(), nCol >= 2) << nRow << "," << nCol;
    }
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});

    // The run folder: the output folder and the stamp, holding the PDFs alone.
    const QString folder = RunFolder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), out);
    EXPECT_TRUE(QFileInfo(folder).fileName().contains(QRegularExpression(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}\\.\\d\\d\\.\\d\\d\\.\\d\\d$"))));
    EXPECT_EQ(Entries(folder), (QStringList{"a.pdf", "holiday.pdf"}));
    EXPECT_TRUE(IsWholePdf(folder + QStringLiteral("/a.pdf"), 8));
    EXPECT_TRUE(IsWholePdf(folder + QStringLiteral("/holiday.pdf"), 8));
    if (kReadersRun) {
        EXPECT_EQ(ReaderPageCount(folder + QStringLiteral("/a.pdf")), 1);
    }

    // The end: Back again, Finish, and the link to the folder, which opens it.
    EXPECT_TRUE(Back()->isVisible());
    EXPECT_EQ(Next()->text(), kFinish);
    EXPECT_TRUE(Next()->isEnabled());
    CFolderLinkButton& link = page.GetFolderLink();
    ASSERT_TRUE(link.isVisible());
    EXPECT_TRUE(page.GetLocationLabel().isVisible());
    EXPECT_EQ(page.GetLocationLabel().text(), QStringLiteral("Saved File(s) Location :"));
    EXPECT_EQ(link.text(), folder);
    EXPECT_EQ(link.toolTip(), folder);
    UserInput::Click(&link);
    EXPECT_EQ(ui.Opened(), QStringList{folder + QLatin1Char('/')});
    EXPECT_EQ(sheet.currentPage(), &page);
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(OutputPage, AWholeRunIntoOneFile) {
    const QString a = MakeImage(QStringLiteral("a.png"));
    const QString b = MakeImage(QStringLiteral("b.jpg.png"));
    GoToSettings({a, b});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ChooseSingleFile()) << "a click on Make Single PDF File does not choose it";
    StartRun();
    ASSERT_TRUE(WaitForEnd());

    EXPECT_EQ(Column(1), (QStringList{"Zephyra.pdf", "Zephyra.pdf"}));
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
    EXPECT_FALSE(list.item(1, 1)->icon().isNull());
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});
    EXPECT_EQ(Entries(RunFolder()), QStringList{"Zephyra.pdf"});
    EXPECT_TRUE(IsWholePdf(RunFolder() + QStringLiteral("/Zephyra.pdf"), 11));
    if (kReadersRun) {
        EXPECT_EQ(ReaderPageCount(RunFolder() + QStringLiteral("/Zephyra.pdf")), 2);
    }
    EXPECT_TRUE(page.GetFolderLink().isVisible());
}

TEST_F(OutputPage, EveryImageFailingLeavesNoFolderAndNoLink) {
    const QString text = MakeFile(QStringLiteral("notes.png"), "not an image");
    const QString empty = MakeFile(QStringLiteral("empty.jpg"), "");
    GoToSettings({text, empty});
    ASSERT_FALSE(HasFatalFailure());
    StartRun();
    ASSERT_TRUE(WaitForEnd());

    EXPECT_EQ(Column(2), (QStringList{kFailed, kFailed}));
    for (const QString& error : Column(3))
        EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(NewMessages(), QStringList{kNoResult});
    EXPECT_EQ(Entries(out), QStringList{});
    EXPECT_FALSE(page.GetFolderLink().isVisible());
    EXPECT_FALSE(page.GetLocationLabel().isVisible());
    EXPECT_EQ(Next()->text(), kFinish);
    EXPECT_TRUE(Back()->isVisible());
}

// --- Following the run and reading the rows ----------------------------------

TEST_F(OutputPage, TheListKeepsTheConvertingRowInViewUntilTheUserMovesIt) {
    constexpr int kImages = 30;
    QStringList images;
    for (int i = 0; i < kImages; ++i)
        images << MakeImage(QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')));
    GoToSettings(images);
    ASSERT_FALSE(HasFatalFailure());
    QScrollBar* pBar = list.verticalScrollBar();
    // Wholly in view, from top to bottom.
    const auto inView = [&](int nRow) {
        const QRect r = list.visualRect(list.model()->index(nRow, 0));
        return nRow < list.rowCount() && r.top() >= 0 && r.bottom() < list.viewport()->height();
    };

    // The user moves the list while row kUserRow is in hand, each run another way.
    constexpr int kUserRow = 20;
    const struct {
        const char* how;
        std::function<void()> move;
    } ways[] = {
        {"wheel", [&] { UserInput::Wheel(list.viewport(), 1); }},
        // The scroll bar's upper arrow.
        {"scroll bar",
         [&] { UserInput::Click(pBar, QPoint(pBar->width() / 2, pBar->width() / 2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Rows that were not where they should be when they finished: until
        // the user's move, in view and scrolled no further than needed (the
        // row is the lowest in view, or the list is at its top); after it,
        // the list where the user left it.
        QList<int> misplaced;
        int nLeftAt = -1;
        bool bMoved = false;
        const QMetaObject::Connection watch = QObject::connect(
            &list, &QTableWidget::itemChanged, &list, [&](QTableWidgetItem* pItem) {
                if (pItem->column() != 2)
                    return;
                const int nRow = pItem->row();
                if (pItem->text() == kConverting && nRow == kUserRow) {
                    const int nBefore = pBar->value();
                    way.move();
                    nLeftAt = pBar->value();
                    bMoved = nLeftAt != nBefore;
                } else if (pItem->text() == kComplete) {
                    const bool bPlaced =
                        nLeftAt < 0 ? inView(nRow) && (pBar->value() == 0 || !inView(nRow + 1))
                                    : pBar->value() == nLeftAt;
                    if (!bPlaced)
                        misplaced << nRow;
                }
            });
        StartRun();
        ASSERT_TRUE(WaitForEnd());
        QObject::disconnect(watch);

        EXPECT_TRUE(bMoved);
        EXPECT_EQ(misplaced, QList<int>{});
        EXPECT_EQ(pBar->value(), nLeftAt);
        EXPECT_EQ(Column(2), QStringList(kImages, kComplete));
        EXPECT_EQ(list.selectionModel()->selectedRows().size(), 0);
        NewMessages();
        // The next run follows again.
        UserInput::Click(Back());
        ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
    }
}

TEST_F(OutputPage, ACellThatCutsItsTextShowsItWholeAsItsTooltip) {
    const QString a = MakeImage(QStringLiteral("a.png"));
    const QString notes = MakeFile(QStringLiteral("notes.png"), "not an image");
    GoToSettings({a, notes});
    ASSERT_FALSE(HasFatalFailure());
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    NewMessages();
    const QString error = list.GetItemText(1, 3);
    ASSERT_GT(list.fontMetrics().horizontalAdvance(error), list.columnWidth(3))
        << error.toStdString();

    // What the hover's tooltip request of a cell brings up.
    const auto tooltipOf = [&](int nRow, int nCol) {
        QToolTip::hideText();
        UserInput::WaitUntil([] { return !QToolTip::isVisible(); });
        // Within the part of the cell in view.
        const QPoint at = list.visualRect(list.model()->index(nRow, nCol))
                              .intersected(list.viewport()->rect())
                              .center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The columns as the page shows them: the error column just begins at
    // the list's right edge.
    ASSERT_TRUE(list.visualRect(list.model()->index(1, 3)).intersects(list.viewport()->rect()));
    EXPECT_EQ(tooltipOf(1, 3), error);
    EXPECT_EQ(tooltipOf(1, 2), QString());
    EXPECT_EQ(tooltipOf(0, 1), QString());

    // Scrolled fully right by the scroll bar's right arrow, the error column
    // is in view and its text still cut.
    QScrollBar* pBar = list.horizontalScrollBar();
    for (int i = 0; i < 8 && pBar->value() < pBar->maximum(); ++i)
        UserInput::Click(pBar, QPoint(pBar->width() - pBar->height() / 2, pBar->height() / 2));
    ASSERT_EQ(pBar->value(), pBar->maximum());
    const QRect cell = list.visualRect(list.model()->index(1, 3));
    ASSERT_TRUE(list.viewport()->rect().contains(cell));
    EXPECT_EQ(tooltipOf(1, 2), QString());
    EXPECT_EQ(tooltipOf(1, 3), error);

    // The user rests the mouse on the cell: the tooltip comes up by itself.
    QToolTip::hideText();
    UserInput::MoveMouse(list.viewport(), list.visualRect(list.model()->index(0, 2)).center());
    UserInput::MoveMouse(list.viewport(), cell.center());
    EXPECT_TRUE(
        UserInput::WaitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == error; }));
    QToolTip::hideText();
}

// --- Stop ---------------------------------------------------------------------

TEST_F(OutputPage, StopAndNoChangesNothing) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    bool bBusyAfter = false;
    When(0, 2, kConverting, [&] {
        UserInput::Click(Next()); // answered No
        bBusyAfter = page.IsBusy();
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(bBusyAfter);
    EXPECT_EQ(NewMessages(), (QStringList{kStopQuestion, kCompleted}));
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
}

TEST_F(OutputPage, StopAndYesFinishesTheImageInHandAndLeavesTheRest) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png")),
                  MakeImage(QStringLiteral("c.png")), MakeImage(QStringLiteral("d.png"))});
    ASSERT_FALSE(HasFatalFailure());
    struct {
        bool bBusy = true, bBackShown = true;
        QString next, nextAfterImage;
        QStringList messages;
    } stopping;
    When(1, 2, kConverting, [&] {
        ui.QueueAnswer(MsgAnswer::Yes);
        UserInput::Click(Next());
        stopping.bBusy = page.IsBusy();
        stopping.bBackShown = Back()->isVisible();
        stopping.next = Next()->text();
        // Not busy any more: the same button now asks the Exit question.
        UserInput::Click(Next()); // answered No
        stopping.messages = NewMessages();
    });
    When(1, 2, kComplete, [&] { stopping.nextAfterImage = Next()->text(); });
    StartRun();
    ASSERT_TRUE(WaitForEnd());

    EXPECT_FALSE(stopping.bBusy);
    EXPECT_FALSE(stopping.bBackShown);
    EXPECT_EQ(stopping.next, kStop);
    EXPECT_EQ(stopping.nextAfterImage, kStop);
    EXPECT_EQ(stopping.messages, (QStringList{kStopQuestion, kExitQuestion}));
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete, kPending, kPending}));
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});
    EXPECT_EQ(Entries(RunFolder()), (QStringList{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(IsWholePdf(RunFolder() + QStringLiteral("/b.pdf"), 8));
    EXPECT_TRUE(page.GetFolderLink().isVisible());
    EXPECT_EQ(Next()->text(), kFinish);
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(OutputPage, AStopBeforeTheFirstImageRemovesTheRunFolder) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    // The last row listed: the worker has not yet begun the first image.
    When(1, 2, kPending, [&] {
        ui.QueueAnswer(MsgAnswer::Yes);
        UserInput::Click(Next());
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Column(2), (QStringList{kPending, kPending}));
    EXPECT_EQ(NewMessages(), (QStringList{kStopQuestion, kNoResult}));
    EXPECT_EQ(Entries(out), QStringList{});
    EXPECT_FALSE(page.GetFolderLink().isVisible());
}

TEST_F(OutputPage, AStopBeforeTheFirstImageDeletesTheEmptySingleFile) {
    GoToSettings({MakeImage(QStringLiteral("a.png"))});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ChooseSingleFile()) << "a click on Make Single PDF File does not choose it";
    When(0, 2, kPending, [&] {
        ui.QueueAnswer(MsgAnswer::Yes);
        UserInput::Click(Next());
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Column(2), QStringList{kPending});
    EXPECT_EQ(NewMessages(), (QStringList{kStopQuestion, kNoResult}));
    EXPECT_EQ(Entries(out), QStringList{});
}

// --- Cancel and leaving -------------------------------------------------------

TEST_F(OutputPage, CancelDuringARunAsksToWaitAndTheRunGoesOn) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    QStringList asked;
    When(0, 2, kConverting, [&] {
        UserInput::Click(Cancel());
        // Esc is no way out of the wizard: it asks nothing.
        UserInput::Key(Qt::Key_Escape);
        asked = NewMessages();
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(asked, QStringList{kPleaseWait});
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});
}

TEST_F(OutputPage, FinishAndCancelAskBeforeTheProgramEnds) {
    GoToSettings({MakeImage(QStringLiteral("a.png"))});
    ASSERT_FALSE(HasFatalFailure());
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    NewMessages();

    // No to either keeps the page as it is.
    UserInput::Click(Next());
    UserInput::Click(Cancel());
    EXPECT_EQ(NewMessages(), (QStringList{kExitQuestion, kExitQuestion}));
    EXPECT_EQ(sheet.currentPage(), &page);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(Column(2), QStringList{kComplete});
    EXPECT_TRUE(page.GetFolderLink().isVisible());
    EXPECT_TRUE(exitCodes.empty());

    // Finish and Yes ends the program with exit code 1.
    ui.QueueAnswer(MsgAnswer::Yes);
    UserInput::Click(Next());
    EXPECT_EQ(NewMessages(), QStringList{kExitQuestion});
    EXPECT_EQ(exitCodes, std::vector<int>{1});

    // Cancel and Yes closes the wizard.
    ui.QueueAnswer(MsgAnswer::Yes);
    UserInput::Click(Cancel());
    EXPECT_EQ(NewMessages(), QStringList{kExitQuestion});
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// An exit confirmed while a stopped worker still finishes its image (by
// Finish, or by Cancel) takes effect once the worker has ended.
void OutputPage::ExitWhileStopping(bool bCancel) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    bool bEndedEarly = true;
    When(0, 2, kConverting, [&] {
        ui.QueueAnswer(MsgAnswer::Yes); // Stop
        UserInput::Click(Next());
        ui.QueueAnswer(MsgAnswer::Yes); // Exit
        UserInput::Click(bCancel ? Cancel() : Next());
        bEndedEarly = !exitCodes.empty() || !sheet.isVisible();
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(bEndedEarly);
    EXPECT_EQ(NewMessages(), (QStringList{kStopQuestion, kExitQuestion, kCompleted}));
    // The image in hand went whole into its file before the end.
    EXPECT_EQ(Entries(RunFolder()), QStringList{"a.pdf"});
    EXPECT_TRUE(IsWholePdf(RunFolder() + QStringLiteral("/a.pdf"), 8));
    if (bCancel) {
        // Closing resets the wizard, which empties the list on its way.
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    } else {
        EXPECT_EQ(Column(2), (QStringList{kComplete, kPending}));
        EXPECT_EQ(exitCodes, std::vector<int>{1});
        EXPECT_TRUE(sheet.isVisible());
    }
}

TEST_F(OutputPage, FinishConfirmedWhileTheStoppedWorkerFinishesWaitsForItsEnd) {
    ExitWhileStopping(false);
}

TEST_F(OutputPage, CancelConfirmedWhileTheStoppedWorkerFinishesWaitsForItsEnd) {
    ExitWhileStopping(true);
}

// --- Back and the next run ----------------------------------------------------

TEST_F(OutputPage, BackEmptiesTheListAndTheNextRunUsesANewFolder) {
    const QString a = MakeImage(QStringLiteral("a.png"));
    GoToSettings({a});
    ASSERT_FALSE(HasFatalFailure());
    page.m_tFixedRunTime = kSomeInstant;
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    const QString first = RunFolder();

    UserInput::Click(Back());
    ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
    EXPECT_EQ(list.rowCount(), 0);

    page.m_tFixedRunTime = kSomeInstant + 1;
    StartRun();
    EXPECT_EQ(Next()->text(), kStop);
    EXPECT_FALSE(page.GetFolderLink().isVisible());
    ASSERT_TRUE(WaitForEnd());
    const QString second = RunFolder();
    EXPECT_NE(second, first);
    EXPECT_EQ(Column(0), QStringList{a});
    EXPECT_EQ(Column(2), QStringList{kComplete});
    EXPECT_EQ(Entries(first), QStringList{"a.pdf"});
    EXPECT_EQ(Entries(second), QStringList{"a.pdf"});
    EXPECT_EQ(page.GetFolderLink().text(), second);
    EXPECT_EQ(NewMessages(), (QStringList{kCompleted, kCompleted}));
}

TEST_F(OutputPage, TheNextRunReadsTheSettingsAgain) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    page.m_tFixedRunTime = kSomeInstant;
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    UserInput::Click(Back());
    ASSERT_TRUE(ChooseSingleFile()) << "a click on Make Single PDF File does not choose it";
    page.m_tFixedRunTime = kSomeInstant + 1;
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Column(1), (QStringList{"Zephyra.pdf", "Zephyra.pdf"}));
    EXPECT_EQ(Entries(RunFolder()), QStringList{"Zephyra.pdf"});
}

TEST_F(OutputPage, TwoRunsInOneSecondShareTheFolderAndKeepNamesUnique) {
    GoToSettings({MakeImage(QStringLiteral("a.png"))});
    ASSERT_FALSE(HasFatalFailure());
    page.m_tFixedRunTime = kSomeInstant;
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    const QString first = RunFolder();
    UserInput::Click(Back());
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(RunFolder(), first);
    EXPECT_EQ(Column(1), QStringList{"a(1).pdf"});
    EXPECT_EQ(Column(2), QStringList{kComplete});
    EXPECT_EQ(Entries(first), (QStringList{"a(1).pdf", "a.pdf"}));
}

TEST_F(OutputPage, ANewRunBeginsOnlyAfterTheLastWorkerHasEnded) {
    GatedInteraction gate(ui, kCompleted.mid(2));
    const QString a = MakeImage(QStringLiteral("a.png"));
    GoToSettings({a});
    ASSERT_FALSE(HasFatalFailure());
    page.m_tFixedRunTime = kSomeInstant;
    StartRun();
    // The worker has shown Back and Finish and waits in its end message.
    ASSERT_TRUE(UserInput::WaitUntil([&] { return gate.Reached(); }));
    const QString first = out + QLatin1Char('/') + FormatPdfDate(kSomeInstant, true);
    ASSERT_TRUE(Back()->isVisible());
    UserInput::Click(Back());
    ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
    page.m_tFixedRunTime = kSomeInstant + 1;
    StartRun();

    // Waiting for the last worker: running already, but nothing begun.
    EXPECT_EQ(Next()->text(), kStop);
    EXPECT_FALSE(Back()->isVisible());
    EXPECT_TRUE(page.IsBusy());
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(Entries(out), QStringList{QFileInfo(first).fileName()});

    gate.Release();
    ASSERT_TRUE(UserInput::WaitUntil([&] { return list.rowCount() == 1; }));
    ASSERT_TRUE(WaitForEnd());
    const QString second = RunFolder();
    EXPECT_NE(second, first);
    EXPECT_EQ(Column(2), QStringList{kComplete});
    EXPECT_EQ(Entries(first), QStringList{"a.pdf"});
    EXPECT_EQ(Entries(second), QStringList{"a.pdf"});
    // The new run's link, not the last run's.
    EXPECT_EQ(page.GetFolderLink().text(), second);
    EXPECT_EQ(page.GetFolderLink().GetURL(), second + QLatin1Char('/'));
}

// --- The run folder and the names in it ---------------------------------------

// The output folder lies on a file system that reports another owner
// ("nobody") for everything in it, the run folder that the page makes there
// included: the run folder is the run's own all the same. A second run in
// the same second takes the folder again (this program made it); a run
// without result cleans up there as anywhere.
TEST_F(OutputPage, ARunFolderOnAFileSystemThatReportsAnotherOwnerIsTheRunsOwn) {
    OtherOwnerMount mount;
    if (!mount.IsMounted())
        GTEST_SKIP() << mount.WhyNot().toStdString();
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))},
                 mount.Path());
    ASSERT_FALSE(HasFatalFailure());
    page.m_tFixedRunTime = kSomeInstant;
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    const QString folder = RunFolder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), mount.Path());
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
    EXPECT_EQ(Column(3), (QStringList{"", ""}));
    EXPECT_EQ(Entries(folder), (QStringList{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(IsWholePdf(folder + QStringLiteral("/b.pdf"), 8));

    UserInput::Click(Back());
    ASSERT_TRUE(ChooseSingleFile()) << "a click on Make Single PDF File does not choose it";
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(RunFolder(), folder);
    EXPECT_EQ(Column(2), (QStringList{kComplete, kComplete}));
    EXPECT_EQ(Entries(folder), (QStringList{"Zephyra.pdf", "a.pdf", "b.pdf"}));
    EXPECT_TRUE(IsWholePdf(folder + QStringLiteral("/Zephyra.pdf"), 11));

    // Stopped before its first image: the empty file and its folder go.
    UserInput::Click(Back());
    page.m_tFixedRunTime = kSomeInstant + 1;
    When(1, 2, kPending, [&] {
        ui.QueueAnswer(MsgAnswer::Yes);
        UserInput::Click(Next());
    });
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(NewMessages(), (QStringList{kCompleted, kCompleted, kStopQuestion, kNoResult}));
    EXPECT_EQ(Entries(mount.Path()), QStringList{QFileInfo(folder).fileName()});
}

// What lies at the run folder's name before the run begins and is not the
// program's: a link to a folder elsewhere, or a folder of another user's.
// The run writes nothing into it and removes nothing from it.
TEST_F(OutputPage, WhatLiesAtTheRunFolderNameBeforeTheRunIsNeverWrittenInto) {
    GoToSettings({MakeImage(QStringLiteral("a.png"))});
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray kPrecious = "someone else's bytes\n";
    for (const bool bLink : {true, false}) {
        SCOPED_TRACE(bLink ? "a link" : "another user's folder");
        const std::time_t tRun = kSomeInstant + (bLink ? 0 : 1);
        const QString atName = out + QLatin1Char('/') + FormatPdfDate(tRun, true);
        TempFolder elsewhere;
        elsewhere.Write(QStringLiteral("a.pdf"), kPrecious);
        QString watched = elsewhere.Path();
        if (bLink) {
            ASSERT_TRUE(QFile::link(elsewhere.Path(), atName));
        } else {
            ASSERT_TRUE(QDir().mkpath(atName));
            ASSERT_TRUE(QFile::copy(elsewhere.File(QStringLiteral("a.pdf")),
                                    atName + QStringLiteral("/a.pdf")));
            if (::chown(QFile::encodeName(atName).constData(), 65534, 65534) != 0)
                GTEST_SKIP() << "needs the right to give a folder to another user";
            watched = atName;
        }
        page.m_tFixedRunTime = tRun;
        StartRun();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(Column(2), QStringList{kFailed});
        EXPECT_EQ(NewMessages(), QStringList{kNoResult});
        EXPECT_EQ(QFileInfo(atName).isSymLink(), bLink);
        EXPECT_EQ(Entries(watched), QStringList{"a.pdf"});
        EXPECT_EQ(ReadAll(watched + QStringLiteral("/a.pdf")), kPrecious);
        UserInput::Click(Back());
    }
}

// An image named with a byte that is no part of UTF-8 (Latin-1 "é"), added
// with Add Folder: it converts, and its PDF carries the same bytes.
TEST_F(OutputPage, AnImageWhoseNameIsNoUtf8IsAddedByFolderAndConverted) {
    const QString plain = MakeImage(QStringLiteral("plain.png"));
    const QByteArray latin1 = QFile::encodeName(in) + "/lat\xe9in.png";
    ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), latin1.constData()), 0);
    CDlgAddFiles& first = sheet.GetAddFilesPage();
    ui.QueueFolder(in);
    UserInput::Click(Control<QAbstractButton>(&first, "m_btnAddFolder"));
    ui.QueueFolder(out);
    UserInput::Click(Control<QAbstractButton>(&first, "m_btnBrowse"));
    UserInput::Click(Next());
    ASSERT_EQ(sheet.currentPage(), &sheet.GetOutputSettingsPage());
    StartRun();
    ASSERT_TRUE(WaitForEnd());

    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(NativeName(Column(0)[0]), latin1);
    EXPECT_EQ(NativeName(Column(1)[0]), QByteArray("lat\xe9in.pdf"));
    EXPECT_EQ(Column(2), QStringList{kComplete});
    EXPECT_EQ(Column(3), QStringList{""});
    const QByteArray pdf = QFile::encodeName(RunFolder()) + "/lat\xe9in.pdf";
    EXPECT_EQ(::access(pdf.constData(), F_OK), 0) << "no file " << pdf.toStdString();
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});
}

// --- A real question ----------------------------------------------------------

namespace {

// Real message boxes for the questions the user is asked on the interface
// thread; the worker's messages and the choosers go on to the interaction it
// wraps.
class RealQuestions final : public IInteraction {
public:
    explicit RealQuestions(IInteraction& inner) : m_inner(inner) { SetInteraction(this); }
    ~RealQuestions() override { SetInteraction(&m_inner); }

    MsgAnswer ShowMessage(const QString& strText, MsgKind kind) override {
        if (QThread::currentThread() == qApp->thread())
            return m_real.ShowMessage(strText, kind);
        return m_inner.ShowMessage(strText, kind);
    }
    QStringList GetOpenFileNames(const QString& strCaption, const QString& strDir,
                                 const QList<FileFilter>& filters) override {
        return m_inner.GetOpenFileNames(strCaption, strDir, filters);
    }
    QString BrowseForFolder(const QString& strCaption, const QString& strStartDir) override {
        return m_inner.BrowseForFolder(strCaption, strStartDir);
    }
    bool OpenWithDesktop(const QString& strTarget) override {
        return m_inner.OpenWithDesktop(strTarget);
    }

private:
    IInteraction& m_inner;
    QtInteraction m_real;
};

} // namespace

TEST_F(OutputPage, TheWorkerIsServedWhileAQuestionIsOpen) {
    // The worker waits in its end message until the question is open; what
    // it does after that only happens if the question's loop serves it.
    GatedInteraction gate(ui, kCompleted.mid(2));
    RealQuestions questions(gate);
    GoToSettings({MakeImage(QStringLiteral("a.png"))});
    ASSERT_FALSE(HasFatalFailure());
    StartRun();
    ASSERT_TRUE(UserInput::WaitUntil([&] { return gate.Reached(); }));
    ASSERT_EQ(Next()->text(), kFinish);

    struct {
        QString question;
        bool bLinkBefore = true, bLinkAfter = false, bEnded = false;
    } whileAsked;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &sheet, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        poll.stop();
        whileAsked.question = pBox->text();
        whileAsked.bLinkBefore = page.GetFolderLink().isVisible();
        gate.Release();
        whileAsked.bEnded = UserInput::WaitUntil([&] { return !page.IsWorkerRunning(); });
        whileAsked.bLinkAfter = page.GetFolderLink().isVisible();
        UserInput::Click(pBox->button(QMessageBox::No));
    });
    poll.start();
    UserInput::Click(Next());
    poll.stop();

    EXPECT_EQ(whileAsked.question, kExitQuestion.mid(2));
    EXPECT_FALSE(whileAsked.bLinkBefore);
    EXPECT_TRUE(whileAsked.bEnded);
    EXPECT_TRUE(whileAsked.bLinkAfter);
    // No keeps the page.
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(sheet.currentPage(), &page);
    EXPECT_EQ(NewMessages(), QStringList{kCompleted});
}

// --- The exit code ------------------------------------------------------------

namespace {

// In a process of its own: the wizard under the application's event loop,
// one run, Finish and Yes. Ends the process with what the loop returned.
[[noreturn]] void RunToFinishAndExit(const QString& image, const QString& out) {
    int nCode = -1;
    {
        ScriptedInteraction ui;
        CConverterSheet sheet;
        QTimer::singleShot(0, &sheet, [&] {
            const auto fail = [] { QCoreApplication::exit(3); };
            if (!UserInput::ShowActive(&sheet))
                return fail();
            CDlgAddFiles& first = sheet.GetAddFilesPage();
            ui.QueueOpenFiles({image});
            UserInput::Click(Control<QAbstractButton>(&first, "m_btnAddImages"));
            ui.QueueFolder(out);
            UserInput::Click(Control<QAbstractButton>(&first, "m_btnBrowse"));
            UserInput::Click(sheet.button(QWizard::NextButton));
            UserInput::Click(sheet.button(QWizard::NextButton));
            CDlgOutputPage& page = sheet.GetOutputPage();
            if (sheet.currentPage() != &page ||
                !UserInput::WaitUntil([&] { return !page.IsWorkerRunning(); }))
                return fail();
            ui.QueueAnswer(MsgAnswer::Yes);
            UserInput::Click(sheet.button(QWizard::NextButton));
        });
        nCode = QApplication::exec();
    }
    std::exit(nCode);
}

} // namespace

TEST(OutputPageExit, FinishAndYesEndsTheProcessWithExitCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again up to the statement: it finds the
    // folders the parent made in the environment.
    const char* kEnv = "ZEPHYRA_EXIT_TEST_DIR";
    std::optional<TempFolder> tmp;
    QString base = qEnvironmentVariable(kEnv);
    if (base.isEmpty()) {
        tmp.emplace();
        base = tmp->Path();
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/out")));
        tmp->Write(QStringLiteral("a.png"), samples::Encode(samples::Quadrants(40, 30), "png"));
        qputenv(kEnv, QFile::encodeName(base));
    }
    const QString out = base + QStringLiteral("/out");
    EXPECT_EXIT(RunToFinishAndExit(base + QStringLiteral("/a.png"), out),
                ::testing::ExitedWithCode(1), "");
    qunsetenv(kEnv);

    // Every file of the run was closed whole before the process ended.
    const QStringList folders = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QString pdf = out + QLatin1Char('/') + folders[0] + QStringLiteral("/a.pdf");
    EXPECT_TRUE(ParsePdf(ReadAll(pdf), 8).ok);
}

TEST_F(OutputPage, TabAndShiftTabLeaveTheResultList) {
    GoToSettings({MakeImage(QStringLiteral("a.png")), MakeImage(QStringLiteral("b.png"))});
    ASSERT_FALSE(HasFatalFailure());
    StartRun();
    ASSERT_TRUE(WaitForEnd());
    NewMessages();
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
        UserInput::ClickCell(&list, 0, 2);
        ASSERT_EQ(UserInput::FocusWidget(), &list);
        UserInput::Key(Qt::Key_Tab, modifiers);
        EXPECT_NE(UserInput::FocusWidget(), &list) << "Shift: " << (modifiers != Qt::NoModifier);
        EXPECT_EQ(list.currentRow(), 0);
    }
}
