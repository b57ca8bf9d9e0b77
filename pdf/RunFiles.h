#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

class BufferedFile;

// File names. The file system names a file with bytes; the program holds
// every name and path as text. A name is read as UTF-8, and each byte that is
// no part of valid UTF-8 (a name written in Latin-1, say) is held as the lone
// surrogate U+DC00 + byte: the views show it as a replacement mark, and it
// turns back into that very byte. So every file that a folder lists, or that
// a command line names, is opened again by its text, and a name made from
// it (the PDF's) carries the same bytes. Every path the program hands to the
// file system goes through NativeName.
QString NameFromNative(const QByteArray& bytes);
QByteArray NativeName(const QString& strName);

// The current folder, as the file system names it; empty when it cannot be
// read (it was removed, or its path is longer than the system's limit).
QString CurrentFolder();

// An entry that lies directly in a folder, by the bytes of its name, with
// what the file system tells of what it leads to (links followed). An entry
// that cannot be looked at counts as an empty file of no date.
struct FolderEntry {
    QByteArray name;
    bool bFolder = false;
    qint64 nSize = 0;
    QDateTime modified;
    bool operator==(const FolderEntry&) const = default;
};

// The folder's entries but "." and "..", in the order the file system lists
// them, names that are no valid UTF-8 included (Qt's listings pass those
// over); none when the folder cannot be read.
QList<FolderEntry> ListFolder(const QString& strFolder);

// How a conversion run opens its files. Each open is a single system call
// with the flags that make it safe, followed by a look at what was opened,
// never a look at the name followed by an open that another process could
// race:
//  - an image is opened without blocking and read only when it is a regular
//    file, so a named pipe or a device never holds the run up;
//  - an output is created new and exclusively (O_CREAT | O_EXCL), which
//    neither follows a symbolic link nor opens anything that already has the
//    name; "Zephyra.pdf" alone replaces the directory entry of a regular file
//    or a link of its name, and refuses any other kind of entry;
//  - the temporary JPEG is this user's alone and is deleted only while its
//    name still holds the file made for it.
// Every descriptor is close-on-exec.

// The outcome of an open: a descriptor, or why there is none.
struct FileOpen {
    int fd = -1;
    int error = 0;           // the errno of the failure; 0 on success
    bool notRegular = false; // refused: a pipe, a device, a socket (or, for an image, a folder)

    bool IsOpen() const { return fd >= 0; }
};

// Opens an existing file for reading. Links are followed (an image may be
// one); anything but a regular file at the end of them is closed again at
// once and refused, without having blocked.
FileOpen OpenInputFile(const QString& strPath);

// A folder as the file system knows it, whatever its name.
struct FolderIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// How a run holds its run folder: by its identity, whatever owner the file
// system reports for it (a network or user-space file system may report
// another user, or a fixed one, even for a folder this program has just
// made). The identity is taken when this program makes the folder, or when
// the user names a folder as the run folder. A run writes and removes files
// only in its run folder, and before each file it makes there it looks again
// that the name still leads to that very folder, not through a link. A link
// at the run folder's name, or a folder that this program did not make and
// that belongs to someone else (anyone can foresee the name in a shared
// output location and prepare it), is never written into nor cleaned up.
// Without an identity a run holds no folder and makes no file.
using RunFolderId = std::optional<FolderIdentity>;

// Makes the run folder (the path without its trailing '/') and takes its
// identity. A folder already at the name is taken when this program made it
// (two runs within one second share their time stamp) or when it is this
// user's own; a link there, or any other entry, gives nothing.
RunFolderId MakeRunFolder(const QString& strFolder);

// The identity of the folder that the user named (links resolved by the
// caller), whoever owns it; nothing when it is no folder.
RunFolderId IdentifyChosenFolder(const QString& strFolder);

// Whether the path (with or without its trailing '/') still names the run
// folder itself.
bool IsRunFolder(const QString& strFolder, const RunFolderId& id);

// Removes the run folder if it is still the run folder and empty.
void RemoveEmptyRunFolder(const QString& strFolder, const RunFolderId& id);

// Writes all the bytes; false on failure, with errno set.
bool WriteWhole(int fd, const void* data, std::size_t size);

// Creates strBase + strExt in the run folder (which ends with '/'), or, when
// that name is taken by anything at all, the first free strBase + "(n)" +
// strExt for n = 1, 2, ...; exclusively, for reading and writing, with the
// permission bits given (before the umask). *pName gets the name of the last
// candidate tried, the one created on success. Not in the run folder: EACCES.
FileOpen CreateFirstFree(const QString& strFolder, const RunFolderId& folderId,
                         const QString& strBase, const QString& strExt, mode_t mode,
                         QString* pName);

// Creates the file at the path in the run folder anew for reading and
// writing. A regular file or a symbolic link of that name has its directory
// entry replaced: the link's target and any other link to the old file keep
// their content. A folder of that name gives EISDIR; a pipe, a device or a
// socket is refused (notRegular) and left as it is. Not in the run folder:
// EACCES.
FileOpen CreateReplacing(const QString& strPath, const RunFolderId& folderId);

// A file that the run made, known by its identity.
struct MadeFile {
    QString strPath; // empty when there is none
    dev_t dev = 0;
    ino_t ino = 0;
};

// The open file, as made at the path; false when it cannot be looked at.
bool IdentifyMadeFile(int fd, const QString& strPath, MadeFile* pOut);

// Deletes the file, provided its name still holds the file made, and forgets it.
void DeleteMadeFile(MadeFile* pFile);

// True while the open file is the one its path names: linked, and the same
// file (not a link to it) at the path.
bool StillLinkedAt(int fd, const QString& strPath);

// The temporary JPEG of one image in the run folder.
struct TemporaryJpeg {
    QString strPath;          // empty when there is none
    std::int64_t nLength = 0; // its length in bytes once filled
    dev_t dev = 0;
    ino_t ino = 0;
};

// Writes a new file's bytes through its descriptor; false when it could not
// (the filler keeps its own reason). It must not close the descriptor.
using FileFiller = std::function<bool(int fd)>;

enum class TemporaryOutcome {
    Written,    // *pOut describes the filled file
    NotCreated, // no file could be created in the folder (nothing was asked of the
                // filler), or the filled file could not be closed (it is deleted again)
    NotFilled,  // the filler failed; the file is deleted again
};

// Creates the temporary JPEG for the base name in the run folder (which ends
// with '/'): base.jpeg, or, when that name is taken, the first free
// base(n).jpeg, exclusively and readable and writable by this user alone;
// has the filler write it (the engine's save, or bytes prepared in memory)
// and takes its length. Nobody sees the name: where a name would be longer
// than the folder's file system allows, the base is cut short to fit.
TemporaryOutcome CreateTemporaryJpeg(const QString& strFolder, const RunFolderId& folderId,
                                     const QString& strBase, const FileFiller& fill,
                                     TemporaryJpeg* pOut);

// Opens the temporary JPEG again for reading: only the very file that
// CreateTemporaryJpeg made, still at its name. False otherwise.
bool OpenTemporaryJpeg(const TemporaryJpeg& temp, BufferedFile* pFile);

// Deletes the temporary JPEG, provided its name still holds the file made
// for it, and forgets it.
void DeleteTemporaryJpeg(TemporaryJpeg* pTemp);
