/*
 * Checks and takes apart the exact byte layout the PDF writers produce, with CR LF line ends
 * throughout. ParsePdf starts from the %%EOF tail, reads the startxref value and follows it to the
 * cross-reference table. It checks each table entry against its object's header, then checks the
 * trailer, and records the object offsets. Any mismatch is reported through gtest and leaves ok
 * false. PdfObject cuts one object out by those offsets, PdfStreamData takes the stream bytes out
 * of such an object, and ReadJpegFrame reads the first frame header of JPEG data.
 */
#include "support/PdfParse.h"

#include <gtest/gtest.h>

namespace {

long long ParseLong(const QByteArray& text, bool* pOk) {
    return text.toLongLong(pOk);
}

} // namespace

ParsedPdf ParsePdf(const QByteArray& bytes, int nExpectedEntries) {
    ParsedPdf pdf;
    pdf.bytes = bytes;
    const QByteArray tail = "\r\n%%EOF\r\n";
    if (!bytes.endsWith(tail)) {
        ADD_FAILURE() << "the file does not end with %%EOF and CR LF";
        return pdf;
    }
    // lastIndexOf finds the final startxref, the one whose value sits just before the tail.
    const qsizetype startxref = bytes.lastIndexOf("startxref\r\n");
    if (startxref < 0) {
        ADD_FAILURE() << "no startxref";
        return pdf;
    }
    // 11 is the length of "startxref\r\n", so numberAt is where the offset digits begin; they run
    // up to the tail. For a file ending "startxref\r\n1234\r\n%%EOF\r\n", the mid is "1234".
    const qsizetype numberAt = startxref + 11;
    bool ok = false;
    pdf.xref = ParseLong(bytes.mid(numberAt, bytes.size() - tail.size() - numberAt), &ok);
    if (!ok || pdf.xref < 0 || pdf.xref >= bytes.size()) {
        ADD_FAILURE() << "startxref is not an offset in the file";
        return pdf;
    }
    // The table must hold one subsection that starts at object 0 with exactly nExpectedEntries
    // entries. For 5 entries the head is "xref\r\n0 5\r\n".
    const QByteArray head = "xref\r\n0 " + QByteArray::number(nExpectedEntries) + "\r\n";
    if (bytes.mid(pdf.xref, head.size()) != head) {
        ADD_FAILURE() << "startxref does not point at 'xref' with " << nExpectedEntries
                      << " entries: " << bytes.mid(pdf.xref, 20).toStdString();
        return pdf;
    }
    qsizetype at = pdf.xref + head.size();
    // Entry 0 must be the head of the free list, with generation 65535, as the PDF format
    // requires.
    if (bytes.mid(at, 20) != "0000000000 65535 f\r\n") {
        ADD_FAILURE() << "the free entry is not the first entry";
        return pdf;
    }
    at += 20;
    // Slot 0 keeps -1 for good. Slots 1 to n-1 are filled below, so a failure partway leaves -1 in
    // the slots not yet reached.
    pdf.offsets.assign(static_cast<std::size_t>(nExpectedEntries), -1);
    // Each entry is 20 bytes: ten offset digits, a space, generation 00000, a space, n and CR LF.
    // An offset counts only when the bytes there begin with that object's own header; entry 3 must
    // point at "3 0 obj\r\n".
    for (int n = 1; n < nExpectedEntries; ++n, at += 20) {
        const QByteArray entry = bytes.mid(at, 20);
        if (entry.size() != 20 || !entry.endsWith(" 00000 n\r\n")) {
            ADD_FAILURE() << "entry " << n
                          << " is not a 20-byte in-use entry: " << entry.toStdString();
            return pdf;
        }
        const long long offset = ParseLong(entry.left(10), &ok);
        const QByteArray objHeader = QByteArray::number(n) + " 0 obj\r\n";
        if (!ok || bytes.mid(offset, objHeader.size()) != objHeader) {
            ADD_FAILURE() << "entry " << n << " does not point at its object";
            return pdf;
        }
        pdf.offsets[static_cast<std::size_t>(n)] = offset;
    }
    // The trailer must follow the last entry directly, name object 1 as Root and object 2 as Info,
    // and end with the startxref keyword.
    const QByteArray trailer = "trailer\r\n<<\r\n/Size " + QByteArray::number(nExpectedEntries) +
                               "\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n";
    if (bytes.mid(at, trailer.size()) != trailer) {
        ADD_FAILURE() << "unexpected trailer: " << bytes.mid(at, trailer.size()).toStdString();
        return pdf;
    }
    // The trailer's end must fall exactly where the offset digits begin, so nothing may sit
    // between them.
    if (at + trailer.size() != numberAt) {
        ADD_FAILURE() << "bytes between the trailer and the startxref value";
        return pdf;
    }
    pdf.ok = true;
    return pdf;
}

