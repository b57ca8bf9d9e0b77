#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when a file cannot be created, written, read or closed as asked.
// The PDF writers catch it around the stretch that writes one image.
class FileException : public std::runtime_error {
public:
    FileException(const std::string& what, int osError)
        : std::runtime_error(what), m_osError(osError) {}
    int osError() const noexcept { return m_osError; }

private:
    int m_osError;
};

// Raised when a file that was written is no longer linked at its name when
// it is finished: its folder was removed, or the name now leads elsewhere.
class FileGoneException : public FileException {
public:
    using FileException::FileException;
};

// A binary file with buffered writes. Nothing is translated: the bytes given
// are the bytes stored. GetLength() counts what is still buffered, so it is
// the exact offset at which the next byte will land.
class BufferedFile {
public:
    enum class Mode {
        CreateReadWrite, // created anew (truncated if it exists), read and write
        ReadOnly,        // an existing file, for reading
    };

    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Returns false when the file cannot be opened; errno-style code in LastError().
    bool Open(const QString& path, Mode mode);
    // Takes over a descriptor opened elsewhere (see pdf/RunFiles.h): a new,
    // empty file to write, or an existing one to read from its start. The path
    // is kept for messages. False, with the descriptor closed, when the file's
    // length cannot be taken.
    bool Attach(int fd, const QString& path);
    // The descriptor, -1 when closed.
    int Handle() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int LastError() const { return m_lastError; }
    const QString& Path() const { return m_path; }

    // Appends bytes at the current end; throws FileException when the bytes
    // cannot reach the file (disk full, I/O error).
    void Write(const void* data, std::size_t size);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

    // Reads up to size bytes from the current read position; throws on an I/O error.
    std::size_t Read(void* data, std::size_t size);

    // Length in bytes, buffered bytes included.
    std::int64_t GetLength() const;

    // Writes out the buffer; throws FileException on failure.
    void Flush();
    // Flushes, then closes; throws FileException when the flush or the close fails.
    // The file is closed in either case.
    void Close();
    // Closes without reporting anything; buffered bytes are written as far as they go.
    void Abort() noexcept;

    // Buffer size for writes; larger writes go straight to the file.
    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Throw(const char* what, int err) const;

    int m_fd = -1;
    int m_lastError = 0;
    QString m_path;
    std::int64_t m_flushedLength = 0; // bytes already in the file
    std::vector<char> m_buffer;
};
