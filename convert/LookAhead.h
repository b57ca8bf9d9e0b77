#pragma once

#include "convert/AxImage.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <vector>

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
    // NotPrepared because memory ran short while preparing it.
    bool bNoMemory = false;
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
// images at once (memory: bNoMemory is set), and an image the engine may not
// decode (see CAxImage::SetQtReaders), leave the image NotPrepared.
PreparedImage PrepareImage(CAxImage& image, const QString& strPath,
                           const PrepareSettings& settings);

// What preparing the image at a path holds at most, told from the file's own
// header by our own code (no image reader is asked), without decoding it.
struct ImageNeed {
    enum class Reader : unsigned char {
        None,   // the engine refuses the file before decoding anything
        Jpeg,   // the engine's own JPEG decoder, into a pixel buffer
        Qt,     // one of Qt's image readers
        Unknown // the header does not tell: the need is unknown
    };
    Reader reader = Reader::Unknown;
    // Jpeg: the buffer the pixels decode into; 0 for the other readers.
    std::int64_t nPixelBytes = 0;
    // Everything else: the file in memory, a reader's own working memory and
    // images, the encoded result.
    std::int64_t nOtherBytes = 0;

    std::int64_t Total() const { return nPixelBytes + nOtherBytes; }
};
// Never waits on a pipe or a device: such a path, a missing, empty or
// unknown file, and an image beyond the engine's bounds need nothing (None).
ImageNeed ImageNeedOf(const QString& strPath);

// How many more bytes the process may take before an allocation fails for a
// limit: its address-space and data limits, and the system's commit limit
// where the system does not overcommit. Empty when nothing limits it.
std::optional<std::int64_t> MemoryHeadroom();

// Loads Qt's image reader plugins (a reader asked for a format looks at every
// plugin), so that later reads find them loaded. Called on the worker only.
void LoadQtImageReaders();

// What the look-ahead asks of the process; the real ones by default.
struct LookAheadHooks {
    std::function<void()> loadReaders = LoadQtImageReaders;
    std::function<std::optional<std::int64_t>()> headroom = MemoryHeadroom;
};

// Prepares the images of a run's rows ahead of their turn, on helper
// threads, each helper with an engine of its own, while the conversion
// worker writes the row in hand and takes the rows' results in order.
//
// - Memory: everything the look-ahead holds (the rows being prepared, by
//   their need, the results waiting for their turn and the pixel buffers
//   kept between images) stays within a budget in bytes; a row of a large
//   image gets room within a larger budget that holds a few such rows (see
//   Limits), so that peak memory follows the largest image, up to its
//   bound. Rows are given room in row order, so a big image is not passed
//   over for ever.
// - Pixel buffers go back to a pool shared by the helpers: a JPEG decodes
//   into the smallest kept buffer that is large enough, else into a new one,
//   which then joins the pool. Kept buffers are let go (the smallest first)
//   only when a row needs their room.
// - An image whose need is unknown or beyond the budget is converted by the
//   worker alone, as one image at a time does: it is taken up only when the
//   look-ahead holds nothing but the largest kept buffer, which is handed to
//   the worker's engine, and no row gets room until the worker is done.
// - Where memory is limited (MemoryHeadroom), a row also needs room under the
//   limit; one that would not fit even alone goes to the worker, as above.
//   A preparation that runs short of memory anyway makes the look-ahead give
//   up: its row and the later ones are left to the worker, which takes them
//   once every helper has let its memory go and ended, so that each is
//   converted exactly as one image at a time converts it.
// - Images that need Qt's image readers are decoded on helpers only after
//   the worker has loaded the reader plugins (LoadQtImageReaders, done in
//   Take when a helper asks for it), and only with room under any limit
//   (see above): memory never runs out inside Qt's image code on a helper,
//   where it could leave Qt's locks held.
// - At most nMaxAhead rows beyond the last one taken are started.
// - Stop, or the destructor, drops every result; helpers finish the image in
//   hand and end. A set stop flag stops new rows from starting and makes
//   Take hand back at once every row whose result is not ready.
class CLookAhead {
public:
    using Preparer = std::function<PreparedImage(CAxImage& engine, const QString& strPath)>;
    using Sizer = std::function<ImageNeed(const QString& strPath)>;

    struct Limits {
        int nHelpers = 1;
        // The budget; a row of a large image has room for nLargeRowsAtOnce
        // such rows at once where that is more, up to nLargeBudgetBytes.
        std::int64_t nBudgetBytes = kDefaultBudgetBytes;
        std::int64_t nLargeBudgetBytes = kLargeBudgetBytes;
        int nLargeRowsAtOnce = 4;
        int nMaxAhead = 2;

        // One helper per core that other programs leave idle (by the
        // threads they keep busy as the run starts), at least one, never
        // more than there are rows, and twice as many rows ahead as helpers.
        // On a busy machine more helpers would get no more processor time,
        // only more memory to fault in.
        static Limits For(int nRows, int nCores, double dBusyThreads);
        static Limits ForThisMachine(int nRows);
    };
    // Four 24-megapixel photos at once, eight of 12; four of 50 with the
    // larger budget of large images.
    static constexpr std::int64_t kDefaultBudgetBytes = std::int64_t(360) << 20;
    static constexpr std::int64_t kLargeBudgetBytes = std::int64_t(1) << 30;
    // Room kept free under a memory limit for what the look-ahead does not
    // count (the worker's own work, the readers' small allocations).
    static constexpr std::int64_t kMemoryMargin = std::int64_t(48) << 20;

