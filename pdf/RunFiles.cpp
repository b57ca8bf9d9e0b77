#include "pdf/RunFiles.h"

#include "pdf/BufferedFile.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The length of the valid UTF-8 sequence at p (at most n bytes on), or 0:
// the shortest form of a code point other than a surrogate, up to U+10FFFF.
int Utf8SequenceAt(const unsigned char* p, qsizetype n) {
    const unsigned char b = p[0];
    int len;
    char32_t lowest;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    char32_t c = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

// The lone surrogates that stand for the bytes that are no part of UTF-8.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

// The path without its trailing '/'.
QString WithoutTrailingSeparator(QString strPath) {
    while (strPath.size() > 1 && strPath.endsWith(QLatin1Char('/')))
        strPath.chop(1);
    return strPath;
}

// The folder at the path (with or without its trailing '/'), not through a link.
std::optional<struct stat> FolderAt(const QString& strFolder) {
    struct stat st {};
    if (::lstat(NativeName(WithoutTrailingSeparator(strFolder)).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return std::nullopt;
    return st;
}

FolderIdentity IdentityOf(const struct stat& st) {
    return FolderIdentity{st.st_dev, st.st_ino};
}

// Whether the folder is the one the run holds.
bool Holds(const struct stat& st, const RunFolderId& id) {
    return id && IdentityOf(st) == *id;
}

// The run folders that this program made and has not removed, each at the
// name it was made with.
struct MadeFolder {
    QString strPath;
    FolderIdentity id;
    bool operator==(const MadeFolder&) const = default;
};
std::mutex g_madeMutex;
std::vector<MadeFolder> g_madeFolders;

bool MadeHere(const MadeFolder& folder) {
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    return std::find(g_madeFolders.begin(), g_madeFolders.end(), folder) != g_madeFolders.end();
}

// The longest name in the folder that its file system allows; 0 when it
// sets no limit or the limit cannot be learnt.
qsizetype NameLimit(const QString& strFolder) {
    const long n = ::pathconf(NativeName(strFolder).constData(), _PC_NAME_MAX);
    return n > 0 ? qsizetype(n) : 0;
}

// strBase + strTail, with the base cut short (never inside a character)
// where the whole name would be longer than nLimit bytes (0: no limit).
QString FittedName(QString strBase, const QString& strTail, qsizetype nLimit) {
    if (nLimit > 0) {
        while (!strBase.isEmpty() && NativeName(strBase + strTail).size() > nLimit) {
            strBase.chop(1);
            if (!strBase.isEmpty() && strBase.back().isHighSurrogate())
                strBase.chop(1);
        }
    }
    return strBase + strTail;
}

// CreateFirstFree, with every candidate fitted to the name limit.
FileOpen CreateFirstFreeFitted(const QString& strFolder, const RunFolderId& folderId,
                               const QString& strBase, const QString& strExt, mode_t mode,
                               qsizetype nLimit, QString* pName) {
    *pName = FittedName(strBase, strExt, nLimit);
    if (!IsRunFolder(strFolder, folderId))
        return Failed(EACCES);
    for (int n = 0; n < INT_MAX; ++n) {
        const QString name =
            FittedName(strBase, n == 0 ? strExt : QStringLiteral("(%1)").arg(n) + strExt, nLimit);
        *pName = name;
        const QByteArray native = NativeName(strFolder + name);
        const int fd = OpenRetrying(native.constData(), kCreateFlags, mode);
        if (fd >= 0)
            return RegularOnly(fd);
        if (errno != EEXIST)
            return Failed(errno);
    }
    return Failed(EEXIST);
}

} // namespace

QString NameFromNative(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            out += QChar(char16_t(p[i]));
            ++i;
            continue;
        }
        const int len = Utf8SequenceAt(p + i, n - i);
        if (len == 0) {
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + i, len);
        i += len;
    }
    return out;
}

QByteArray NativeName(const QString& strName) {
    QByteArray out;
    out.reserve(strName.size());
    const qsizetype n = strName.size();
    qsizetype runStart = 0; // the characters not yet written, up to i
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = strName.at(i).unicode();
        if (c < kEscapeFirst || c > kEscapeLast)
            continue;
        // A low surrogate after a high one is half of a character.
        if (i > 0 && strName.at(i - 1).isHighSurrogate())
            continue;
        out += QStringView(strName).mid(runStart, i - runStart).toUtf8();
        out += char(c - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(strName).mid(runStart).toUtf8();
    return out;
}

QString CurrentFolder() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return NameFromNative(QByteArray(buffer));
}

