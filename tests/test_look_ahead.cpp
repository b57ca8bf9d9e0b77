#include "ImageSamples.h"
#include "convert/AxImage.h"
#include "convert/LookAhead.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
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

// Rows named "0", "1", ... whose preparation gives the row's name as its
// bytes (repeated nBytes times) after passing the row's gate, and which
// notes which engine served which thread.
struct FakeRows {
    Gates gates;
    std::map<int, std::int64_t> pixels; // rows not listed have 1 pixel
    std::set<int> failing;              // their preparation throws
    int nBytes = 1;

    std::mutex mutex;
    std::map<CAxImage*, std::set<std::thread::id>> threadsOfEngine;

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
            gates.Pass(nRow);
            if (failing.contains(nRow))
                throw std::runtime_error("preparation failed");
            PreparedImage result;
            result.state = State::Ready;
            const QByteArray bytes = strPath.toLatin1().repeated(nBytes);
            result.jpeg.assign(bytes.begin(), bytes.end());
            return result;
        };
    }
    CLookAhead::Sizer Sizer() const {
        return [this](const QString& strPath) {
            const auto it = pixels.find(strPath.toInt());
            return it == pixels.end() ? std::int64_t(1) : it->second;
        };
    }
};

// Opens every gate when the test ends, also by a failed assertion, before
// the look-ahead declared ahead of it waits for its helpers.
struct OpenGatesAtTheEnd {
    Gates& gates;
    ~OpenGatesAtTheEnd() { gates.OpenAll(); }
};

CLookAhead::Limits MakeLimits(int nHelpers, std::int64_t nBudget, int nMaxAhead,
                              std::int64_t nMaxWaitingBytes = 1 << 20) {
    CLookAhead::Limits limits;
    limits.nHelpers = nHelpers;
    limits.nPixelBudget = nBudget;
    limits.nMaxAhead = nMaxAhead;
    limits.nMaxWaitingBytes = nMaxWaitingBytes;
    return limits;
}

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

TEST(LookAhead, RowsStartInOrderWithinThePixelBudgetAndABigImageAlone) {
    FakeRows rows;
    // Budget 100 for four helpers: each keeps at most 25 between images.
    rows.pixels = {{0, 60}, {1, 30}, {2, 50}, {3, 250}, {4, 10}, {5, -1}, {6, 10}};
    CLookAhead ahead(rows.Paths(7), rows.Preparer(), rows.Sizer(), MakeLimits(4, 100, 7));
    const OpenGatesAtTheEnd openAhead{rows.gates};

    CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{0, 1})); // row 2 does not fit, and no row passes it
    EXPECT_EQ(s.nPixelsHeld, 90);

    rows.gates.Open(0);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{1, 2}));
    EXPECT_EQ(s.nPixelsHeld, 80);

    rows.gates.Open(1);
    rows.gates.Open(2);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{3})); // larger than the budget: alone
    EXPECT_EQ(s.nPixelsHeld, 100);

    rows.gates.Open(3);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{4})); // row 5's size is unknown: it waits to be alone
    EXPECT_EQ(s.nPixelsHeld, 10);

    rows.gates.Open(4);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{5}));
    EXPECT_EQ(s.nPixelsHeld, 100);

    rows.gates.OpenAll();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Bytes(ahead.Take(i)), QByteArray::number(i));
}

TEST(LookAhead, KeptBuffersGiveWayToARowThatNeedsTheRoom) {
    FakeRows rows;
    // Rows of 20 pixels, within each helper's share of 25: their buffers are
    // kept from one image to the next. Each helper takes one of rows 0 to 3.
    rows.pixels = {{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 90}, {5, 20}, {6, 20}, {7, 20}};
    CLookAhead ahead(rows.Paths(8), rows.Preparer(), rows.Sizer(), MakeLimits(4, 100, 4));
    const OpenGatesAtTheEnd openAhead{rows.gates};
    CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
        rows.gates.Open(i);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.ready, (Rows{0, 1, 2, 3}));
    EXPECT_EQ(s.nPixelsHeld, 80); // four kept buffers

    // Rows 4 to 7 are taken up at once; rows 5 to 7 wait behind row 4, whose
    // 90 pixels fit only once every kept buffer is let go.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(ahead.Take(i)), QByteArray::number(i));
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{4}));
    EXPECT_EQ(s.nPixelsHeld, 90);

    rows.gates.Open(4);
    s = SettledLook(ahead, rows.gates);
    ASSERT_EQ(s.preparing, (Rows{5, 6, 7}));
    EXPECT_EQ(s.nPixelsHeld, 60);
    rows.gates.OpenAll();
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(Bytes(ahead.Take(i)), QByteArray::number(i));

    // A buffer beyond the helper's share (50 for two helpers) is let go even
    // when no row waits for room.
    FakeRows big;
    big.pixels = {{0, 60}};
    big.gates.OpenAll();
    CLookAhead two(big.Paths(3), big.Preparer(), big.Sizer(), MakeLimits(2, 100, 1));
    const OpenGatesAtTheEnd openTwo{big.gates};
    s = SettledLook(two, big.gates);
    ASSERT_EQ(s.ready, Rows{0});
    EXPECT_EQ(s.nPixelsHeld, 0);
}

