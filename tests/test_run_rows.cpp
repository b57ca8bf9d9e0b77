/*
 * Exercises the conversion rows and the whole conversion worker on an in-memory result list, using
 * the run as zephyra-convert builds it. Each test builds a RowsRun from command-line options and
 * image paths, then drives either RunConversionRows or RunConversionWorker. It checks the row
 * texts and icons, the files left in the output folder, the order of window steps against the busy
 * flag and the messages shown, and how errors thrown from inside a writer are turned into failed
 * rows. Further tests carry calls to the interface thread, and check run folders whose owner or
 * kind differs from what the run made.
 */
#include "ConvertCommand.h"
#include "convert/ConversionRun.h"
#include "convert/InterfaceCalls.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "pdf/RunFiles.h"
#include "readers/QtPrint.h"
#include "support/HookedResultList.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "wizard/ConversionSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Creates the output folder first, then parses "--out" followed by the options and the files. An
// empty returned string means the command parsed; the command is returned even when the
// expectation fails.
ConvertCommand Parse(const QString& out, const QStringList& options, const QStringList& files) {
    QDir().mkpath(out);
    ConvertCommand cmd;
    EXPECT_EQ(ParseConvertCommand(QStringList{"--out", out} + options + files, &cmd), QString());
    return cmd;
}

// A run set up as zephyra-convert sets it up, on an in-memory list.
struct RowsRun {
    // Declaration order is load-bearing. tmp must exist before out is taken from it. list must
    // exist before headless is built on it. run binds to headless.run, so it stays valid only as
    // long as this RowsRun lives.
    TempFolder tmp;
    QString out = tmp.File(QStringLiteral("out"));
    CMemoryResultList list;
    HeadlessRun headless;
    CConversionRun& run = headless.run;

