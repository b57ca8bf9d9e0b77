#include "pdf/RunFiles.h"

#include "pdf/BufferedFile.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NONBLOCK keeps an open of a named pipe from waiting for its other end;
// on a regular file it changes nothing.
constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

const QString kJpegSuffix = QStringLiteral(".jpeg");

// How many times CreateReplacing takes a regular file or link out of the
// way before it gives up on a name that keeps coming back.
constexpr int kReplaceAttempts = 8;

int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FileOpen Failed(int error, bool notRegular = false) {
    FileOpen out;
    out.error = error;
    out.notRegular = notRegular;
    return out;
}

// A descriptor of a regular file; any other is closed and refused.
FileOpen RegularOnly(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, true);
    }
    FileOpen out;
    out.fd = fd;
    return out;
}

// Whether the path names, without following a link, the file (dev, ino).
bool NamesFile(const QByteArray& path, dev_t dev, ino_t ino) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

} // namespace

bool IsOwnRunFolder(const QString& strFolder) {
    QString strPath = strFolder;
    while (strPath.size() > 1 && strPath.endsWith(QLatin1Char('/')))
        strPath.chop(1);
    struct stat st {};
    return ::lstat(strPath.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

FileOpen OpenInputFile(const QString& strPath) {
    const QByteArray native = strPath.toLocal8Bit();
    const int fd =
        OpenRetrying(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return Failed(errno);
    return RegularOnly(fd);
}

bool WriteWhole(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

FileOpen CreateFirstFree(const QString& strFolder, const QString& strBase, const QString& strExt,
                         mode_t mode, QString* pName) {
    *pName = strBase + strExt;
    if (!IsOwnRunFolder(strFolder))
        return Failed(EACCES);
    for (int n = 0; n < INT_MAX; ++n) {
        const QString name =
            n == 0 ? strBase + strExt : strBase + QStringLiteral("(%1)").arg(n) + strExt;
        *pName = name;
        const QByteArray native = (strFolder + name).toLocal8Bit();
        const int fd = OpenRetrying(native.constData(), kCreateFlags, mode);
        if (fd >= 0)
            return RegularOnly(fd);
        if (errno != EEXIST)
            return Failed(errno);
    }
    return Failed(EEXIST);
}

FileOpen CreateReplacing(const QString& strPath) {
    if (!IsOwnRunFolder(strPath.left(strPath.lastIndexOf(QLatin1Char('/')) + 1)))
        return Failed(EACCES);
    const QByteArray native = strPath.toLocal8Bit();
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        const int fd = OpenRetrying(native.constData(), kCreateFlags, 0666);
        if (fd >= 0)
            return RegularOnly(fd);
        if (errno != EEXIST)
            return Failed(errno);
        // Something has the name. Whatever it is, the exclusive create above
        // neither wrote into it nor followed it; a regular file or a link
        // loses its entry here, and the create is tried again.
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(st.st_mode))
            return Failed(EISDIR);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return Failed(EINVAL, true);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return Failed(errno);
    }
    return Failed(EEXIST);
}

bool StillLinkedAt(int fd, const QString& strPath) {
    struct stat open {};
    if (::fstat(fd, &open) != 0 || open.st_nlink == 0)
        return false;
    return NamesFile(strPath.toLocal8Bit(), open.st_dev, open.st_ino);
}

TemporaryOutcome CreateTemporaryJpeg(const QString& strFolder, const QString& strBase,
                                     const FileFiller& fill, TemporaryJpeg* pOut) {
    *pOut = TemporaryJpeg();
    QString name;
    const FileOpen created = CreateFirstFree(strFolder, strBase, kJpegSuffix, 0600, &name);
    if (!created.IsOpen())
        return TemporaryOutcome::NotCreated;
    struct stat st {};
    if (::fstat(created.fd, &st) != 0) {
        ::close(created.fd);
        ::unlink((strFolder + name).toLocal8Bit().constData());
        return TemporaryOutcome::NotCreated;
    }
    TemporaryJpeg temp;
    temp.strPath = strFolder + name;
    temp.dev = st.st_dev;
    temp.ino = st.st_ino;

    const bool filled = fill(created.fd);
    // A length that cannot be taken counts as 0.
    if (filled && ::fstat(created.fd, &st) == 0)
        temp.nLength = static_cast<std::int64_t>(st.st_size);
    // A close that reports an error (a network file system that could not
    // store the last bytes) leaves a file that cannot be trusted.
    const bool closed = ::close(created.fd) == 0 || errno == EINTR;
    if (!filled || !closed) {
        DeleteTemporaryJpeg(&temp);
        return filled ? TemporaryOutcome::NotCreated : TemporaryOutcome::NotFilled;
    }
    *pOut = temp;
    return TemporaryOutcome::Written;
}

bool OpenTemporaryJpeg(const TemporaryJpeg& temp, BufferedFile* pFile) {
    if (temp.strPath.isEmpty())
        return false;
    const QByteArray native = temp.strPath.toLocal8Bit();
    const int fd =
        OpenRetrying(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != temp.dev ||
        st.st_ino != temp.ino) {
        ::close(fd);
        return false;
    }
    return pFile->Attach(fd, temp.strPath);
}

void DeleteTemporaryJpeg(TemporaryJpeg* pTemp) {
    if (!pTemp->strPath.isEmpty()) {
        const QByteArray native = pTemp->strPath.toLocal8Bit();
        if (NamesFile(native, pTemp->dev, pTemp->ino))
            ::unlink(native.constData());
    }
    *pTemp = TemporaryJpeg();
}
