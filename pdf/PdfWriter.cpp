/*
 * Writes a PDF file through a BufferedFile one object at a time, with dictionary lines ending in
 * CR LF and content-stream lines ending in LF. BeginObject records, as ten-digit text, the byte
 * offset at which each numbered object starts. WriteXrefAndTrailer turns the recorded offsets into
 * the cross-reference table and gives 0 to any number never recorded. The header comes first, the
 * table and trailer come last after every object, and Close then finishes the file and checks that
 * it is still at its path.
 */
#include "pdf/PdfWriter.h"

#include "pdf/PdfText.h"
#include "pdf/RunFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLf = QStringLiteral("\n");

// Cross-reference entries need ten digits, so an offset of 1234 gives "0000001234".
QString PaddedOffset(std::int64_t nOffset) {
    QString text = QString::number(nOffset);
    PadXrefOffset(&text);
    return text;
}

} // namespace

// Text with any unit above 0xFF becomes big-endian UTF-16 hex after the FEFF mark, four upper-case
// digits per unit, so U+4E2D gives <FEFF4E2D>. Other text becomes a literal with parentheses and
// backslashes escaped, so a(b gives (a\(b), and each unit is later written as its one byte.
QString PdfTextString(const QString& strText) {
    bool wide = false;
    for (const QChar c : strText) {
        if (c.unicode() > 0xFF) {
            wide = true;
            break;
        }
    }
    if (wide) {
        QString hex = QStringLiteral("<FEFF");
        hex.reserve(5 + strText.size() * 4 + 1);
        for (const QChar c : strText)
            hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        hex += u'>';
        return hex;
    }
    QString literal = QStringLiteral("(");
    literal.reserve(strText.size() + 2);
    for (const QChar c : strText) {
        if (c == u'(' || c == u')' || c == u'\\')
            literal += u'\\';
        literal += c;
    }
    literal += u')';
    return literal;
}

bool PdfWriter::Attach(int fd, const QString& strPath) {
    m_offsets.clear();
    m_pageNumbers.clear();
    return m_file.Attach(fd, strPath);
}

void PdfWriter::Close() {
    try {
        // The buffer is flushed before the link check, so the check sees the finished file. A
        // failed flush closes the file and passes the error on.
        m_file.Flush();
    } catch (...) {
        m_file.Abort();
        throw;
    }
    // A file that StillLinkedAt does not find at its path is closed and reported as
    // FileGoneException with ENOENT.
    if (m_file.IsOpen() && !StillLinkedAt(m_file.Handle(), m_file.Path())) {
        m_file.Abort();
        throw FileGoneException("'" + m_file.Path().toStdString() + "' is no longer in its folder",
                                ENOENT);
    }
    m_file.Close();
}

void PdfWriter::Line(const QString& strText) {
    WritePdfText(&m_file, strText);
    WritePdfText(&m_file, kCrLf);
}

void PdfWriter::StreamLine(const QString& strText) {
    WritePdfText(&m_file, strText);
    WritePdfText(&m_file, kLf);
}

void PdfWriter::BeginObject(int nObject) {
    if (nObject < 1)
        return;
    const auto index = static_cast<std::size_t>(nObject - 1);
    // Object n's offset sits at index n - 1. Growing the vector leaves empty texts for skipped
    // numbers, which the table writes as offset 0. Numbers below 1 are ignored.
    if (m_offsets.size() <= index)
        m_offsets.resize(index + 1);
    // GetLength() includes buffered bytes, so this is the exact offset of the obj line that
    // follows.
    m_offsets[index] = PaddedOffset(m_file.GetLength());
    Line(QString::number(nObject) + QStringLiteral(" 0 obj"));
}

void PdfWriter::EndObject() {
    Line(QStringLiteral("endobj"));
}

