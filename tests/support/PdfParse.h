#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Reads back what the PDF writers produce, checking the cross-reference
// table and trailer on the way: every in-use entry is 20 bytes and points at
// the header of its own object, "startxref" gives the offset of "xref", and
// the entry count matches the subsection line and "/Size".
struct ParsedPdf {
    QByteArray bytes;
    std::vector<long long> offsets; // by object number; [0] unused
    long long xref = -1;
    bool ok = false;
};

// Parses and checks the file; failures are reported through gtest.
ParsedPdf ParsePdf(const QByteArray& bytes, int nExpectedEntries);

// The bytes of object n, from its header line to its "endobj" line
// inclusive; a stream is skipped by its /Length.
QByteArray PdfObject(const ParsedPdf& pdf, int n);

// The data of the stream in an object, by its /Length; checks that the data
// is followed by LF, "endstream" and "endobj".
QByteArray PdfStreamData(const QByteArray& object);

// Width, height, component count and whether it is a baseline frame, from
// the first frame header of a JPEG; all zero when none is found.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    bool baseline = false;
};
JpegFrame ReadJpegFrame(const QByteArray& jpeg);
