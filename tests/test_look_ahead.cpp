#include "ImageSamples.h"
#include "convert/AxImage.h"
#include "convert/LookAhead.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

using State = PreparedImage::State;

// Waits for the condition itself; the bound is only a guard.
bool WaitUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 60000);
}

// One gate per row that the preparation of the row passes before it ends;
// the test opens them.
class Gates {
public:
    void Pass(int nRow) {
        std::unique_lock lock(m_mutex);
        if (m_bAllOpen || m_open.contains(nRow))
            return;
        m_blocked.insert(nRow);
        m_changed.wait(lock, [&] { return m_bAllOpen || m_open.contains(nRow); });
    }
    void Open(int nRow) {
        std::lock_guard lock(m_mutex);
        m_open.insert(nRow);
        m_blocked.erase(nRow); // no longer held, even before it runs again
        m_changed.notify_all();
    }
    void OpenAll() {
        std::lock_guard lock(m_mutex);
        m_bAllOpen = true;
        m_blocked.clear();
        m_changed.notify_all();
    }
    int Blocked() const {
        std::lock_guard lock(m_mutex);
        return int(m_blocked.size());
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_open;
    std::set<int> m_blocked;
    bool m_bAllOpen = false;
};

// What a fake row needs: bytes decoded by the engine's own decoder, or by
// Qt's readers, or an unknown need.
ImageNeed Need(std::int64_t nBytes, ImageNeed::Reader reader = ImageNeed::Reader::Jpeg) {
    return ImageNeed{reader, 0, nBytes};
}

// Rows named "0", "1", ... whose preparation gives the row's name as its
// bytes (repeated nBytes times) after passing the row's gate, and which
// notes which engine served which thread.
struct FakeRows {
    Gates gates;
    std::map<int, ImageNeed> needs; // rows not listed need 1 byte
    std::set<int> failing;          // their preparation throws
    std::set<int> shortOfMemory;    // their preparation runs short of memory
    bool bThrowWhenShort = false;   // ... and throws bad_alloc
    int nBytes = 1;

    std::mutex mutex;
    std::map<CAxImage*, std::set<std::thread::id>> threadsOfEngine;
    std::function<void(int nRow)> onPrepare; // on the helper, before the gate

    QStringList Paths(int nRows) const {
        QStringList paths;
        for (int i = 0; i < nRows; ++i)
            paths << QString::number(i);
        return paths;
    }
    CLookAhead::Preparer Preparer() {
        return [this](CAxImage& engine, const QString& strPath) {
            {
                std::lock_guard lock(mutex);
                threadsOfEngine[&engine].insert(std::this_thread::get_id());
            }
            const int nRow = strPath.toInt();
            if (onPrepare)
                onPrepare(nRow);
            gates.Pass(nRow);
            if (failing.contains(nRow))
                throw std::runtime_error("preparation failed");
            PreparedImage result;
            if (shortOfMemory.contains(nRow)) {
                if (bThrowWhenShort)
                    throw std::bad_alloc();
                result.bNoMemory = true;
                return result;
            }
            result.state = State::Ready;
            const QByteArray bytes = strPath.toLatin1().repeated(nBytes);
            result.jpeg.assign(bytes.begin(), bytes.end());
            return result;
        };
    }
    CLookAhead::Sizer Sizer() const {
        return [this](const QString& strPath) {
            const auto it = needs.find(strPath.toInt());
            return it == needs.end() ? Need(1) : it->second;
        };
    }
};

// Opens every gate when the test ends, also by a failed assertion, before
// the look-ahead declared ahead of it waits for its helpers.
struct OpenGatesAtTheEnd {
    Gates& gates;
    ~OpenGatesAtTheEnd() { gates.OpenAll(); }
};

CLookAhead::Limits MakeLimits(int nHelpers, std::int64_t nBudget, int nMaxAhead) {
    CLookAhead::Limits limits;
    limits.nHelpers = nHelpers;
    limits.nBudgetBytes = nBudget;
    limits.nLargeBudgetBytes = nBudget;
    limits.nMaxAhead = nMaxAhead;
    return limits;
}

// The process as the look-ahead sees it: no memory limit unless one is set,
// and Qt's readers "loaded" by noting on which thread and when.
struct FakeProcess {
    std::optional<std::int64_t> headroom;
    std::atomic<int> nLoads{0};
    std::atomic<bool> bLoaded{false};
    std::thread::id loadedOn;