void PdfWriter::ForgetObjectsAbove(int nLastObject) {
    // Keeps the offsets of objects 1 to nLastObject; 0 clears them all, and a negative number
    // changes nothing.
    if (nLastObject >= 0 && m_offsets.size() > static_cast<std::size_t>(nLastObject))
        m_offsets.resize(static_cast<std::size_t>(nLastObject));
}

void PdfWriter::WriteHeader() {
    Line(QStringLiteral("%PDF-1.2 "));
}

void PdfWriter::WriteCatalog(int nObject, int nPageTree, bool bUseOutlines) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Type /Catalog"));
    Line(QStringLiteral("/Pages %1 0 R").arg(nPageTree));
    Line(bUseOutlines ? QStringLiteral("/PageMode /UseOutlines")
                      : QStringLiteral("/PageMode /UseNone"));
    Line(QStringLiteral("/PageLayout /SinglePage"));
    Line(QStringLiteral(">>"));
    EndObject();
}

QString PdfWriter::BirthTimeDate(std::optional<std::time_t> tFixedDate) const {
    std::time_t tWhen = 0;
    if (tFixedDate) {
        tWhen = *tFixedDate;
    } else {
        struct statx stx {};
        // The birth time of the open file is asked for through its descriptor with an empty path.
        // When the file system gives none, the current time is used.
        if (::statx(m_file.Handle(), "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 &&
            (stx.stx_mask & STATX_BTIME) != 0)
            tWhen = static_cast<std::time_t>(stx.stx_btime.tv_sec);
        else
            tWhen = std::time(nullptr);
    }
    return FormatPdfDate(tWhen, false);
}

void PdfWriter::WriteInfo(int nObject, const QString& strAuthor, const QString& strSubject,
                          const QString& strTitle, std::optional<std::time_t> tFixedDate) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Producer (Brantiq Software Pvt. Ltd.)"));
    Line(QStringLiteral("/Author ") + PdfTextString(strAuthor));
    // The date is taken once, so both dates carry the same text.
    const QString strDate = BirthTimeDate(tFixedDate);
    Line(QStringLiteral("/CreationDate (D:") + strDate + u')');
    Line(QStringLiteral("/Creator ()"));
    Line(QStringLiteral("/Keywords ()"));
    Line(QStringLiteral("/Subject ") + PdfTextString(strSubject));
    Line(QStringLiteral("/Title ") + PdfTextString(strTitle));
    Line(QStringLiteral("/ModDate (D:") + strDate + u')');
    Line(QStringLiteral(">>"));
    EndObject();
}

void PdfWriter::WritePageTree(int nObject, const QStringList& pageNumbers) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Type /Pages"));
    QString kids = QStringLiteral("/Kids [");
    // Page numbers "3" and "5" give /Kids [3 0 R 5 0 R ] and /Count 2.
    for (const QString& n : pageNumbers)
        kids += n + QStringLiteral(" 0 R ");
    kids += u']';
    Line(kids);
    Line(QStringLiteral("/Count %1").arg(pageNumbers.size()));
    Line(QStringLiteral(">>"));
    EndObject();
}

void PdfWriter::WritePage(int nObject, int nParent, const QString& strMediaBox, int nFont,
                          int nImage, const QString& strContentsRef) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Type /Page"));
    Line(QStringLiteral("/Parent %1 0 R").arg(nParent));
    Line(strMediaBox);
    Line(QStringLiteral("/Resources <<"));
    Line(QStringLiteral("/Font <<"));
    Line(QStringLiteral("/F0 %1 0 R").arg(nFont));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("/XObject <<"));
    // The image resource has the empty name "/", which is the name that "/ Do" in the content
    // stream draws.
    Line(QStringLiteral("/ %1 0 R").arg(nImage));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]"));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("/Contents [") + strContentsRef + u']');
    Line(QStringLiteral(">>"));
    EndObject();
}

