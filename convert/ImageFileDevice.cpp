/*
 * Serves QIODevice reads from the descriptor with pread at pos(), so the descriptor's own file
 * offset is neither used nor moved. Reads shorter than the window size are answered from, or
 * refilled into, a 16 KiB window, while longer ones go straight into the caller's buffer. After
 * each read, a shortfall is classed against the length taken in OpenFile, and the reached offset
 * goes to the test observer if one is set.
 */
#include "convert/ImageFileDevice.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads shorter than this go through the window; longer ones go straight
// into the reader's memory.
constexpr qint64 kWindowBytes = 16 * 1024;

// Process-wide and atomic, because a test sets it while readers load it on their own threads.
std::atomic<CImageFileDevice::ReadObserver> g_observer{nullptr};

} // namespace

CImageFileDevice::CImageFileDevice(int fd) : m_fd(fd) {}

CImageFileDevice::~CImageFileDevice() = default;

void CImageFileDevice::SetReadObserver(ReadObserver observer) {
    g_observer.store(observer);
}

bool CImageFileDevice::OpenFile() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    m_length = st.st_size;
    // Reopening clears the flags and empties the window, so no stale bytes are served.
    m_cutShort = m_ranPastEnd = m_failed = false;
    m_windowSize = 0;
    // Unbuffered: QIODevice keeps no copy of its own, and pos() is where
    // each read starts.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// pread may return fewer bytes than asked, so it loops, retrying on EINTR and stopping at 0 (end
// of file). An error after some bytes returns those bytes but still sets m_failed.
qint64 CImageFileDevice::ReadFile(qint64 offset, char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(m_fd, data + done, std::size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_failed = true;
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 CImageFileDevice::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    qint64 served = 0;
    // Window hit: with the window at 1000 holding 16384 bytes, a read at 1200 copies from window
    // offset 200.
    if (at >= m_windowAt && at < m_windowAt + m_windowSize) {
        served = std::min(maxSize, m_windowAt + m_windowSize - at);
        std::memcpy(data, m_window.get() + (at - m_windowAt), std::size_t(served));
    }
    if (served < maxSize) {
        const qint64 from = at + served;
        const qint64 rest = maxSize - served;
        if (rest >= kWindowBytes) {
            const qint64 n = ReadFile(from, data + served, rest);
            if (n < 0 && served == 0)
                return -1;
            served += std::max<qint64>(n, 0);
        } else {
            if (!m_window)
                m_window = std::make_unique<char[]>(std::size_t(kWindowBytes));
            const qint64 n = ReadFile(from, m_window.get(), kWindowBytes);
            if (n < 0 && served == 0)
                return -1;
            m_windowAt = from;
            m_windowSize = std::max<qint64>(n, 0);
            const qint64 take = std::min(rest, m_windowSize);
            std::memcpy(data + served, m_window.get(), std::size_t(take));
            served += take;
        }
    }
    // Only a shortfall without a system error is classed: ending before the length means the file
    // shrank; reaching the length means the reader asked past it.
    if (served < maxSize && !m_failed) {
        if (at + served < m_length)
            m_cutShort = true;
        else
            m_ranPastEnd = true;
    }
    if (const ReadObserver observer = g_observer.load())
        observer(at + served);
    return served;
}

// Always fails, since the device opens ReadOnly.
qint64 CImageFileDevice::writeData(const char*, qint64) {
    return -1;
}