    CLookAhead::Hooks Hooks() {
        CLookAhead::Hooks hooks;
        hooks.loadReaders = [this] {
            loadedOn = std::this_thread::get_id();
            ++nLoads;
            bLoaded = true;
        };
        hooks.headroom = [this] { return headroom; };
        return hooks;
    }
};

// Take, on a thread of its own, under a watchdog: a Take that does not
// return within the bound fails the test, and the look-ahead is stopped so
// that the test can end.
struct TakeOnAThread {
    std::atomic<bool> bDone{false};
    PreparedImage result;
    int nHelpersEndedAtReturn = -1;
    std::thread thread;

    TakeOnAThread(CLookAhead& ahead, int nRow) {
        thread = std::thread([this, &ahead, nRow] {
            result = ahead.Take(nRow);
            nHelpersEndedAtReturn = ahead.Look().nHelpersEnded;
            bDone = true;
        });
    }
    bool Returned(CLookAhead& ahead, Gates& gates) {
        const bool bReturned = WaitUntil([&] { return bDone.load(); });
        if (!bReturned) {
            ADD_FAILURE() << "Take did not return";
            ahead.Stop();
            gates.OpenAll();
        }
        thread.join();
        return bReturned;
    }
    ~TakeOnAThread() {
        if (thread.joinable())
            thread.join();
    }
};

// True once every helper waits inside the look-ahead, has ended or is held
// at a gate: nothing moves until the test does something.
bool Settled(const CLookAhead& ahead, const Gates& gates) {
    const int nBefore = gates.Blocked();
    const CLookAhead::Snapshot s = ahead.Look();
    return gates.Blocked() == nBefore &&
           s.nHelpersWaiting + s.nHelpersEnded + nBefore == ahead.Helpers();
}

CLookAhead::Snapshot SettledLook(CLookAhead& ahead, Gates& gates) {
    if (!WaitUntil([&] { return Settled(ahead, gates); })) {
        ADD_FAILURE() << "the look-ahead did not settle";
        // Nothing may hang the rest of the test.
        ahead.Stop();
        gates.OpenAll();
    }
    return ahead.Look();
}

using Rows = std::vector<int>;

QByteArray Bytes(const PreparedImage& result) {
    return QByteArray(reinterpret_cast<const char*>(result.jpeg.data()),
                      qsizetype(result.jpeg.size()));
}

} // namespace

TEST(LookAhead, ResultsComeInRowOrderEachMadeByOneHelperWithItsOwnEngine) {
    FakeRows rows;
    CLookAhead ahead(rows.Paths(6), rows.Preparer(), rows.Sizer(), MakeLimits(3, 100, 6));
    const OpenGatesAtTheEnd openAhead{rows.gates};
    ASSERT_EQ(ahead.Helpers(), 3);
    for (int i = 1; i < 6; ++i)
        rows.gates.Open(i);
    // The first row finishes last.
    ASSERT_EQ(SettledLook(ahead, rows.gates).ready, (Rows{1, 2, 3, 4, 5}));
    rows.gates.Open(0);
    for (int i = 0; i < 6; ++i) {
        const PreparedImage result = ahead.Take(i);
        EXPECT_EQ(result.state, State::Ready);
        EXPECT_EQ(Bytes(result), QByteArray::number(i));
    }
    std::lock_guard lock(rows.mutex);
    EXPECT_LE(rows.threadsOfEngine.size(), 3u);
    for (const auto& [engine, threads] : rows.threadsOfEngine)
        EXPECT_EQ(threads.size(), 1u);
}