QList<FolderEntry> ListFolder(const QString& strFolder) {
    QList<FolderEntry> entries;
    DIR* pDir = ::opendir(NativeName(strFolder).constData());
    if (pDir == nullptr)
        return entries;
    while (const dirent* pEntry = ::readdir(pDir)) {
        FolderEntry entry;
        entry.name = QByteArray(pEntry->d_name);
        if (entry.name == "." || entry.name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(pDir), pEntry->d_name, &st, 0) == 0) {
            entry.bFolder = S_ISDIR(st.st_mode);
            entry.nSize = static_cast<qint64>(st.st_size);
            entry.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        }
        entries << entry;
    }
    ::closedir(pDir);
    return entries;
}

RunFolderId MakeRunFolder(const QString& strFolder) {
    const QString strPath = WithoutTrailingSeparator(strFolder);
    if (::mkdir(NativeName(strPath).constData(), 0777) == 0) {
        const std::optional<struct stat> st = FolderAt(strPath);
        if (!st)
            return std::nullopt;
        const FolderIdentity id = IdentityOf(*st);
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        g_madeFolders.push_back(MadeFolder{strPath, id});
        return id;
    }
    if (errno != EEXIST)
        return std::nullopt;
    const std::optional<struct stat> st = FolderAt(strPath);
    if (!st || (st->st_uid != ::geteuid() && !MadeHere(MadeFolder{strPath, IdentityOf(*st)})))
        return std::nullopt;
    return IdentityOf(*st);
}

RunFolderId IdentifyChosenFolder(const QString& strFolder) {
    const std::optional<struct stat> st = FolderAt(strFolder);
    return st ? RunFolderId(IdentityOf(*st)) : std::nullopt;
}

bool IsRunFolder(const QString& strFolder, const RunFolderId& id) {
    const std::optional<struct stat> st = FolderAt(strFolder);
    return st && Holds(*st, id);
}

void RemoveEmptyRunFolder(const QString& strFolder, const RunFolderId& id) {
    const QString strPath = WithoutTrailingSeparator(strFolder);
    const std::optional<struct stat> st = FolderAt(strPath);
    // rmdir succeeds only for an empty folder.
    if (!st || !Holds(*st, id) || ::rmdir(NativeName(strPath).constData()) != 0)
        return;
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    std::erase(g_madeFolders, MadeFolder{strPath, IdentityOf(*st)});
}

FileOpen OpenInputFile(const QString& strPath) {
    const QByteArray native = NativeName(strPath);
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

FileOpen CreateFirstFree(const QString& strFolder, const RunFolderId& folderId,
                         const QString& strBase, const QString& strExt, mode_t mode,
                         QString* pName) {
    return CreateFirstFreeFitted(strFolder, folderId, strBase, strExt, mode, 0, pName);
}

FileOpen CreateReplacing(const QString& strPath, const RunFolderId& folderId) {
    if (!IsRunFolder(strPath.left(strPath.lastIndexOf(QLatin1Char('/')) + 1), folderId))
        return Failed(EACCES);
    const QByteArray native = NativeName(strPath);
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
    return NamesFile(NativeName(strPath), open.st_dev, open.st_ino);
}

bool IdentifyMadeFile(int fd, const QString& strPath, MadeFile* pOut) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *pOut = MadeFile{strPath, st.st_dev, st.st_ino};
    return true;
}

void DeleteMadeFile(MadeFile* pFile) {
    if (!pFile->strPath.isEmpty()) {
        const QByteArray native = NativeName(pFile->strPath);
        if (NamesFile(native, pFile->dev, pFile->ino))
            ::unlink(native.constData());
    }
    *pFile = MadeFile();
}

TemporaryOutcome CreateTemporaryJpeg(const QString& strFolder, const RunFolderId& folderId,
                                     const QString& strBase, const FileFiller& fill,
                                     TemporaryJpeg* pOut) {
    *pOut = TemporaryJpeg();
    QString name;
    const FileOpen created = CreateFirstFreeFitted(strFolder, folderId, strBase, kJpegSuffix, 0600,
                                                   NameLimit(strFolder), &name);
    if (!created.IsOpen())
        return TemporaryOutcome::NotCreated;
    struct stat st {};
    if (::fstat(created.fd, &st) != 0) {
        ::close(created.fd);
        ::unlink(NativeName(strFolder + name).constData());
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
    const QByteArray native = NativeName(temp.strPath);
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
        const QByteArray native = NativeName(pTemp->strPath);
        if (NamesFile(native, pTemp->dev, pTemp->ino))
            ::unlink(native.constData());
    }
    *pTemp = TemporaryJpeg();
}