    // Parse runs inside headless's initializer; out is already set there because it is declared
    // earlier.
    RowsRun(const QStringList& options, const QStringList& files)
        : headless(Parse(out, options, files), list) {}
    // Gathers one column's text from every row, in row order; nCol indexes each row's text array.
    QStringList Column(int nCol) const {
        QStringList texts;
        for (const auto& row : list.Rows())
            texts << row.text[static_cast<std::size_t>(nCol)];
        return texts;
    }
    // Lists plain files only, hidden ones included so that ".pdf" shows up, sorted by name;
    // subfolders are left out.
    QStringList OutFiles() const {
        return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

// The base name stops at the first dot. A name with no dot, or one starting with a dot, gives an
// empty base name.
TEST(RunRows, BaseNameIsTheNameUpToItsFirstDot) {
    EXPECT_EQ(ImageBaseName(QStringLiteral("holiday.beach.jpg")), QStringLiteral("holiday"));
    EXPECT_EQ(ImageBaseName(QStringLiteral("a.png")), QStringLiteral("a"));
    EXPECT_EQ(ImageBaseName(QStringLiteral("README")), QString());
    EXPECT_EQ(ImageBaseName(QStringLiteral(".hidden.png")), QString());
}

TEST(RunRows, EachImageGetsItsRowItsPdfNameAndItsResult) {
    // Created before the run so that the fixture can write the images.
    TempFolder images;
    // The format is passed explicitly because names such as "README" carry no suffix to infer it
    // from; mkpath makes "sub" for the nested image.
    const auto write = [&](const QString& name) {
        const QString path = images.File(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(30, 40, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    };
    const QString holiday = write(QStringLiteral("holiday.beach.png"));
    const QString readme = write(QStringLiteral("README"));
    const QString a = write(QStringLiteral("a.png"));
    const QString a2 = write(QStringLiteral("sub/a.jpg.png"));
    // In the root folder, whose name already ends with the separator.
    const QString missing = QStringLiteral("/zephyra-missing.png");

    // The rows follow the given order. "README" has an empty base name and becomes ".pdf".
    // "sub/a.jpg.png" has base "a", which is already taken, so it becomes "a(1).pdf".
    RowsRun r({}, {holiday, readme, a, a2, missing});
    // The icon chooser gives 7 for names ending in ".pdf" and 3 otherwise. So column 0 (the image
    // path) gets 3, column 1 (the PDF name) gets 7, and column 2 stays without an icon.
    RunConversionRows(r.run,
                      [](const QString& s) { return s.endsWith(QLatin1String(".pdf")) ? 7 : 3; });

    EXPECT_EQ(r.Column(0), (QStringList{holiday, readme, a, a2, missing}));
    EXPECT_EQ(r.Column(1),
              (QStringList{"holiday.pdf", ".pdf", "a.pdf", "a(1).pdf", "zephyra-missing.pdf"}));
    EXPECT_EQ(r.Column(2),
              (QStringList{"Complete", "Complete", "Complete", "Complete", "Unable to Convert"}));
    // Only the failed row for the missing file is checked for a reason text in column 3.
    EXPECT_FALSE(r.Column(3).last().isEmpty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.list.GetItemIcon(i, 0), 3);
        EXPECT_EQ(r.list.GetItemIcon(i, 1), 7);
        EXPECT_EQ(r.list.GetItemIcon(i, 2), IResultList::kNoIcon);
    }
    EXPECT_TRUE(r.run.m_bAnyConverted.load());
    // The missing image leaves no file. Name order puts ".pdf" first, and '(' sorts before '.', so
    // "a(1).pdf" comes before "a.pdf".
    EXPECT_EQ(r.OutFiles(), (QStringList{".pdf", "a(1).pdf", "a.pdf", "holiday.pdf"}));
}

// With --single and --default every row names the one combined file, and the folder holds that
// single file.
TEST(RunRows, OneFileForAllNamesEveryRowAfterIt) {
    TempFolder images;
    QImage img(30, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString one = images.File(QStringLiteral("one.png"));
    const QString two = images.File(QStringLiteral("two.png"));
    ASSERT_TRUE(img.save(one) && img.save(two));

    RowsRun r({"--single", "--default"}, {one, two});
    // Called without an icon chooser, so the PDF column's icon is checked to be unset.
    RunConversionRows(r.run);
    EXPECT_EQ(r.Column(1), (QStringList{"Zephyra.pdf", "Zephyra.pdf"}));
    EXPECT_EQ(r.Column(2), (QStringList{"Complete", "Complete"}));
    EXPECT_EQ(r.list.GetItemIcon(0, 1), IResultList::kNoIcon);
    EXPECT_TRUE(r.run.m_bAnyConverted.load());
    EXPECT_EQ(r.OutFiles(), QStringList{"Zephyra.pdf"});
}

TEST(RunRows, AStopBeforeTheFirstImageLeavesEveryRowPending) {
    TempFolder images;
    QImage img(30, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString one = images.File(QStringLiteral("one.png"));
    ASSERT_TRUE(img.save(one));
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        RowsRun r(single ? QStringList{"--single"} : QStringList{}, {one, one});
        // The stop request is set before the rows run, so no image is attempted in either mode.
        r.run.m_bStopRequested.store(true);
        RunConversionRows(r.run);
        EXPECT_EQ(r.Column(2), (QStringList{"Pending", "Pending"}));
        EXPECT_FALSE(r.run.m_bAnyConverted.load());
        if (single) {
            // The combined writer is still called: it writes a file without pages.
            EXPECT_EQ(r.OutFiles(), QStringList{"Zephyra.pdf"});
            EXPECT_TRUE(ReadAll(r.out + QStringLiteral("/Zephyra.pdf")).contains("/Count 0\r\n"));
        } else {
            EXPECT_EQ(r.OutFiles(), QStringList{});
        }
    }
}

// The command is parsed with a placeholder image, then the run's image and folder lists are
// emptied, so the rows start from nothing.
TEST(RunRows, AnEmptyImageListMakesNoRows) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        RowsRun r(single ? QStringList{"--single"} : QStringList{}, {"unused.png"});
        r.headless.fileNames.clear();
        r.headless.folders.clear();
        RunConversionRows(r.run);
        EXPECT_EQ(r.list.GetItemCount(), 0);
        EXPECT_FALSE(r.run.m_bAnyConverted.load());
        // Even with no rows, the one-file mode still produces Zephyra.pdf.
        EXPECT_EQ(r.OutFiles(), single ? QStringList{"Zephyra.pdf"} : QStringList{});
    }
}

// --- The whole worker: the end of a run ------------------------------------------

namespace {

// Same as the lambda in the first test: writes a 30×40 solid PNG, creating parent folders.
QString WriteImage(const TempFolder& folder, const QString& name) {
    const QString path = folder.File(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(30, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Records what the worker does to its window, with the state of the run and
// how many messages had been shown at each step.
class RecordingWindow final : public IRunWindow {
public:
    // Holds references only, so the run and the interaction must outlive the window.
    RecordingWindow(const CConversionRun& run, const ScriptedInteraction& ui)
        : m_run(run), m_ui(ui) {}
    // One entry per window call, in call order, each tagged with the busy flag and the message
    // count at that moment.
    QStringList steps;

    void Repaint() override { steps << Step(QStringLiteral("repaint")); }
    void ShowBackButton() override { steps << Step(QStringLiteral("back")); }
    void SetFinishText() override { steps << Step(QStringLiteral("finish")); }
    void ShowFolderLink(const QString& strFolder) override {
        steps << Step(QStringLiteral("link ") + strFolder);
    }

private:
    // The bool busy flag is formatted as 1 or 0, and shown is the number of messages displayed so
    // far.
    QString Step(const QString& what) const {
        return what +
               QStringLiteral(" busy=%1 shown=%2").arg(m_run.IsBusy()).arg(m_ui.Messages().size());
    }
    const CConversionRun& m_run;
    const ScriptedInteraction& m_ui;
};

// Also checks that every message shown is informational.
QStringList MessageTexts(const ScriptedInteraction& ui) {
    QStringList texts;
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.kind, MsgKind::Information);
        texts << m.text;
    }
    return texts;
}

} // namespace

TEST(RunWorker, EndMessagesKeepTheirBlanks) {
    // The trailing blanks are part of the texts: 21 after the completed message and 7 after the
    // other.
    EXPECT_EQ(kRunCompleted, QStringLiteral(" Process completed") + QString(21, u' '));
    EXPECT_EQ(kRunWithoutResult,
              QStringLiteral("Either Process aborted or No Images could be converted") +
                  QString(7, u' '));
}

TEST(RunWorker, ARunThatConvertedShowsItsFolderAfterTheButtonsAndTheMessage) {
    TempFolder images;
    const QString one = WriteImage(images, QStringLiteral("one.png"));
    ScriptedInteraction ui;
    RowsRun r({}, {one});
    // The run is marked busy, so the first repaint is recorded with busy=1.
    r.run.SetBusy(true);
    RecordingWindow window(r.run, ui);
    // The run is single-image and file-per-image; the worker returns 1 here.
    EXPECT_EQ(RunConversionWorker(r.run, window, {}), 1u);

    // The link is shown with a trailing separator after the output folder.
    const QString folder = r.out + QLatin1Char('/');
    // Busy is cleared before the back button and the finish text, the completed message comes
    // next, and only then is the folder link shown.
    EXPECT_EQ(window.steps,
              (QStringList{"repaint busy=1 shown=0", "back busy=0 shown=0", "finish busy=0 shown=0",
                           "link " + folder + " busy=0 shown=1"}));
    EXPECT_EQ(MessageTexts(ui), QStringList{kRunCompleted});
    EXPECT_EQ(r.OutFiles(), QStringList{"one.pdf"});
}

TEST(RunWorker, ARunWithoutResultRemovesWhatItLeft) {
    TempFolder images;
    const QString one = WriteImage(images, QStringLiteral("one.png"));
    const QString broken = images.Write(QStringLiteral("broken.png"), "no image");
    const struct {
        const char* name;
        QStringList options;
        QStringList files;
        bool bStop;
        QString keep; // a file of someone else's in the run folder
    } cases[] = {
        // The combined writer leaves a file without pages; it goes, and the folder.
        {"stopped, one file", {"--single"}, {one}, true, {}},
        {"stopped, file per image", {}, {one}, true, {}},
        {"every image failing", {}, {broken, broken}, false, {}},
        {"no images at all, one file", {"--single"}, {}, false, {}},
        // A folder that still holds something stays, with what it holds.
        {"a folder that is not empty", {"--single"}, {broken}, false, "keep.txt"},
    };
    // Each case gets a fresh interaction, run and window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        // An empty file list falls back to a placeholder for parsing, then the lists are cleared
        // below.
        RowsRun r(c.options, c.files.isEmpty() ? QStringList{"unused.png"} : c.files);
        if (c.files.isEmpty()) {
            r.headless.fileNames.clear();
            r.headless.folders.clear();
        }
        // The kept file is created empty inside the run folder before the run starts.
        if (!c.keep.isEmpty()) {
            QFile keep(r.out + QLatin1Char('/') + c.keep);
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        }
        r.run.m_bStopRequested.store(c.bStop);
        // A stopped run starts not busy, so its repaint shows busy=0; the others show busy=1.
        r.run.SetBusy(!c.bStop);
        RecordingWindow window(r.run, ui);
        RunConversionWorker(r.run, window, {});

        // The steps are as in a converted run but with no folder link; %1 is replaced with the
        // expected busy flag of the first repaint.
        EXPECT_EQ(window.steps, (QStringList{"repaint busy=%1 shown=0", "back busy=0 shown=0",
                                             "finish busy=0 shown=0"})
                                    .replaceInStrings("%1", c.bStop ? "0" : "1"));
        EXPECT_EQ(MessageTexts(ui), QStringList{kRunWithoutResult});
        // After a run without result, the save folder carries no trailing separator.
        EXPECT_FALSE(r.run.m_strSaveFolder.endsWith(QLatin1Char('/')));
        if (c.keep.isEmpty()) {
            // With nothing of anyone else's inside, the run folder itself is removed.
            EXPECT_FALSE(QFileInfo::exists(r.out));
        } else {
            EXPECT_EQ(r.OutFiles(), QStringList{c.keep});
        }
    }
}

// --- Errors that escape a writer -------------------------------------------------

namespace {

// A result list that raises an error once, right after it carried out one
// given change: to the worker it looks as if the writer that made the
// change had let the error out.
HookedResultList ThrowingList(IResultList& inner, int nRow, int nCol, const QString& strText,
                              std::function<void()> raise) {
    // The hook runs after the inner list has applied the change. The flag sits in a shared_ptr, so
    // every copy of the lambda shares one one-shot flag: the error is raised only the first time
    // row, column and text all match.
    return HookedResultList(
        inner, HookedResultList::When::After,
        [=, bRaised = std::make_shared<bool>(false)](int r, int c, const QString& t) {
            if (!*bRaised && r == nRow && c == nCol && t == strText) {
                *bRaised = true;
                raise();
            }
        });
}

} // namespace

TEST(RunWorker, AnErrorEscapingTheWriterFailsItsImageAndTheRunGoesOn) {
    TempFolder images;
    // a.png and sub/a.png share the base "a", so the second row is renamed to "a(1).pdf"; that
    // rename is the change that triggers the throw.
    const QString a = WriteImage(images, QStringLiteral("a.png"));
    const QString a2 = WriteImage(images, QStringLiteral("sub/a.png"));
    const QString c = WriteImage(images, QStringLiteral("c.png"));
    const struct {
        const char* name;
        std::function<void()> raise;
        QString text;
    } errors[] = {
        {"an exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"memory exhausted", [] { throw std::bad_alloc(); },
         "There is not enough memory to convert the image"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.name);
        ScriptedInteraction ui;
        // Rows 0, 1 and 2 are a, a2 and c.
        RowsRun r({}, {a, a2, c});
        // The second a.pdf is renamed inside the writer, outside what it guards.
        HookedResultList throwing =
            ThrowingList(r.list, 1, kColPdf, QStringLiteral("a(1).pdf"), e.raise);
        // The worker writes through the hooked list, which forwards to r.list, so the column
        // checks read r.list.
        r.run.m_pListResult = &throwing;
        RecordingWindow window(r.run, ui);
        RunConversionWorker(r.run, window, {});

        // Only row 1 fails; its reason text is the exception's message, or a fixed message for
        // bad_alloc. The run still ends as completed.
        EXPECT_EQ(r.Column(2), (QStringList{"Complete", "Unable to Convert", "Complete"}));
        EXPECT_EQ(r.Column(3), (QStringList{"", e.text, ""}));
        EXPECT_EQ(MessageTexts(ui), QStringList{kRunCompleted});
        EXPECT_TRUE(r.OutFiles().contains(QStringLiteral("c.pdf")));
        // The failed image's temporary JPEG does not stay behind.
        EXPECT_TRUE(r.OutFiles().filter(QStringLiteral(".jpeg")).isEmpty())
            << r.OutFiles().join(' ').toStdString();
    }
}

TEST(RunWorker, AnErrorEscapingTheCombinedWriterFailsEveryRowItClaimed) {
    TempFolder images;
    const QString a = WriteImage(images, QStringLiteral("a.png"));
    const QString b = WriteImage(images, QStringLiteral("b.png"));
    const QString c = WriteImage(images, QStringLiteral("c.png"));
    ScriptedInteraction ui;
    RowsRun r({"--single"}, {a, b, c});
    // The throw fires once row 1 is marked as being converted, while the combined file is still
    // open.
    HookedResultList throwing =
        ThrowingList(r.list, 1, kColResult, QStringLiteral("Currently converting"),
                     [] { throw std::runtime_error("disk on fire"); });
    r.run.m_pListResult = &throwing;
    RecordingWindow window(r.run, ui);
    RunConversionWorker(r.run, window, {});

    // The file was left unfinished: no row may claim a page of it.
    EXPECT_EQ(r.Column(2), (QStringList{"Unable to Convert", "Unable to Convert", "Pending"}));
    EXPECT_EQ(r.Column(3), (QStringList{"disk on fire", "disk on fire", ""}));
    EXPECT_FALSE(r.run.m_bAnyConverted.load());
    EXPECT_EQ(MessageTexts(ui), QStringList{kRunWithoutResult});
    // Nothing was converted, so the output folder is removed.
    EXPECT_FALSE(QFileInfo::exists(r.out));
}

// --- Calls carried to the interface thread ---------------------------------------

TEST(InterfaceCalls, RunOnTheInterfaceThreadAndBringBackResultsAndErrors) {
    // Get carries a value back from the interface thread; Call carries back an exception, which is
    // rethrown in the calling thread.
    CInterfaceCalls calls;
    QThread* pRanOn = nullptr;
    QString result;
    QString error;
    std::atomic<bool> bDone{false};
    // The worker thread blocks on each call until the main thread's event loop serves it.
    std::thread worker([&] {
        result = calls.Get([&] {
            pRanOn = QThread::currentThread();
            return QStringLiteral("from the interface thread");
        });
        try {
            calls.Call([] { throw std::runtime_error("raised there"); });
        } catch (const std::runtime_error& e) {
            error = QString::fromLatin1(e.what());
        }
        bDone.store(true);
    });
    // The interface thread serves the calls while the worker waits for them.
    const QDeadlineTimer guard(60000);
    // Events are pumped in slices of at most 10 ms until the worker finishes or the 60-second
    // guard runs out.
    while (!bDone.load() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // The lambda passed to Get ran on the main thread, not on the worker.
    EXPECT_EQ(pRanOn, QThread::currentThread());
    EXPECT_EQ(result, QStringLiteral("from the interface thread"));
    EXPECT_EQ(error, QStringLiteral("raised there"));
}

namespace {

// Gives the folder to the user "nobody"; false when this user may not.
bool GiveToAnotherUser(const QString& folder) {
    // Changing the owner needs privileges; without them this returns false and the caller skips
    // the case.
    return ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
}

QStringList AllEntries(const QString& folder) {
    // Includes hidden and system entries, such as links and pipes, but not "." and "..".
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// A run folder that this program made is its own, whatever owner the file
// system reports for it afterwards: the rows convert, and a run without
// result still cleans up after itself.
TEST(RunWorker, ARunFolderThisProgramMadeIsItsOwnWhateverItsOwner) {
    TempFolder images;
    const QString one = WriteImage(images, QStringLiteral("one.png"));
    const QString broken = images.Write(QStringLiteral("broken.png"), "no image");
    const struct {
        const char* name;
        bool bSingle;
        QString image;
        QStringList after; // the run folder's files; none: the folder is gone
    } cases[] = {
        {"file per image", false, one, {"one.pdf"}},
        {"one file", true, one, {"Zephyra.pdf"}},
        {"one file without result", true, broken, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        RowsRun r(c.bSingle ? QStringList{"--single"} : QStringList{}, {c.image});
        // As the conversion page makes it, inside the output folder.
        r.run.m_strSaveFolder = r.out + QStringLiteral("/run");
        r.run.m_saveFolderId = MakeRunFolder(r.run.m_strSaveFolder);
        ASSERT_TRUE(r.run.m_saveFolderId.has_value());
        // Giving the folder away after creation must not stop the run from writing into it or
        // removing it.
        if (!GiveToAnotherUser(r.run.m_strSaveFolder))
            GTEST_SKIP() << "needs the right to give a folder to another user";
        RecordingWindow window(r.run, ui);
        RunConversionWorker(r.run, window, {});

        const QString folder = r.out + QStringLiteral("/run");
        // An empty expected list means the run without result removed the folder.
        if (c.after.isEmpty()) {
            EXPECT_EQ(r.Column(2), QStringList{"Unable to Convert"});
            EXPECT_EQ(MessageTexts(ui), QStringList{kRunWithoutResult});
            EXPECT_FALSE(QFileInfo::exists(folder));
        } else {
            EXPECT_EQ(r.Column(2), QStringList{"Complete"});
            EXPECT_EQ(MessageTexts(ui), QStringList{kRunCompleted});
            // The folder holds exactly the expected output, with no leftovers.
            EXPECT_EQ(AllEntries(folder), c.after);
        }
    }
}

// What lies at the run folder's name and is not the run's: a link put there
// after the folder was taken, or a folder that was there before the run and
// belongs to someone else. Nothing is written into it nor removed from it.
TEST(RunWorker, ALinkOrAnotherUsersFolderAtTheRunFolderNameIsNeverWrittenInto) {
    TempFolder images;
    const QString one = WriteImage(images, QStringLiteral("one.png"));
    const QByteArray kPrecious = "someone else's bytes\n";
    const struct {
        const char* name;
        bool bLink; // else a folder of another user's
        bool bSingle;
    } cases[] = {
        {"link, file per image", true, false},
        {"link, one file", true, true},
        {"another user's folder, file per image", false, false},
        {"another user's folder, one file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        RowsRun r(c.bSingle ? QStringList{"--single"} : QStringList{}, {one});
        TempFolder elsewhere;
        elsewhere.Write(QStringLiteral("Zephyra.pdf"), kPrecious);
        // Watched is the folder whose contents must not change: elsewhere for the link case, the
        // output folder for the other user's folder.
        QString watched = elsewhere.Path();
        if (c.bLink) {
            // The run holds the folder it was given; a link takes its name.
            ASSERT_TRUE(QDir(r.out).removeRecursively());
            ASSERT_TRUE(QFile::link(elsewhere.Path(), r.out));
        } else {
            // There before the run, at the name the run would make.
            QFile::copy(elsewhere.File(QStringLiteral("Zephyra.pdf")),
                        r.out + QStringLiteral("/Zephyra.pdf"));
            if (!GiveToAnotherUser(r.out))
                GTEST_SKIP() << "needs the right to give a folder to another user";
            r.run.m_saveFolderId = MakeRunFolder(r.out);
            // MakeRunFolder gives no identity for a folder that already exists and belongs to
            // another user.
            EXPECT_FALSE(r.run.m_saveFolderId.has_value());
            watched = r.out;
        }
        const QStringList before = AllEntries(watched);
        RecordingWindow window(r.run, ui);
        RunConversionWorker(r.run, window, {});

        // Neither the entries nor the bytes of the pre-existing Zephyra.pdf change, whether
        // reached through the link or in place.
        EXPECT_EQ(AllEntries(watched), before);
        EXPECT_EQ(ReadAll(watched + QStringLiteral("/Zephyra.pdf")), kPrecious);
        EXPECT_TRUE(QFileInfo(r.out).exists()) << "the folder at the name stays";
        // The one row must not be reported as Complete.
        EXPECT_NE(r.Column(2), QStringList{QStringLiteral("Complete")});
        EXPECT_EQ(ui.Messages().back().text, kRunWithoutResult);
    }
}