TEST(LookAhead, RowsGetRoomInOrderWithinTheBudgetAndABigImageGoesToTheWorkerAlone) {
    FakeRows rows;
    // A budget of 100 bytes; each result holds 1 byte until it is taken.
    rows.needs = {{0, Need(60)}, {1, Need(30)},    {2, Need(50)}, {3, Need(250)},
                  {4, Need(10)}, {5, ImageNeed()}, {6, Need(10)}};
    CLookAhead ahead(rows.Paths(7), rows.Preparer(), rows.Sizer(), MakeLimits(4, 100, 7));
    const OpenGatesAtTheEnd openAhead{rows.gates};

    CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{0, 1})); // row 2 does not fit, and no row passes it
    EXPECT_EQ(s.nBytesHeld, 90);

    rows.gates.Open(0);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{1, 2}));
    EXPECT_EQ(s.nBytesHeld, 81);

    // Row 3, beyond the budget, waits until the worker has taken every row
    // before it; then it is the worker's, and no later row gets room until
    // the worker is done with it, even with its gate open.
    rows.gates.Open(1);
    rows.gates.Open(2);
    rows.gates.Open(4);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.ready, (Rows{0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(ahead.Take(i)), QByteArray::number(i));
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.ready, Rows{3});
    EXPECT_EQ(s.nBytesHeld, 0);
    EXPECT_EQ(ahead.Take(3).state, State::NotPrepared);
    s = SettledLook(ahead, rows.gates);
    EXPECT_TRUE(s.preparing.empty());
    EXPECT_TRUE(s.ready.empty());

    // Row 5's need is unknown: the worker's alone too.
    EXPECT_EQ(Bytes(ahead.Take(4)), "4");
    EXPECT_EQ(ahead.Take(5).state, State::NotPrepared);
    rows.gates.OpenAll();
    EXPECT_EQ(Bytes(ahead.Take(6)), "6");
    EXPECT_EQ(ahead.Look().nHandedOver, 5);
}

TEST(LookAhead, FinishedResultsWaitingForTheirTurnAreBounded) {
    struct Case {
        const char* name;
        int nHelpers;
        int nMaxAhead;
        std::int64_t nBudget;
    };
    // Each result holds 100 bytes, each row needs 1 byte while prepared.
    for (const Case& c : {Case{"by rows", 2, 3, 1 << 20}, Case{"by bytes", 1, 10, 250}}) {
        SCOPED_TRACE(c.name);
        FakeRows rows;
        rows.nBytes = 100;
        rows.gates.OpenAll();
        CLookAhead ahead(rows.Paths(10), rows.Preparer(), rows.Sizer(),
                         MakeLimits(c.nHelpers, c.nBudget, c.nMaxAhead));
        const OpenGatesAtTheEnd openAhead{rows.gates};
        ASSERT_EQ(SettledLook(ahead, rows.gates).ready, (Rows{0, 1, 2}));
        EXPECT_EQ(Bytes(ahead.Take(0)), QByteArray("0").repeated(100));
        ASSERT_EQ(SettledLook(ahead, rows.gates).ready, (Rows{1, 2, 3}));
    }
}

