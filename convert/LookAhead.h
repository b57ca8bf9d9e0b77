#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CAxImage;

// What a conversion row does to its image between the load and the save.
struct ImageSteps {
    // A wider-than-tall image is turned a quarter (Best Fit with the "Best
    // Fit" choice).
    bool bTurnWide = false;
    // The quality the save uses; none leaves the engine's own.
    std::optional<int> nQuality;

    bool operator==(const ImageSteps&) const = default;
};

// Turns the engine's current image as the steps ask, then sets the quality.
void ApplyImageSteps(CAxImage& image, const ImageSteps& steps);

// One image made ready before its row's turn: everything a row's writer
// takes from the run's engine between the load and the saved JPEG.
struct PreparedImage {
    enum class State {
        Ready,      // the JPEG bytes and what the engine reported around the save
        NotLoaded,  // the engine could not load the image: strLoadError says why
        NotPrepared // nothing was prepared: the row's writer does it all itself
    };
    State state = State::NotPrepared;
    QString strLoadError;
    int nBitsPerPixel = 0; // as read before the save
    int nWidth = 0;        // as read after the save, turned
    int nHeight = 0;
    std::vector<unsigned char> jpeg;
};

// How each image is prepared: the steps, and the quality the run's engine had
// when the run began, which is the quality in force wherever the steps set
// none.
struct PrepareSettings {
    ImageSteps steps;
    int nStartQuality = 75;
};

// Loads the image into the engine, applies the steps and encodes it into
// memory: exactly what the row's writer would do with the run's engine,
// given the same start quality. A failure that may come from preparing many
// images at once (memory) leaves the image NotPrepared.
PreparedImage PrepareImage(CAxImage& image, const QString& strPath,
                           const PrepareSettings& settings);

// The pixel count of the image at the path, read from its header without
// decoding it; 0 when the engine will refuse the file without decoding
// anything (missing, empty, not a regular file, not an image); -1 when the
// count cannot be told without decoding. Never waits on a pipe or a device.
std::int64_t ImagePixelCount(const QString& strPath);

// Prepares the images of a run's rows ahead of their turn, on helper
// threads, each helper with an engine of its own, while the conversion
// worker writes the row in hand and takes the rows' results in order.
//
// - Rows are started in row order. A row starts only when its pixels fit
//   into the pixel budget beside those being prepared (an image larger than
//   the budget, or of unknown size, is prepared alone), and rows get room in
//   row order, so a big image is not passed over for ever.
// - At most nMaxAhead rows beyond the last one taken are started, and none
//   while the results waiting hold nMaxWaitingBytes or more: what waits for
//   its turn stays bounded however many rows there are.
// - A helper keeps its engine's pixel buffer from one image to the next (it
//   counts against the budget) when the image took no more than its share of
//   the budget; it lets it go when another row needs the room.
// - Stop, or the destructor, drops every result; helpers finish the image in
//   hand and end. A set stop flag only stops new rows from starting.
class CLookAhead {
public:
    using Preparer = std::function<PreparedImage(CAxImage& engine, const QString& strPath)>;
    // A row's pixel count, as ImagePixelCount gives it.
    using Sizer = std::function<std::int64_t(const QString& strPath)>;

    struct Limits {
        int nHelpers = 1;
        std::int64_t nPixelBudget = kDefaultPixelBudget;
        int nMaxAhead = 2;
        std::int64_t nMaxWaitingBytes = kDefaultMaxWaitingBytes;

        // One helper per core, never more than there are rows, and twice as
        // many rows ahead as helpers.
        static Limits ForThisMachine(int nRows);
    };
    // 100 million pixels: eight 12-megapixel photos at once, about 300 MB of
    // decoded colour pixels.
    static constexpr std::int64_t kDefaultPixelBudget = 100'000'000;
    static constexpr std::int64_t kDefaultMaxWaitingBytes = std::int64_t(64) << 20;

    CLookAhead(QStringList paths, Preparer prepare, Sizer size, const Limits& limits,
               const std::atomic<bool>* pStopRequested = nullptr);
    ~CLookAhead();
    CLookAhead(const CLookAhead&) = delete;
    CLookAhead& operator=(const CLookAhead&) = delete;

    // The result of the row, waiting for it when it is being prepared; rows
    // are taken in order, each once. NotPrepared when the look-ahead was
    // stopped, the row was not started before the stop flag was set, or it
    // is not the next row in order.
    PreparedImage Take(int nRow);
    void Stop();

    // What the look-ahead is doing, for tests.
    struct Snapshot {
        int nHelpersWaiting = 0; // blocked, waiting for a row, room or the end
        int nHelpersEnded = 0;
        std::vector<int> preparing;
        std::vector<int> ready;
        std::int64_t nPixelsHeld = 0;
        int nHandedOver = 0; // results taken that the helpers made (Ready or NotLoaded)
    };
    Snapshot Look() const;
    int Helpers() const { return m_nHelpers; }

private:
    // Where a row is; rows move only forwards.
    enum class Stage : unsigned char { Waiting, Started, Preparing, Ready, Over };
    struct Slot {
        Stage stage = Stage::Waiting;
        PreparedImage result;
    };

    void HelperMain();
    void Help(CAxImage& engine, std::unique_lock<std::mutex>& lock, std::int64_t& held,
              int& nInHand);
    void Deposit(int nRow, PreparedImage result);
    bool MayStartAnother() const;
    bool StopRequested() const;
    std::int64_t SizeOf(int nRow) const;
    PreparedImage PrepareRow(CAxImage& engine, int nRow) const;
    void Wait(std::unique_lock<std::mutex>& lock);
    void Notify();
    Stage StageOf(int nRow) const;
    void SetStage(int nRow, Stage stage);
    Slot& SlotOf(int nRow) { return m_slots[std::size_t(nRow) % m_slots.size()]; }
    const Slot& SlotOf(int nRow) const { return m_slots[std::size_t(nRow) % m_slots.size()]; }

    const QStringList m_paths;
    const Preparer m_prepare;
    const Sizer m_size;
    const Limits m_limits;
    const std::atomic<bool>* const m_pStopRequested;
    int m_nHelpers = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStopped = false;
    int m_nNextStart = 0;   // the next row a helper takes up
    int m_nNextRoom = 0;    // the next row to be given room in the budget
    int m_nTaken = 0;       // rows before it are taken
    int m_nHelpersLive = 0; // started and not ended
    int m_nHelpersWaiting = 0;
    std::uint64_t m_nChanges = 0;
    bool m_bShortOfRoom = false; // the next row waits for room: kept buffers give way
    std::int64_t m_nPixelsHeld = 0;
    std::int64_t m_nWaitingBytes = 0;
    int m_nHandedOver = 0;
    // The rows from m_nTaken up to m_nNextStart, never more than nMaxAhead,
    // each in the slot of its number modulo their count; made up front, so
    // that handing a result over never allocates.
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
};