TEST(LookAhead, FinishedResultsWaitingForTheirTurnAreBounded) {
    struct Case {
        const char* name;
        int nHelpers;
        int nMaxAhead;
        std::int64_t nMaxWaitingBytes;
    };
    // Each result holds 100 bytes.
    for (const Case& c : {Case{"by rows", 2, 3, 1 << 20}, Case{"by bytes", 1, 10, 250}}) {
        SCOPED_TRACE(c.name);
        FakeRows rows;
        rows.nBytes = 100;
        rows.gates.OpenAll();
        CLookAhead ahead(rows.Paths(10), rows.Preparer(), rows.Sizer(),
                         MakeLimits(c.nHelpers, 100, c.nMaxAhead, c.nMaxWaitingBytes));
        const OpenGatesAtTheEnd openAhead{rows.gates};
        ASSERT_EQ(SettledLook(ahead, rows.gates).ready, (Rows{0, 1, 2}));
        EXPECT_EQ(Bytes(ahead.Take(0)), QByteArray("0").repeated(100));
        ASSERT_EQ(SettledLook(ahead, rows.gates).ready, (Rows{1, 2, 3}));
    }
}

TEST(LookAhead, RowsNotPreparedGoBackToTheWorker) {
    {
        SCOPED_TRACE("the stop flag: rows begun still come, later ones are left to the worker");
        FakeRows rows;
        std::atomic<bool> stop{false};
        CLookAhead ahead(rows.Paths(6), rows.Preparer(), rows.Sizer(), MakeLimits(2, 100, 6),
                         &stop);
        const OpenGatesAtTheEnd openAhead{rows.gates};
        ASSERT_EQ(SettledLook(ahead, rows.gates).preparing, (Rows{0, 1}));
        stop.store(true);
        rows.gates.OpenAll();
        EXPECT_EQ(Bytes(ahead.Take(0)), "0");
        EXPECT_EQ(Bytes(ahead.Take(1)), "1");
        EXPECT_EQ(ahead.Take(2).state, State::NotPrepared);
        const CLookAhead::Snapshot s = SettledLook(ahead, rows.gates);
        EXPECT_EQ(s.nHelpersEnded, 2);
        EXPECT_EQ(s.nPixelsHeld, 0);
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

TEST(ImagePixelCount, ReadsTheHeaderAndNeverWaits) {
    TempFolder folder;
    const QImage picture = samples::Quadrants(40, 30);
    const QString fifo = folder.File(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(folder.File(QStringLiteral("folder.png")));
    struct Case {
        const char* name;
        QString strPath;
        std::int64_t nPixels;
    };
    const Case cases[] = {
        {"jpeg", folder.Write(QStringLiteral("a.jpg"), samples::Jpeg(picture)), 1200},
        {"png named .jpg", folder.Write(QStringLiteral("b.jpg"), samples::Encode(picture, "png")),
         1200},
        {"bmp", folder.Write(QStringLiteral("c.bmp"), samples::Encode(picture, "bmp")), 1200},
        {"tiff", folder.Write(QStringLiteral("d.tif"), samples::Tiff({picture})), 1200},
        {"icon: its largest picture is not told",
         folder.Write(QStringLiteral("e.ico"), samples::Ico({picture})), -1},
        {"damaged header", folder.Write(QStringLiteral("f.png"), "\x89PNG\r\n\x1A\n"), -1},
        {"not an image", folder.Write(QStringLiteral("g.jpg"), "hello"), 0},
        {"empty", folder.Write(QStringLiteral("h.jpg"), QByteArray()), 0},
        {"missing", folder.File(QStringLiteral("missing.jpg")), 0},
        {"folder", folder.File(QStringLiteral("folder.png")), 0},
        {"pipe", fifo, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImagePixelCount(c.strPath), c.nPixels);
    }
}