TEST(LookAhead, RowsNotPreparedGoBackToTheWorker) {
    {
        SCOPED_TRACE("the stop flag: rows ready still come, later ones are left to the worker");
        FakeRows rows;
        std::atomic<bool> stop{false};
        rows.gates.Open(0);
        rows.gates.Open(1);
        CLookAhead ahead(rows.Paths(6), rows.Preparer(), rows.Sizer(), MakeLimits(3, 100, 6),
                         &stop);
        const OpenGatesAtTheEnd openAhead{rows.gates};
        CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
        ASSERT_EQ(s.ready, (Rows{0, 1}));
        ASSERT_EQ(s.preparing, (Rows{2, 3, 4}));
        stop.store(true);
        EXPECT_EQ(Bytes(ahead.Take(0)), "0");
        EXPECT_EQ(Bytes(ahead.Take(1)), "1");
        // Row 2 is still being prepared: handed back at once all the same,
        // its helper still held at its gate.
        TakeOnAThread take(ahead, 2);
        ASSERT_TRUE(take.Returned(ahead, rows.gates));
        EXPECT_EQ(take.result.state, State::NotPrepared);
        EXPECT_EQ(rows.gates.Blocked(), 3);
        rows.gates.OpenAll();
        EXPECT_EQ(ahead.Take(3).state, State::NotPrepared);
        s = SettledLook(ahead, rows.gates);
        EXPECT_EQ(s.nHelpersEnded, 3);
        EXPECT_EQ(s.nBytesHeld, 0);
    }
    {
        SCOPED_TRACE("Stop drops what is ready and what is still being prepared");
        FakeRows rows;
        rows.gates.Open(0);
        CLookAhead ahead(rows.Paths(4), rows.Preparer(), rows.Sizer(), MakeLimits(2, 100, 2));
        const OpenGatesAtTheEnd openAhead{rows.gates};
        CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
        ASSERT_EQ(s.ready, Rows{0});
        ASSERT_EQ(s.preparing, Rows{1});
        ahead.Stop();
        rows.gates.OpenAll();
        s = SettledLook(ahead, rows.gates);
        EXPECT_TRUE(s.ready.empty());
        EXPECT_EQ(s.nHelpersEnded, 2);
        EXPECT_EQ(ahead.Take(0).state, State::NotPrepared);
    }
    {
        SCOPED_TRACE("a preparation that throws");
        FakeRows rows;
        rows.failing = {1};
        rows.gates.OpenAll();
        CLookAhead ahead(rows.Paths(3), rows.Preparer(), rows.Sizer(), MakeLimits(2, 100, 3));
        const OpenGatesAtTheEnd openAhead{rows.gates};
        EXPECT_EQ(ahead.Take(0).state, State::Ready);
        EXPECT_EQ(ahead.Take(1).state, State::NotPrepared);
        EXPECT_EQ(Bytes(ahead.Take(2)), "2");
    }
}

// One image at a time converts a row with nothing else in memory: a row
// whose preparation ran short of memory, and every later one, reach the
// worker only once every helper has let its memory go and ended.
TEST(LookAhead, ARowShortOfMemoryAndTheRestGoToTheWorkerOnceEveryHelperHasEnded) {
    for (const bool bThrows : {false, true}) {
        SCOPED_TRACE(bThrows ? "the preparation throws bad_alloc" : "the engine had no memory");
        FakeRows rows;
        rows.shortOfMemory = {2};
        rows.bThrowWhenShort = bThrows;
        rows.gates.Open(0);
        rows.gates.Open(1);
        CLookAhead ahead(rows.Paths(8), rows.Preparer(), rows.Sizer(), MakeLimits(3, 100, 8));
        const OpenGatesAtTheEnd openAhead{rows.gates};
        CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
        ASSERT_EQ(s.ready, (Rows{0, 1}));
        ASSERT_EQ(s.preparing, (Rows{2, 3, 4}));
        // Row 2 runs short while rows 3 and 4 are held at their gates.
        rows.gates.Open(2);
        s = SettledLook(ahead, rows.gates);
        ASSERT_TRUE(s.bGaveUp);
        ASSERT_EQ(rows.gates.Blocked(), 2);
        EXPECT_EQ(Bytes(ahead.Take(0)), "0");
        EXPECT_EQ(Bytes(ahead.Take(1)), "1");
        TakeOnAThread take(ahead, 2);
        rows.gates.OpenAll();
        ASSERT_TRUE(take.Returned(ahead, rows.gates));
        EXPECT_EQ(take.result.state, State::NotPrepared);
        EXPECT_EQ(take.nHelpersEndedAtReturn, 3);
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(ahead.Take(i).state, State::NotPrepared);
        EXPECT_EQ(ahead.Look().nBytesHeld, 0);
    }
}

