#pragma once

#include "pdf/BufferedFile.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <ctime>
#include <optional>
#include <vector>

// The state of one PDF file being written, and the bodies of the objects the
// writers put into it. Every text goes through WritePdfText; lines outside
// stream data end with CR LF, lines of a content stream with LF. Failed
// writes raise FileException.
class PdfWriter {
public:
    // Takes over a new, empty file opened for reading and writing (see
    // pdf/RunFiles.h), named by the path; false when it cannot be taken.
    bool Attach(int fd, const QString& strPath);
    // Flushes, checks that the file is still linked at its path and closes.
    // Throws FileException when the last bytes cannot be written, and
    // FileGoneException when the file is no longer at its path; the file is
    // closed in either case.
    void Close();
    // Closes without reporting anything, keeping what could be written.
    void Abort() noexcept { m_file.Abort(); }
    BufferedFile* File() { return &m_file; }

    // "%PDF-1.2 " and CR LF.
    void WriteHeader();
    void WriteCatalog(int nObject, int nPageTree, bool bUseOutlines);
    // Title, author and subject as PDF text strings (see PdfTextString). The
    // date is taken after the "/Author" line is written: the fixed date when
    // given, else the open file's birth time where the file system reports
    // one, else the current time.
    void WriteInfo(int nObject, const QString& strAuthor, const QString& strSubject,
                   const QString& strTitle, std::optional<std::time_t> tFixedDate);
    void WritePageTree(int nObject, const QStringList& pageNumbers);
    // strContentsRef is the text between "/Contents [" and "]".
    void WritePage(int nObject, int nParent, const QString& strMediaBox, int nFont, int nImage,
                   const QString& strContentsRef);
    void WriteFont(int nObject);

    // Content stream: the header and "<<"; then, once the caller has measured
    // the placement, the rest of the dictionary and the stream's first two
    // lines; then, after the caller wrote the placement line, the tail.
    void BeginContentStream(int nObject);
    void ContentStreamHead(const QString& strLength);
    void ContentStreamTail();

    // Image XObject up to and including its "stream" line; the caller then
    // writes the JPEG bytes and calls EndImageStream.
    void BeginImage(int nObject, const QString& strLength, bool bGray, const QString& strWidth,
                    const QString& strHeight);
    void WriteBytes(const char* data, std::size_t size) { m_file.Write(data, size); }
    void EndImageStream();

    // The cross-reference table of objects 1 to nLastObject, in number order,
    // and the trailer.
    void WriteXrefAndTrailer(int nLastObject);

    // The offset texts of objects numbered above nLastObject are forgotten.
    void ForgetObjectsAbove(int nLastObject);

    // Page object numbers of a combined file, in the order written.
    QStringList m_pageNumbers;

private:
    void Line(const QString& strText);       // text + CR LF
    void StreamLine(const QString& strText); // text + LF
    void BeginObject(int nObject);
    void EndObject();
    QString BirthTimeDate(std::optional<std::time_t> tFixedDate) const;

    BufferedFile m_file;
    // 10-digit offset texts by object number (index 0 is object 1).
    std::vector<QString> m_offsets;
};

// A document text as a PDF string: within U+0000..U+00FF a literal string of
// one byte per character with "(", ")" and "\" escaped; with any character
// above U+00FF a hex string of UTF-16BE with a byte-order mark.
QString PdfTextString(const QString& strText);
