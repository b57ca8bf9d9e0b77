/*
 * Keeps one POSIX descriptor behind a 64 KiB write buffer, so small writes reach the file in large
 * pieces while GetLength() stays exact. Open and Attach set m_flushedLength from the file. Write
 * fills the buffer; Flush, Read and Close empty it through WriteAll, which adds each piece the
 * system accepts to m_flushedLength. Failures raise FileException with the errno, except in Abort,
 * which the destructor, Open and Attach use to drop any file still held without a report.
 */
#include "pdf/BufferedFile.h"

#include "pdf/RunFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BufferedFile::~BufferedFile() {
    Abort();
}

bool BufferedFile::Open(const QString& path, Mode mode) {
    Abort();
    m_path = path;
    const QByteArray native = NativeName(path);
    const int flags = mode == Mode::CreateReadWrite ? (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC)
                                                    : (O_RDONLY | O_CLOEXEC);
    int fd;
    do {
        fd = ::open(native.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    struct stat st {};
    // A folder opens read-only without error, so it is refused here with EISDIR.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        m_lastError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lastError = 0;
    // A created file was truncated, so it starts at 0; a read-only one starts at its size.
    m_flushedLength = mode == Mode::ReadOnly ? static_cast<std::int64_t>(st.st_size) : 0;
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    return true;
}

bool BufferedFile::Attach(int fd, const QString& path) {
    Abort();
    m_path = path;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_lastError = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lastError = 0;
    m_flushedLength = static_cast<std::int64_t>(st.st_size);
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    return true;
}

void BufferedFile::Throw(const char* what, int err) const {
    throw FileException(
        std::string(what) + " '" + m_path.toStdString() + "': " + std::strerror(err), err);
}

void BufferedFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            Throw("cannot write", errno);
        }
        // A write that takes nothing is treated as a full disk, so the loop cannot spin forever.
        if (n == 0) {
            m_lastError = ENOSPC;
            Throw("cannot write", ENOSPC);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        m_flushedLength += n;
    }
}

void BufferedFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        Throw("file not open", EBADF);
    const char* bytes = static_cast<const char*>(data);
    // With 60 KiB buffered, a 3 KiB write is only buffered; a 10 KiB write flushes the 60 KiB and
    // is then buffered; a 100 KiB write flushes and goes straight to the file. The flush comes
    // first to keep the bytes in order.
    if (m_buffer.size() + size <= kBufferSize) {
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        return;
    }
    Flush();
    if (size >= kBufferSize)
        WriteAll(bytes, size);
    else
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

std::size_t BufferedFile::Read(void* data, std::size_t size) {
    if (m_fd < 0)
        Throw("file not open", EBADF);
    Flush();
    char* out = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(m_fd, out + total, size - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            Throw("cannot read", errno);
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

std::int64_t BufferedFile::GetLength() const {
    return m_flushedLength + static_cast<std::int64_t>(m_buffer.size());
}

void BufferedFile::Flush() {
    if (m_fd < 0 || m_buffer.empty())
        return;
    // Clear first so that a failed flush does not leave the same bytes to fail again on close.
    std::vector<char> pending;
    pending.swap(m_buffer);
    m_buffer.reserve(kBufferSize);
    WriteAll(pending.data(), pending.size());
}

void BufferedFile::Close() {
    if (m_fd < 0)
        return;
    try {
        Flush();
    } catch (...) {
        // Flush already took the failed bytes out of the buffer, so Abort only closes the
        // descriptor.
        Abort();
        throw;
    }
    const int fd = m_fd;
    // The descriptor is cleared before the close is tested, so the file counts as closed even when
    // close throws, and it is never closed twice. An interrupted close is not reported.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        m_lastError = errno;
        Throw("cannot close", errno);
    }
}

void BufferedFile::Abort() noexcept {
    if (m_fd < 0)
        return;
    // This write is best effort: an error or a zero-byte write ends the loop, and the rest of the
    // buffer is dropped.
    if (!m_buffer.empty()) {
        const char* p = m_buffer.data();
        std::size_t left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }
    ::close(m_fd);
    m_fd = -1;
}
