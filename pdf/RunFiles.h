#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

class BufferedFile;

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

// Whether the run folder (with or without its trailing '/') is a folder of
// this user's own and not a link. A run writes and removes files only in
// such a folder: a link or another user's folder lying at the run folder's
// name (which anyone can foresee in a shared output location) is never
// written into.
bool IsOwnRunFolder(const QString& strFolder);

// Writes all the bytes; false on failure, with errno set.
bool WriteWhole(int fd, const void* data, std::size_t size);

// Creates strBase + strExt in the folder (which ends with '/'), or, when that
// name is taken by anything at all, the first free strBase + "(n)" + strExt
// for n = 1, 2, ...; exclusively, for reading and writing, with the
// permission bits given (before the umask). *pName gets the name of the last
// candidate tried, the one created on success.
FileOpen CreateFirstFree(const QString& strFolder, const QString& strBase, const QString& strExt,
                         mode_t mode, QString* pName);

// Creates the file at the path anew for reading and writing. A regular file
// or a symbolic link of that name has its directory entry replaced: the
// link's target and any other link to the old file keep their content. A
// folder of that name gives EISDIR; a pipe, a device or a socket is refused
// (notRegular) and left as it is.
FileOpen CreateReplacing(const QString& strPath);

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
// and takes its length.
TemporaryOutcome CreateTemporaryJpeg(const QString& strFolder, const QString& strBase,
                                     const FileFiller& fill, TemporaryJpeg* pOut);

// Opens the temporary JPEG again for reading: only the very file that
// CreateTemporaryJpeg made, still at its name. False otherwise.
bool OpenTemporaryJpeg(const TemporaryJpeg& temp, BufferedFile* pFile);

// Deletes the temporary JPEG, provided its name still holds the file made
// for it, and forgets it.
void DeleteTemporaryJpeg(TemporaryJpeg* pTemp);