// Under a memory limit a row also needs room below it (beside a margin);
// one that would not fit even with nothing else held goes to the worker.
TEST(LookAhead, UnderAMemoryLimitRowsWaitForRoomOrGoToTheWorker) {
    FakeRows rows;
    FakeProcess process;
    process.headroom = CLookAhead::kMemoryMargin + 100;
    rows.needs = {
        {0, Need(60)}, {1, Need(60)}, {2, Need(150, ImageNeed::Reader::Qt)}, {3, Need(10)}};
    CLookAhead ahead(rows.Paths(4), rows.Preparer(), rows.Sizer(), MakeLimits(3, 1000, 4), nullptr,
                     process.Hooks());
    const OpenGatesAtTheEnd openAhead{rows.gates};
    CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, Rows{0});
    rows.gates.Open(0);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, Rows{1});
    rows.gates.OpenAll();
    EXPECT_EQ(Bytes(ahead.Take(0)), "0");
    EXPECT_EQ(Bytes(ahead.Take(1)), "1");
    EXPECT_EQ(ahead.Take(2).state, State::NotPrepared);
    EXPECT_EQ(Bytes(ahead.Take(3)), "3");
    EXPECT_EQ(process.nLoads, 0); // the row needing Qt's readers was the worker's
}

// A helper decodes through Qt's readers only once the worker has loaded them
// (a reader asked there for the first time loads every plugin, which must
// never run short of memory on a helper); the worker loads them once, when
// the first such row asks, and rows of the engine's own decoder never wait.
TEST(LookAhead, QtReadersAreLoadedOnTheWorkerBeforeAHelperUsesThem) {
    FakeRows rows;
    FakeProcess process;
    rows.needs = {{1, Need(1, ImageNeed::Reader::Qt)}, {3, Need(1, ImageNeed::Reader::Qt)}};
    std::mutex mutex;
    std::map<int, bool> loadedWhenPrepared;
    rows.onPrepare = [&](int nRow) {
        std::lock_guard lock(mutex);
        loadedWhenPrepared[nRow] = process.bLoaded.load();
    };
    rows.gates.OpenAll();
    CLookAhead ahead(rows.Paths(5), rows.Preparer(), rows.Sizer(), MakeLimits(3, 100, 5), nullptr,
                     process.Hooks());
    const OpenGatesAtTheEnd openAhead{rows.gates};
    // Rows 1 and 3 wait for the worker to come; the others do not.
    const CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    EXPECT_EQ(s.ready, (Rows{0, 2, 4}));
    EXPECT_EQ(process.nLoads, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Bytes(ahead.Take(i)), QByteArray::number(i));
    EXPECT_EQ(process.nLoads, 1);
    EXPECT_EQ(process.loadedOn, std::this_thread::get_id());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(loadedWhenPrepared[1]);
    EXPECT_TRUE(loadedWhenPrepared[3]);
}

namespace {

// Real JPEG rows, prepared by the engine after passing their gates.
struct JpegRows {
    TempFolder folder;
    QStringList paths;
    Gates gates;

    explicit JpegRows(const std::vector<QSize>& sizes) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const QSize& size = sizes[i];
            paths << folder.Write(
                QStringLiteral("%1.jpg").arg(i),
                samples::Jpeg(samples::Quadrants(size.width(), size.height()), 90));
        }
    }
    CLookAhead::Preparer Preparer() {
        return [this](CAxImage& engine, const QString& strPath) {
            gates.Pass(int(paths.indexOf(strPath)));
            return PrepareImage(engine, strPath, PrepareSettings{});
        };
    }
};

} // namespace

