#include "convert/LookAhead.h"

#include "convert/AxImage.h"
#include "pdf/RunFiles.h"

#include <QFile>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <unistd.h>

void ApplyImageSteps(CAxImage& image, const ImageSteps& steps) {
    if (steps.bTurnWide && image.GetImageWidth() > image.GetImageHeight())
        image.Rotate();
    if (steps.nQuality)
        image.SetJpegQuality(*steps.nQuality);
}

PreparedImage PrepareImage(CAxImage& image, const QString& strPath,
                           const PrepareSettings& settings) {
    PreparedImage result;
    const int nJpeg = image.GetFormatCode(QStringLiteral("jpeg"));
    image.SetJpegQuality(settings.nStartQuality);
    image.Refresh();
    if (!image.LoadImage(strPath, nJpeg)) {
        const QString strError = image.GetErrorText();
        if (strError != CAxImage::NoMemoryText()) {
            result.state = PreparedImage::State::NotLoaded;
            result.strLoadError = strError;
        }
        return result;
    }
    ApplyImageSteps(image, settings.steps);
    const int nBitsPerPixel = image.GetBitsPerPixel();

    std::vector<unsigned char> jpeg;
    const JpegSink sink = [&jpeg](const unsigned char* data, std::size_t size) {
        try {
            jpeg.insert(jpeg.end(), data, data + size);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // A save that fails here (for want of memory, most likely) is left to the
    // row's writer, whose save into the temporary file gives the row its
    // reason, as it does one image at a time.
    if (!image.SaveImageTo(sink, nJpeg))
        return result;
    jpeg.shrink_to_fit();

    result.state = PreparedImage::State::Ready;
    result.nBitsPerPixel = nBitsPerPixel;
    result.nWidth = image.GetImageWidth();
    result.nHeight = image.GetImageHeight();
    result.jpeg = std::move(jpeg);
    return result;
}

std::int64_t ImagePixelCount(const QString& strPath) {
    // Opened as the engine opens it: a pipe or a device is not read at all.
    const FileOpen in = OpenInputFile(strPath);
    if (!in.IsOpen())
        return 0;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in.fd};
    QFile file;
    if (!file.open(in.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.size() == 0)
        return 0;
    const QByteArray head = file.peek(8);
    const auto starts = [&head](const char* sig, int n) {
        return head.size() >= n && std::memcmp(head.constData(), sig, std::size_t(n)) == 0;
    };
    const char* format = nullptr;
    if (starts("\xFF\xD8\xFF", 3))
        format = "jpeg";
    else if (starts("\x89PNG\r\n\x1A\n", 8))
        format = "png";
    else if (starts("BM", 2))
        format = "bmp";
    else if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        format = "tiff";
    else if (starts("\0\0\1\0", 4))
        return -1; // the engine takes an icon's largest picture, which the header does not tell
    else
        return 0;
    QImageReader reader(&file, format);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? std::int64_t(size.width()) * size.height() : -1;
}

CLookAhead::Limits CLookAhead::Limits::ForThisMachine(int nRows) {
    Limits limits;
    limits.nHelpers = std::clamp(QThread::idealThreadCount(), 1, std::max(nRows, 1));
    limits.nMaxAhead = 2 * limits.nHelpers;
    return limits;
}

CLookAhead::CLookAhead(QStringList paths, Preparer prepare, Sizer size, const Limits& limits,
                       const std::atomic<bool>* pStopRequested)
    : m_paths(std::move(paths)), m_prepare(std::move(prepare)), m_size(std::move(size)),
      m_limits(limits), m_pStopRequested(pStopRequested),
      m_slots(std::size_t(std::max(limits.nMaxAhead, 1))) {
    const int nWanted = std::clamp(limits.nHelpers, 1, std::max<int>(int(m_paths.size()), 1));
    std::lock_guard lock(m_mutex);
    m_nHelpersLive = nWanted;
    m_threads.reserve(std::size_t(nWanted));
    for (int i = 0; i < nWanted; ++i) {
        try {
            m_threads.emplace_back([this] { HelperMain(); });
        } catch (const std::system_error&) {
            // Fewer helpers; with none, the worker converts every row itself.
            m_nHelpersLive -= nWanted - i;
            break;
        }
    }
    m_nHelpers = int(m_threads.size());
}

CLookAhead::~CLookAhead() {
    Stop();
    for (std::thread& t : m_threads)
        t.join();
}

void CLookAhead::Stop() {
    std::lock_guard lock(m_mutex);
    m_bStopped = true;
    for (Slot& slot : m_slots) {
        if (slot.stage == Stage::Ready) {
            slot.result = PreparedImage();
            slot.stage = Stage::Over;
        }
    }
    m_nWaitingBytes = 0;
    Notify();
}

bool CLookAhead::StopRequested() const {
    return m_bStopped || (m_pStopRequested != nullptr && m_pStopRequested->load());
}

bool CLookAhead::MayStartAnother() const {
    return m_nNextStart < m_nTaken + int(m_slots.size()) &&
           m_nWaitingBytes < m_limits.nMaxWaitingBytes;
}

// Rows before m_nTaken are over, rows not started wait; the rows between
// have their slots.
CLookAhead::Stage CLookAhead::StageOf(int nRow) const {
    if (nRow < m_nTaken)
        return Stage::Over;
    return nRow < m_nNextStart ? SlotOf(nRow).stage : Stage::Waiting;
}

// A row already taken no longer owns its slot, which a later row may hold.
void CLookAhead::SetStage(int nRow, Stage stage) {
    if (nRow >= m_nTaken)
        SlotOf(nRow).stage = stage;
}

// A helper waits until something changes. It counts as waiting until the
// change is announced, not until it runs again, so that a helper that is
// about to act never counts as waiting.
void CLookAhead::Wait(std::unique_lock<std::mutex>& lock) {
    ++m_nHelpersWaiting;
    const std::uint64_t nSeen = m_nChanges;
    m_changed.wait(lock, [&] { return m_nChanges != nSeen; });
}

// Called with the lock held.
void CLookAhead::Notify() {
    ++m_nChanges;
    m_nHelpersWaiting = 0;
    m_changed.notify_all();
}

std::int64_t CLookAhead::SizeOf(int nRow) const {
    std::int64_t nPixels = -1;
    try {
        nPixels = m_size ? m_size(m_paths.at(nRow)) : -1;
    } catch (...) {
    }
    // Unknown, or more than the whole budget: the row is prepared alone.
    return nPixels < 0 || nPixels > m_limits.nPixelBudget ? m_limits.nPixelBudget : nPixels;
}

PreparedImage CLookAhead::PrepareRow(CAxImage& engine, int nRow) const {
    try {
        return m_prepare(engine, m_paths.at(nRow));
    } catch (...) {
        return PreparedImage();
    }
}

// Called with the lock held.
void CLookAhead::Deposit(int nRow, PreparedImage result) {
    // A stopped look-ahead keeps nothing, nor does a row already taken.
    if (m_bStopped) {
        SetStage(nRow, Stage::Over);
    } else if (nRow >= m_nTaken) {
        m_nWaitingBytes += std::int64_t(result.jpeg.size());
        SlotOf(nRow) = Slot{Stage::Ready, std::move(result)};
    }
    Notify();
}

void CLookAhead::HelperMain() {
    std::unique_lock lock(m_mutex);
    std::int64_t held = 0; // this helper's part of the pixel budget
    int nInHand = -1;      // the row this helper has taken up
    try {
        CAxImage engine;
        Help(engine, lock, held, nInHand);
    } catch (...) {
        // Nothing is expected here but an engine that could not be made (no
        // memory): the rows are then left to the other helpers, or to the
        // worker, and a row in hand goes to the worker.
        if (!lock.owns_lock())
            lock.lock();
        if (nInHand >= 0)
            Deposit(nInHand, PreparedImage());
    }
    m_nPixelsHeld -= held;
    --m_nHelpersLive;
    Notify();
}

void CLookAhead::Help(CAxImage& engine, std::unique_lock<std::mutex>& lock, std::int64_t& held,
                      int& nInHand) {
    const int nRows = int(m_paths.size());
    // Lets go of the buffer the engine keeps between images, and of its room.
    const auto giveBack = [&] {
        if (held > 0) {
            engine.ReleaseImage(false);
            m_nPixelsHeld -= held;
            held = 0;
            Notify();
        }
    };
    for (;;) {
        while (!StopRequested() && m_nNextStart < nRows && !MayStartAnother()) {
            if (m_bShortOfRoom)
                giveBack();
            Wait(lock);
        }
        if (StopRequested() || m_nNextStart >= nRows)
            break;
        const int nRow = m_nNextStart++;
        nInHand = nRow;
        SlotOf(nRow) = Slot{Stage::Started, PreparedImage()};

        lock.unlock();
        const std::int64_t need = SizeOf(nRow);
        lock.lock();

        // Room, in row order. The kept buffer is reused for this image (or
        // let go and replaced when it does not suit it), so the helper needs
        // the larger of the two.
        bool bRoom = false;
        while (!m_bStopped) {
            if (m_nNextRoom == nRow) {
                const std::int64_t mine = std::max(held, need);
                if (m_nPixelsHeld - held + mine <= m_limits.nPixelBudget) {
                    m_nPixelsHeld += mine - held;
                    held = mine;
                    ++m_nNextRoom;
                    m_bShortOfRoom = false;
                    Notify();
                    bRoom = true;
                    break;
                }
                if (held > 0) {
                    giveBack();
                    continue;
                }
                m_bShortOfRoom = true;
                Notify();
            } else if (m_bShortOfRoom) {
                giveBack();
            }
            Wait(lock);
        }
        if (!bRoom) {
            Deposit(nRow, PreparedImage());
            break;
        }

        SetStage(nRow, Stage::Preparing);
        lock.unlock();
        PreparedImage result = PrepareRow(engine, nRow);
        // A buffer within the helper's share of the budget is kept for the
        // next image; a larger one would hold room that others need.
        const bool bKeep = held <= m_limits.nPixelBudget / std::max(m_nHelpers, 1);
        engine.ReleaseImage(bKeep);
        lock.lock();
        if (!bKeep || m_bShortOfRoom || m_bStopped)
            giveBack();
        Deposit(nRow, std::move(result));
        nInHand = -1;
    }
    giveBack();
}

PreparedImage CLookAhead::Take(int nRow) {
    std::unique_lock lock(m_mutex);
    // Only the next row in order has anything to take; for any other the
    // worker does the row itself.
    if (nRow != m_nTaken || nRow >= int(m_paths.size()))
        return PreparedImage();
    for (;;) {
        const Stage stage = StageOf(nRow);
        // Not started, and no helper will start it: the worker does the row.
        const bool bLeft = stage == Stage::Waiting && (StopRequested() || m_nHelpersLive == 0);
        if (m_bStopped || stage == Stage::Over || stage == Stage::Ready || bLeft) {
            PreparedImage result;
            if (stage == Stage::Ready) {
                Slot& slot = SlotOf(nRow);
                m_nWaitingBytes -= std::int64_t(slot.result.jpeg.size());
                result = std::move(slot.result);
                slot = Slot{Stage::Over, PreparedImage()};
                if (result.state != PreparedImage::State::NotPrepared)
                    ++m_nHandedOver;
            }
            ++m_nTaken;
            if (m_nNextStart < m_nTaken) {
                // Never started: no helper may start it any more.
                m_nNextStart = m_nTaken;
                m_nNextRoom = m_nTaken;
            }
            Notify();
            return result;
        }
        m_changed.wait(lock);
    }
}

CLookAhead::Snapshot CLookAhead::Look() const {
    std::lock_guard lock(m_mutex);
    Snapshot s;
    s.nHelpersWaiting = m_nHelpersWaiting;
    s.nHelpersEnded = m_nHelpers - m_nHelpersLive;
    for (int nRow = m_nTaken; nRow < m_nNextStart; ++nRow) {
        if (StageOf(nRow) == Stage::Preparing)
            s.preparing.push_back(nRow);
        else if (StageOf(nRow) == Stage::Ready)
            s.ready.push_back(nRow);
    }
    s.nPixelsHeld = m_nPixelsHeld;
    s.nHandedOver = m_nHandedOver;
    return s;
}
