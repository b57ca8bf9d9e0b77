#pragma once

#include <QString>

// The texts a conversion run shows about its files: the writers' row texts
// and message, and the reasons an image or an output file is refused. They
// are shown exactly as they stand.
namespace FileTexts {

// Column 3 of a row whose objects could not be written, whatever the cause.
inline const QString kLowDiskSpace = QStringLiteral("Low Disk Space");
// Column 3 of a row whose temporary JPEG could not be opened.
inline const QString kUnableToOpenFile = QStringLiteral("Unable to Open File");
// The plain message box when a PDF file cannot be created.
inline const QString kUnableToCreatePdf = QStringLiteral("Unable to create PDF");

// The engine's reason when the JPEG bytes of an image could not be written
// into its temporary file; a row shows it also when the bytes were prepared
// ahead and only written at the row's turn.
inline const QString kJpegNotWritten =
    QStringLiteral("The JPEG file could not be written (the disk may be full)");

// The engine's reason for an image path that leads to a named pipe, a
// device, a socket or a folder: such a file is not read at all, since
// reading it could block the run for good or never end.
inline const QString kImageNotRegular =
    QStringLiteral("The image is not a regular file (it is a folder, a pipe or a device)");

// Column 3 of a row whose temporary JPEG could not be created in the run
// folder (before the engine was asked to save anything).
inline const QString kTemporaryNotCreated =
    QStringLiteral("The temporary JPEG file could not be created in the run folder");

// Column 3 of every row of a one-file run when the run folder already holds
// a "Zephyra.pdf" that is a pipe, a device or a socket: it is neither
// written into nor replaced.
inline const QString kPdfNameNotRegular =
    QStringLiteral("Zephyra.pdf in the run folder is not a regular file");

// Column 3 of every row that claimed a PDF file which was no longer in the
// run folder when it was finished (the folder was removed, or the name now
// leads to another file).
inline const QString kPdfGone =
    QStringLiteral("The PDF file was removed from the run folder before it was finished");

} // namespace FileTexts