// The helpers share their pixel buffers: when the budget takes one image at
// a time, whichever helper prepares the next image decodes it into the
// buffer the last one let go; a larger image grows the pool, and the larger
// buffer then serves the smaller images too.
TEST(LookAhead, PixelBuffersAreSharedByTheHelpersAndReusedAcrossSizes) {
    const QSize small(40, 30), medium(60, 45), large(80, 60);
    JpegRows rows({small, small, large, medium, small, large, medium});
    rows.gates.OpenAll();
    // Room for the largest row (and a few results), not for two of the smallest.
    const std::int64_t nBudget = ImageNeedOf(rows.paths[2]).Total() + 16384;
    ASSERT_LT(nBudget, 2 * ImageNeedOf(rows.paths[0]).Total());
    CLookAhead ahead(rows.paths, rows.Preparer(), &ImageNeedOf, MakeLimits(3, nBudget, 7));
    const OpenGatesAtTheEnd openAhead{rows.gates};
    for (int i = 0; i < int(rows.paths.size()); ++i)
        EXPECT_EQ(ahead.Take(i).state, State::Ready);
    const CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    EXPECT_EQ(s.nBuffersMade, 2); // the first small image's, then the first large one's
    const auto pixels = [](QSize size) { return std::size_t(size.width() * size.height() * 3); };
    EXPECT_EQ(s.pool, (std::vector<std::size_t>{pixels(small), pixels(large)}));
}

// Kept buffers give way, the smallest first, to a row that needs the room
// for a larger one; a row beyond the budget goes to the worker, whose
// engine gets the largest kept buffer and gives it back at its next row.
TEST(LookAhead, KeptBuffersGiveWayTheSmallestFirstAndTheLargestServesTheWorker) {
    const QSize small(60, 50), medium(100, 75), large(160, 120);
    JpegRows rows({small, medium, large, QSize(400, 300), small});
    rows.gates.OpenAll();
    const auto pixels = [](QSize size) { return std::size_t(size.width() * size.height() * 3); };
    const std::int64_t nLarge = ImageNeedOf(rows.paths[2]).Total();
    // Room for the large row beside the medium row's buffer, not beside the
    // small one's too.
    const std::int64_t nBudget = std::int64_t(pixels(medium)) + nLarge + 8192;
    ASSERT_LT(nBudget, std::int64_t(pixels(small) + pixels(medium)) + nLarge);
    ASSERT_GT(ImageNeedOf(rows.paths[3]).Total(), nBudget);
    CLookAhead ahead(rows.paths, rows.Preparer(), &ImageNeedOf, MakeLimits(2, nBudget, 5));
    const OpenGatesAtTheEnd openAhead{rows.gates};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ahead.Take(i).state, State::Ready);
    CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.ready, Rows{3});
    EXPECT_EQ(s.nBuffersMade, 3);
    EXPECT_TRUE(s.pool.empty()); // the medium buffer let go, the large one the worker's

    CAxImage worker;
    EXPECT_EQ(ahead.Take(3, &worker).state, State::NotPrepared);
    ASSERT_TRUE(worker.LoadImage(rows.paths[1], 1));
    EXPECT_EQ(ahead.Take(4, &worker).state, State::Ready);
    s = SettledLook(ahead, rows.gates);
    EXPECT_EQ(s.nBuffersMade, 3);
    EXPECT_EQ(s.pool, std::vector<std::size_t>{pixels(large)});
}