void PdfWriter::WriteFont(int nObject) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Type /Font"));
    Line(QStringLiteral("/Subtype /TrueType"));
    Line(QStringLiteral("/Encoding /WinAnsiEncoding"));
    Line(QStringLiteral("/FirstChar 32"));
    Line(QStringLiteral("/LastChar 255"));
    Line(QStringLiteral("/BaseFont /Helvetica"));
    Line(QStringLiteral("/Name /F0"));
    Line(QStringLiteral(">>"));
    EndObject();
}

void PdfWriter::BeginContentStream(int nObject) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
}

// /Length comes before the stream, so the caller passes it ready. Between this head and
// ContentStreamTail, the caller writes the placement line without its line end.
void PdfWriter::ContentStreamHead(const QString& strLength) {
    Line(QStringLiteral("/Length ") + strLength);
    Line(QStringLiteral("/Filter []"));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("stream"));
    StreamLine(QStringLiteral("/F0 10 Tf"));
    StreamLine(QStringLiteral("q"));
}

void PdfWriter::ContentStreamTail() {
    // The line feed ending the placement line, then the drawing of the image.
    WritePdfText(&m_file, kLf);
    // From the head on, the stream holds 10 bytes for /F0 10 Tf, 2 for q, the placement line's 10
    // fixed bytes plus its digits, 1 for its line feed, 5 for / Do and 2 for Q. These are the 30
    // bytes ContentLengthText adds to the digits. The empty line's feed is the end of line before
    // endstream.
    StreamLine(QStringLiteral("/ Do"));
    StreamLine(QStringLiteral("Q"));
    StreamLine(QString());
    Line(QStringLiteral("endstream"));
    EndObject();
}

// After this, the caller writes the JPEG bytes, strLength of them, and ends with EndImageStream.
void PdfWriter::BeginImage(int nObject, const QString& strLength, bool bGray,
                           const QString& strWidth, const QString& strHeight) {
    BeginObject(nObject);
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Length ") + strLength);
    Line(QStringLiteral("/Filter [/DCTDecode ]"));
    Line(QStringLiteral("/Type /XObject"));
    Line(QStringLiteral("/Subtype /Image"));
    Line(bGray ? QStringLiteral("/ColorSpace /DeviceGray")
               : QStringLiteral("/ColorSpace /DeviceRGB"));
    Line(QStringLiteral("/Width ") + strWidth);
    Line(QStringLiteral("/Height ") + strHeight);
    Line(QStringLiteral("/BitsPerComponent 8"));
    Line(QStringLiteral("/Name /"));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("stream"));
}

void PdfWriter::EndImageStream() {
    WritePdfText(&m_file, kLf);
    Line(QStringLiteral("endstream"));
    EndObject();
}

void PdfWriter::WriteXrefAndTrailer(int nLastObject) {
    // The offset is taken before the xref line, so startxref points at its first byte.
    const std::int64_t nXref = m_file.GetLength();
    const QString strSize = QString::number(nLastObject + 1);
    Line(QStringLiteral("xref"));
    Line(QStringLiteral("0 ") + strSize);
    // Every entry is 20 bytes: ten digits, a space, five digits, a space, a letter, then CR LF.
    Line(QStringLiteral("0000000000 65535 f"));
    for (int n = 1; n <= nLastObject; ++n) {
        const auto index = static_cast<std::size_t>(n - 1);
        const QString& offset = index < m_offsets.size() ? m_offsets[index] : QString();
        Line((offset.isEmpty() ? PaddedOffset(0) : offset) + QStringLiteral(" 00000 n"));
    }
    Line(QStringLiteral("trailer"));
    Line(QStringLiteral("<<"));
    Line(QStringLiteral("/Size ") + strSize);
    // The catalog is taken to be object 1 and the info dictionary object 2.
    Line(QStringLiteral("/Root 1 0 R"));
    Line(QStringLiteral("/Info 2 0 R"));
    Line(QStringLiteral(">>"));
    Line(QStringLiteral("startxref"));
    Line(QString::number(nXref));
    Line(QStringLiteral("%%EOF"));
}