    using Hooks = LookAheadHooks;

    CLookAhead(QStringList paths, Preparer prepare, Sizer size, const Limits& limits,
               const std::atomic<bool>* pStopRequested = nullptr, Hooks hooks = Hooks());
    ~CLookAhead();
    CLookAhead(const CLookAhead&) = delete;
    CLookAhead& operator=(const CLookAhead&) = delete;

    // The result of the row, waiting for it when it is being prepared; rows
    // are taken in order, each once. NotPrepared when the worker is to
    // convert the row itself: the look-ahead was stopped, the row was not
    // started before the stop flag was set, it is not the next row in order,
    // it is converted alone, or the look-ahead gave up. pWorker is the
    // worker's engine: its buffer from the row before joins the pool, and a
    // row converted alone gets the largest kept buffer.
    PreparedImage Take(int nRow, CAxImage* pWorker = nullptr);
    void Stop();

    // What the look-ahead is doing, for tests.
    struct Snapshot {
        int nHelpersWaiting = 0; // blocked, waiting for a row, room or the end
        int nHelpersEnded = 0;
        std::vector<int> preparing;
        std::vector<int> ready;
        std::int64_t nBytesHeld = 0;
        std::vector<std::size_t> pool; // the kept buffers' sizes, smallest first
        int nHandedOver = 0;           // results taken that the helpers made (Ready or NotLoaded)
        int nBuffersMade = 0;          // pixel buffers the helpers' engines had to allocate
        bool bGaveUp = false;
    };
    Snapshot Look() const;
    int Helpers() const { return m_nHelpers; }

private:
    // Where a row is; rows move only forwards.
    enum class Stage : unsigned char { Waiting, Started, Preparing, Ready, Over };
    struct Slot {
        Stage stage = Stage::Waiting;
        PreparedImage result;
        std::int64_t nHeld = 0; // bytes counted for it while it waits to be taken
    };
    struct Room;
    enum class Fit { Granted, Wait, Alone };

    void HelperMain();
    void Help(CAxImage& engine, std::unique_lock<std::mutex>& lock, int& nInHand,
              std::int64_t& nRoom, std::int64_t& nNew);
    bool GetRoom(int nRow, const ImageNeed& need, Room& room, std::unique_lock<std::mutex>& lock);
    Fit TryFit(const ImageNeed& need, Room& room, std::vector<PixelBuffer>& dropped);
    bool TryAlone(int nRow, std::vector<PixelBuffer>& dropped);
    bool ReadersLoaded(std::unique_lock<std::mutex>& lock);
    void LoadReadersForHelpers(std::unique_lock<std::mutex>& lock);
    void Deposit(int nRow, PreparedImage result);
    void GiveUp(int nRow, std::vector<PixelBuffer>& dropped);
    void KeepBuffer(PixelBuffer buffer, std::int64_t nBudget, std::vector<PixelBuffer>& dropped);
    std::int64_t BudgetFor(const ImageNeed& need) const;
    PixelBuffer TakeFromPool(const unsigned char* which);
    std::int64_t PoolBytes() const;
    bool Evict(const unsigned char* spare, std::int64_t nBytes, std::vector<PixelBuffer>& dropped);
    bool Ended() const;
    bool MayStartAnother() const;
    bool StopRequested() const;
    ImageNeed NeedOf(int nRow) const;
    bool FitsUnderLimit(std::int64_t nBytes) const;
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
    const Hooks m_hooks;
    int m_nHelpers = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStopped = false;
    bool m_bGaveUp = false;
    int m_nGaveUpRow = 0;   // the row where it gave up
    int m_nNextStart = 0;   // the next row a helper takes up
    int m_nNextRoom = 0;    // the next row to be given room in the budget
    int m_nTaken = 0;       // rows before it are taken
    int m_nHelpersLive = 0; // started and not ended
    int m_nHelpersWaiting = 0;
    std::uint64_t m_nChanges = 0;
    std::int64_t m_nHeld = 0;        // everything counted against the budget
    std::int64_t m_nUnallocated = 0; // room given to rows being prepared, perhaps not taken yet
    int m_nHandedOver = 0;
    int m_nBuffersMade = 0;
    // The kept pixel buffers, smallest first; counted in m_nHeld.
    std::vector<PixelBuffer> m_pool;
    // A row the worker converts alone: no row after it gets room until the
    // worker takes the next one. The buffer kept for it goes to its engine.
    int m_nAloneRow = -1;
    PixelBuffer m_aloneBuffer;
    bool m_bReadersWanted = false; // a helper waits for Qt's readers to be loaded
    bool m_bReadersLoaded = false;
    bool m_bReadersFailed = false;
    // The rows from m_nTaken up to m_nNextStart, never more than nMaxAhead,
    // each in the slot of its number modulo their count; made up front, so
    // that handing a result over never allocates.
    std::vector<Slot> m_slots;
    std::vector<pthread_t> m_threads;
};