TEST(PrepareImage, GivesWhatTheEngineSavesForTheRow) {
    TempFolder folder;
    const QString wide =
        folder.Write(QStringLiteral("wide.jpg"), samples::Jpeg(samples::Quadrants(48, 32), 90));
    const QString grey = folder.Write(
        QStringLiteral("grey.png"),
        samples::Encode(samples::Quadrants(20, 30).convertToFormat(QImage::Format_Grayscale8),
                        "png"));
    const QString damaged = folder.Write(QStringLiteral("damaged.png"), "\x89PNG\r\n\x1A\n");
    struct Case {
        const char* name;
        QString strPath;
        PrepareSettings settings;
    };
    const Case cases[] = {
        {"turned, quality set", wide, {{true, 45}, 75}},
        {"not turned, the start quality in force", grey, {{true, std::nullopt}, 20}},
        {"not loaded", damaged, {{false, 100}, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's writer with the run's engine, saving into a file.
        CAxImage engine;
        engine.SetJpegQuality(c.settings.nStartQuality);
        const int nJpeg = engine.GetFormatCode(QStringLiteral("jpeg"));
        const bool bLoaded = engine.LoadImage(c.strPath, nJpeg) != 0;
        const QString strSaved = folder.File(QStringLiteral("saved.jpeg"));
        int nBits = 0;
        if (bLoaded) {
            ApplyImageSteps(engine, c.settings.steps);
            nBits = engine.GetBitsPerPixel();
            ASSERT_TRUE(engine.SaveImage(strSaved, nJpeg));
        }

        CAxImage helper;
        helper.SetJpegQuality(99); // what an earlier image left: the start quality wins
        const PreparedImage prepared = PrepareImage(helper, c.strPath, c.settings);
        if (!bLoaded) {
            EXPECT_EQ(prepared.state, State::NotLoaded);
            EXPECT_EQ(prepared.strLoadError, engine.GetErrorText());
            continue;
        }
        ASSERT_EQ(prepared.state, State::Ready);
        EXPECT_EQ(Bytes(prepared), ReadAll(strSaved));
        EXPECT_EQ(prepared.nBitsPerPixel, nBits);
        EXPECT_EQ(prepared.nWidth, engine.GetImageWidth());
        EXPECT_EQ(prepared.nHeight, engine.GetImageHeight());
    }
}

// The engine's own decoder may not hand an image to Qt's readers on its own:
// such an image is left to the row's writer, not failed.
TEST(PrepareImage, LeavesToTheWriterAnImageForQtsReadersWhereTheEngineMayNotUseThem) {
    TempFolder folder;
    const QString png =
        folder.Write(QStringLiteral("a.png"), samples::Encode(samples::Quadrants(20, 10), "png"));
    const QString jpeg =
        folder.Write(QStringLiteral("a.jpg"), samples::Jpeg(samples::Quadrants(20, 10)));
    CAxImage engine;
    engine.SetQtReaders(false);
    const PreparedImage fromPng = PrepareImage(engine, png, PrepareSettings{});
    EXPECT_EQ(fromPng.state, State::NotPrepared);
    EXPECT_FALSE(fromPng.bNoMemory);
    EXPECT_EQ(PrepareImage(engine, jpeg, PrepareSettings{}).state, State::Ready);
    engine.SetQtReaders(true);
    EXPECT_EQ(PrepareImage(engine, png, PrepareSettings{}).state, State::Ready);
}

TEST(ImageNeedOf, ReadsTheHeaderAndNeverWaits) {
    using Reader = ImageNeed::Reader;
    TempFolder folder;
    const QImage picture = samples::Quadrants(40, 30);
    const QString fifo = folder.File(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(folder.File(QStringLiteral("folder.png")));
    // A PNG header declaring 70000 x 10 pixels, beyond what the engine takes.
    QByteArray tooWide("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\x01\x11\x70\0\0\0\x0A\x08\x02\0\0\0", 29);
    struct Case {
        const char* name;
        QString strPath;
        Reader reader;
        std::int64_t nPixelBytes;
    };
    const std::int64_t n = 40 * 30;
    const QString jpeg = folder.Write(QStringLiteral("a.jpg"), samples::Jpeg(picture));
    const QString progressive =
        folder.Write(QStringLiteral("p.jpg"), samples::Jpeg(picture, 90, true));
    const QString icon =
        folder.Write(QStringLiteral("e.ico"),
                     samples::Ico({samples::Quadrants(16, 16), samples::Quadrants(64, 48)}, 64));
    const QString smallIcon =
        folder.Write(QStringLiteral("s.ico"), samples::Ico({samples::Quadrants(16, 16)}));
    const Case cases[] = {
        {"jpeg", jpeg, Reader::Jpeg, 3 * n},
        {"progressive jpeg", progressive, Reader::Jpeg, 3 * n},
        {"grey jpeg",
         folder.Write(QStringLiteral("g.jpg"),
                      samples::Jpeg(picture.convertToFormat(QImage::Format_Grayscale8))),
         Reader::Jpeg, n},
        {"cmyk jpeg", folder.Write(QStringLiteral("c.jpg"), samples::CmykJpeg(picture, true)),
         Reader::Jpeg, 4 * n},
        {"arithmetic jpeg", folder.Write(QStringLiteral("r.jpg"), samples::ArithmeticJpeg(picture)),
         Reader::Jpeg, 3 * n},
        {"png named .jpg", folder.Write(QStringLiteral("b.jpg"), samples::Encode(picture, "png")),
         Reader::Qt, 0},
        {"bmp", folder.Write(QStringLiteral("c.bmp"), samples::Encode(picture, "bmp")), Reader::Qt,
         0},
        {"tiff", folder.Write(QStringLiteral("d.tif"), samples::Tiff({picture})), Reader::Qt, 0},
        {"icon", icon, Reader::Qt, 0},
        {"damaged header", folder.Write(QStringLiteral("f.png"), "\x89PNG\r\n\x1A\n"),
         Reader::Unknown, 0},
        {"jpeg without a frame", folder.Write(QStringLiteral("f.jpg"), "\xFF\xD8\xFF\xD9"),
         Reader::Unknown, 0},
        {"beyond the engine's bounds", folder.Write(QStringLiteral("w.png"), tooWide), Reader::None,
         0},
        {"not an image", folder.Write(QStringLiteral("t.jpg"), "hello"), Reader::None, 0},
        {"empty", folder.Write(QStringLiteral("h.jpg"), QByteArray()), Reader::None, 0},
        {"missing", folder.File(QStringLiteral("missing.jpg")), Reader::None, 0},
        {"folder", folder.File(QStringLiteral("folder.png")), Reader::None, 0},
        {"pipe", fifo, Reader::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageNeed need = ImageNeedOf(c.strPath);
        EXPECT_EQ(need.reader, c.reader);
        EXPECT_EQ(need.nPixelBytes, c.nPixelBytes);
    }
    // A progressive JPEG holds every coefficient (2 bytes each) until its
    // last scan; an icon is counted by its largest picture, 4 bytes a pixel
    // at least.
    const auto beyondTheFile = [](const QString& path) {
        return ImageNeedOf(path).nOtherBytes - QFileInfo(path).size();
    };
    EXPECT_GE(beyondTheFile(progressive), beyondTheFile(jpeg) + 2 * 3 * n);
    EXPECT_GE(ImageNeedOf(icon).Total(), ImageNeedOf(smallIcon).Total() + 4 * (64 * 48 - 16 * 16));
}

// Helpers for the cores other programs leave idle: on a busy machine more of
// them get no more processor time, only more memory to fault in.
TEST(LookAheadLimits, OneHelperForEachIdleCoreAndAtLeastOne) {
    struct Case {
        int nRows;
        int nCores;
        double dLoad;
        int nHelpers;
    };
    for (const Case& c : {Case{20, 8, 0.4, 8}, Case{20, 8, 1.04, 7}, Case{20, 8, 4.6, 4},
                          Case{20, 8, 15.2, 1}, Case{3, 8, 0.0, 3}, Case{20, 1, 0.0, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.nRows << " rows, " << c.nCores << " cores, load " << c.dLoad);
        const CLookAhead::Limits limits = CLookAhead::Limits::For(c.nRows, c.nCores, c.dLoad);
        EXPECT_EQ(limits.nHelpers, c.nHelpers);
        EXPECT_EQ(limits.nMaxAhead, 2 * c.nHelpers);
    }
}