QByteArray PdfObject(const ParsedPdf& pdf, int n) {
    // An unparsed file, object 0 and numbers past the table all give an empty result.
    if (!pdf.ok || n <= 0 || static_cast<std::size_t>(n) >= pdf.offsets.size())
        return {};
    const qsizetype start = pdf.offsets[static_cast<std::size_t>(n)];
    // The dictionary is taken to end at the first line holding only ">>" at or after the object's
    // header.
    const qsizetype dictEnd = pdf.bytes.indexOf("\r\n>>\r\n", start);
    if (dictEnd < 0)
        return {};
    const qsizetype afterDict = dictEnd + 6;
    // For a stream object, the data is skipped by its /Length instead of being searched for
    // "endobj", since binary data may contain that text. The end then adds the LF, endstream and
    // endobj lines; sizeof counts the terminating zero, hence the -1.
    if (pdf.bytes.mid(afterDict, 8) == "stream\r\n") {
        const QByteArray dict = pdf.bytes.mid(start, afterDict - start);
        const qsizetype lengthAt = dict.indexOf("/Length ");
        const qsizetype lengthEnd = dict.indexOf("\r\n", lengthAt);
        const long long length = dict.mid(lengthAt + 8, lengthEnd - lengthAt - 8).toLongLong();
        const qsizetype end =
            afterDict + 8 + length + qsizetype(sizeof "\nendstream\r\nendobj\r\n") - 1;
        return pdf.bytes.mid(start, end - start);
    }
    // Without a stream, the object ends after its first endobj line, CR LF included (+8).
    const qsizetype end = pdf.bytes.indexOf("endobj\r\n", start);
    return end < 0 ? QByteArray() : pdf.bytes.mid(start, end + 8 - start);
}

QByteArray PdfStreamData(const QByteArray& object) {
    const qsizetype lengthAt = object.indexOf("/Length ");
    // The data begins right after the 12 bytes ">>\r\nstream\r\n", which gives dataAt.
    const qsizetype streamAt = object.indexOf(">>\r\nstream\r\n");
    if (lengthAt < 0 || streamAt < 0) {
        ADD_FAILURE() << "no stream in the object";
        return {};
    }
    const qsizetype lengthEnd = object.indexOf("\r\n", lengthAt);
    const long long length = object.mid(lengthAt + 8, lengthEnd - lengthAt - 8).toLongLong();
    const qsizetype dataAt = streamAt + 12;
    // Everything after the data must be exactly the closing lines, so a /Length that is too short
    // or too long fails here.
    EXPECT_EQ(object.mid(dataAt + length), QByteArray("\nendstream\r\nendobj\r\n"))
        << "the stream's /Length does not end its data";
    return object.mid(dataAt, length);
}

// Walks the marker segments that follow the start-of-image bytes FF D8. Each segment is FF, a
// marker byte, and a two-byte big-endian length that counts itself but not the marker, hence at +=
// 2 + length.
JpegFrame ReadJpegFrame(const QByteArray& jpeg) {
    JpegFrame frame;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return frame;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        // A byte other than FF where a marker belongs ends the walk with all fields zero.
        if (byte(at) != 0xFF)
            return frame;
        const unsigned char marker = byte(at + 1);
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        // In the JPEG standard, markers C0 to CF are start-of-frame markers except C4, C8 and CC.
        // C0 is the baseline one.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (at + 10 > jpeg.size())
                return frame;
            // After the marker come the segment length (2 bytes) and the sample precision (1
            // byte), then height, width and component count. So the height starts 5 bytes past the
            // marker's FF.
            frame.height = (byte(at + 5) << 8) | byte(at + 6);
            frame.width = (byte(at + 7) << 8) | byte(at + 8);
            frame.components = byte(at + 9);
            frame.baseline = marker == 0xC0;
            return frame;
        }
        at += 2 + length;
    }
    return frame;
}
