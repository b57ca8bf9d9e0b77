#pragma once

#include <QIODevice>

#include <memory>

// A read-only, random-access device over an open image file, through which
// every reader of the image engine reads. It takes the file's length when it
// is opened and keeps it as its size, and it notes when a read comes up
// short:
//
// - CutShort: a read ended before that length, so the file lost bytes while
//   it was being read (another program truncated or rewrote it). Whatever a
//   reader made of such a file is not the picture.
// - RanPastEnd: a read asked for bytes beyond that length, so a reader
//   wanted more than the file holds.
//
// Reads go through a small window of the file kept in memory, so readers
// that take one byte at a time cost no system call per byte. The descriptor
// is not closed by the device.
class CImageFileDevice final : public QIODevice {
public:
    explicit CImageFileDevice(int fd);
    ~CImageFileDevice() override;

    // Opens for reading and takes the file's length; false when the
    // descriptor cannot be examined.
    bool OpenFile();

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

    bool CutShort() const { return m_cutShort; }
    bool RanPastEnd() const { return m_ranPastEnd; }
    // A read failed with an error of the system (not for the want of bytes).
    bool Failed() const { return m_failed; }

    // For tests: called after each read with the offset up to which the
    // file has been read, on the reading thread. The file can be truncated
    // there, so that a race with another program happens at a chosen point
    // of the read. Null (the default) in the program.
    using ReadObserver = void (*)(qint64 reached);
    static void SetReadObserver(ReadObserver observer);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    // Reads up to size bytes at the offset from the file; -1 on an error.
    qint64 ReadFile(qint64 offset, char* data, qint64 size);

    int m_fd;
    qint64 m_length = 0;
    bool m_cutShort = false;
    bool m_ranPastEnd = false;
    bool m_failed = false;
    std::unique_ptr<char[]> m_window;
    qint64 m_windowAt = 0;
    qint64 m_windowSize = 0;
};
