/*
 * Builds sample image files in memory for tests, each returned as encoded bytes in a QByteArray.
 * Quarters and Quadrants paint four-colour test pictures; Jpeg, CmykJpeg and ArithmeticJpeg
 * compress through TurboJPEG or the plain libjpeg interface, and WithOrientation splices an Exif
 * orientation into a finished JPEG. Tiff, RawTiff, GreyAlphaPng and Ico write their containers
 * byte by byte with small local put16/put32 helpers, reserving or computing offsets before the
 * data they point to. Most functions first convert the picture to a fixed Qt format so the byte
 * layout they copy is known, and Crc32 serves the PNG chunk writer.
 */
#include "ImageSamples.h"

#include <QBuffer>
#include <QImageWriter>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace samples {

// Quarter index = (lower half ? 2 : 0) + (right half ? 1 : 0): colours[0] top-left, [1] top-right,
// [2] bottom-left, [3] bottom-right. Halves use integer division, so for width 5 columns 0-1 are
// left and 2-4 right.
QImage Quarters(int width, int height, const QColor (&colours)[4], QImage::Format format) {
    if (format == QImage::Format_Indexed8) {
        // Qt's own conversion would fit the colours to a fixed palette.
        QImage img(width, height, QImage::Format_Indexed8);
        img.setColorTable(
            {colours[0].rgba(), colours[1].rgba(), colours[2].rgba(), colours[3].rgba()});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)));
        return img;
    }
    // Every other format is painted in ARGB32 and converted once at the end.
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int quarter = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            img.setPixelColor(x, y, colours[quarter]);
        }
    }
    return img.convertToFormat(format);
}

QImage Quadrants(int width, int height, QImage::Format format) {
    // Red top-left, green top-right, blue bottom-left, yellow bottom-right.
    const QColor colours[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                               QColor(255, 255, 0)};
    return Quarters(width, height, colours, format);
}

QByteArray Jpeg(const QImage& picture, int quality, bool progressive) {
    // Grayscale8 is compressed as one grey channel with grey subsampling; anything else becomes
    // RGB888 with 4:4:4 sampling.
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage src = grey ? picture : picture.convertToFormat(QImage::Format_RGB888);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // bytesPerLine is passed as the pitch because Qt scanlines may carry padding past width * 3.
    const int rc =
        tjCompress2(tj, src.constBits(), src.width(), int(src.bytesPerLine()), src.height(),
                    grey ? TJPF_GRAY : TJPF_RGB, &out, &size, grey ? TJSAMP_GRAY : TJSAMP_444,
                    quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    // A failed compression gives an empty array.
    QByteArray bytes =
        rc == 0 ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(size)) : QByteArray();
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

namespace {

// Inks for an RGB colour, 0 = none, 255 = full.
void InksOf(int r, int g, int b, unsigned char* cmyk) {
    // K is how far the brightest component falls short of white; each other ink is scaled to the
    // range left. Example: (128, 64, 0) gives k = 127, cyan 0, magenta 64*255/128 = 127, yellow
    // 255.
    const int k = 255 - std::max({r, g, b});
    // Pure black (k = 255) would divide by zero, so its coloured inks are set to 0.
    const auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
    cmyk[0] = static_cast<unsigned char>(ink(r));
    cmyk[1] = static_cast<unsigned char>(ink(g));
    cmyk[2] = static_cast<unsigned char>(ink(b));
    cmyk[3] = static_cast<unsigned char>(k);
}

// Packs four ink bytes per pixel with no row padding, as LibJpeg and TurboJPEG with pitch 0
// expect; inverted stores 255 - ink for every channel, K included.
std::vector<unsigned char> InkPlanes(const QImage& rgb, bool inverted) {
    const QImage src = rgb.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> cmyk(std::size_t(src.width()) * src.height() * 4);
    for (int y = 0; y < src.height(); ++y) {
        const uchar* s = src.constScanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            unsigned char* d = &cmyk[(std::size_t(y) * src.width() + x) * 4];
            InksOf(s[3 * x], s[3 * x + 1], s[3 * x + 2], d);
            if (inverted) {
                for (int c = 0; c < 4; ++c)
                    d[c] = static_cast<unsigned char>(255 - d[c]);
            }
        }
    }
    return cmyk;
}

// Compresses with the plain libjpeg interface; prepare sets what differs.
template <class Prepare>
QByteArray LibJpeg(int width, int height, int components, J_COLOR_SPACE space,
                   const unsigned char* pixels, Prepare prepare) {
    // Order matters: the colour space must be set before jpeg_set_defaults, and prepare runs after
    // the defaults and the forced-baseline quality 100 so its settings override them.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The memory destination hands back a malloc'd buffer, which is copied into the QByteArray and
    // then released with std::free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    prepare(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are read from a packed buffer of width * components bytes each.
        JSAMPROW row = const_cast<unsigned char*>(pixels + std::size_t(cinfo.next_scanline) *
                                                               width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

} // namespace

QByteArray CmykJpeg(const QImage& rgb888, bool adobe) {
    // Adobe mode feeds inverted inks to TurboJPEG; otherwise plain inks go through libjpeg.
    const std::vector<unsigned char> cmyk = InkPlanes(rgb888, adobe);
    if (adobe) {
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Pitch 0 tells TurboJPEG the rows are packed.
        tjCompress2(tj, cmyk.data(), rgb888.width(), 0, rgb888.height(), TJPF_CMYK, &out, &size,
                    TJSAMP_444, 100, 0);
        QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
        tjFree(out);
        tjDestroy(tj);
        return bytes;
    }
    return LibJpeg(rgb888.width(), rgb888.height(), 4, JCS_CMYK, cmyk.data(),
                   [](jpeg_compress_struct& c) {
                       jpeg_set_colorspace(&c, JCS_CMYK);
                       c.write_Adobe_marker = FALSE;
                       c.write_JFIF_header = FALSE;
                   });
}

QByteArray ArithmeticJpeg(const QImage& rgb888) {
    const QImage src = rgb888.convertToFormat(QImage::Format_RGB888);
    // Rows are copied out of the QImage to drop scanline padding, since LibJpeg reads packed rows.
    std::vector<unsigned char> packed(std::size_t(src.width()) * src.height() * 3);
    for (int y = 0; y < src.height(); ++y)
        std::copy_n(src.constScanLine(y), src.width() * 3,
                    packed.data() + std::size_t(y) * src.width() * 3);
    return LibJpeg(src.width(), src.height(), 3, JCS_RGB, packed.data(),
                   [](jpeg_compress_struct& c) {
                       c.arith_code = TRUE;
                       for (int i = 0; i < c.num_components; ++i)
                           c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
                   });
}

QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool bigEndian) {
    // put16 and put32 write in the TIFF byte order chosen by bigEndian, matching the "MM" or "II"
    // mark.
    const auto put16 = [bigEndian](QByteArray& b, unsigned v) {
        const char hi = char(v >> 8), lo = char(v & 0xFF);
        b.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    };
    const auto put32 = [&](QByteArray& b, unsigned v) {
        if (bigEndian) {
            put16(b, v >> 16);
            put16(b, v & 0xFFFF);
        } else {
            put16(b, v & 0xFFFF);
            put16(b, v >> 16);
        }
    };
    // A minimal TIFF: header, one IFD at offset 8 with a single SHORT Orientation entry, value in
    // the first two of its four value bytes, and no next IFD, 26 bytes in all.
    QByteArray tiff;
    tiff.append(bigEndian ? "MM" : "II");
    put16(tiff, 42);
    put32(tiff, 8);
    put16(tiff, 1);      // one entry
    put16(tiff, 0x0112); // Orientation
    put16(tiff, 3);      // SHORT
    put32(tiff, 1);      // one value
    put16(tiff, unsigned(orientation));
    put16(tiff, 0); // padding of the value field
    put32(tiff, 0); // no next IFD

    QByteArray segment("\xFF\xE1", 2);
    // The APP1 length counts its own two bytes, the six-byte Exif mark and the TIFF, so 34 here.
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append("Exif\0\0", 6).append(tiff);
    // The segment goes right after the first two bytes (the start-of-image marker), ahead of any
    // segment the JPEG already had.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Empty when Qt cannot write the format.
QByteArray Encode(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        return {};
    return bytes;
}

QByteArray Tiff(const QList<QImage>& pages, int orientation) {
    // Little-endian header; bytes 4..7 hold the first IFD offset, left zero until the first page
    // is written.
    QByteArray out("II*\0\0\0\0\0", 8);
    const auto put16 = [](QByteArray& b, unsigned v) {
        b.append(char(v & 0xFF)).append(char(v >> 8));
    };
    const auto put32 = [&](QByteArray& b, unsigned v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    const auto set32 = [](QByteArray& b, qsizetype at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // After each page linkAt moves to that IFD's next-offset field, so the next page's IFD is
    // chained in by patching it; the last stays 0, as does the header when pages is empty.
    qsizetype linkAt = 4; // where the offset of the next IFD goes
    for (const QImage& page : pages) {
        // Each page is one uncompressed, contiguous RGB strip, 8 bits per sample.
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const unsigned w = unsigned(rgb.width()), h = unsigned(rgb.height());
        const unsigned dataAt = unsigned(out.size());
        for (int y = 0; y < rgb.height(); ++y)
            out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(w) * 3);
        // Padding keeps the BitsPerSample array and the IFD at even offsets.
        if (out.size() % 2)
            out.append('\0');
        const unsigned bitsAt = unsigned(out.size());
        put16(out, 8);
        put16(out, 8);
        put16(out, 8);
        const unsigned ifdAt = unsigned(out.size());
        set32(out, linkAt, ifdAt);

        struct Entry {
            unsigned tag, type, count, value;
        };
        // Entries are in ascending tag order; inserting Orientation (274) at index 6 puts it
        // between StripOffsets (273) and SamplesPerPixel (277).
        QList<Entry> entries = {
            {256, 4, 1, w},         {257, 4, 1, h},      {258, 3, 3, bitsAt}, {259, 3, 1, 1},
            {262, 3, 1, 2},         {273, 4, 1, dataAt}, {277, 3, 1, 3},      {278, 4, 1, h},
            {279, 4, 1, w * h * 3}, {284, 3, 1, 1},
        };
        if (orientation > 0)
            entries.insert(6, Entry{274, 3, 1, unsigned(orientation)});
        put16(out, unsigned(entries.size()));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // A single SHORT is written left-justified in the four-byte value field; every other
            // entry here fits a LONG or is an offset.
            if (e.type == 3 && e.count == 1) {
                put16(out, e.value);
                put16(out, 0);
            } else {
                put32(out, e.value);
            }
        }
        linkAt = out.size();
        put32(out, 0);
    }
    return out;
}

namespace {

// PNG numbers are big-endian.
void Append32(QByteArray& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void AppendChunk(QByteArray& png, const char* type, const QByteArray& body) {
    // The chunk length counts only the body, while the CRC covers the type and body together.
    Append32(png, std::uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    png.append(typed);
    Append32(png, Crc32(typed));
}

// A zlib stream of stored (uncompressed) blocks.
QByteArray Stored(const QByteArray& data) {
    // Blocks hold at most 65535 bytes; 70000 bytes give one block of 65535 then a final one of
    // 4465. Empty data still gets one final empty block.
    QByteArray z("\x78\x01", 2);
    qsizetype at = 0;
    do {
        const qsizetype n = std::min<qsizetype>(65535, data.size() - at);
        z.append(char(at + n == data.size() ? 1 : 0));
        z.append(char(n & 0xFF)).append(char(n >> 8));
        // NLEN is the ones' complement of LEN, both little-endian.
        z.append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
        z.append(data.mid(at, n));
        at += n;
    } while (at < data.size());
    // Adler-32 of the uncompressed data, appended big-endian.
    std::uint32_t a = 1, b = 0;
    for (char ch : data) {
        a = (a + uchar(ch)) % 65521;
        b = (b + a) % 65521;
    }
    Append32(z, b << 16 | a);
    return z;
}

} // namespace

// Writes a grey-plus-alpha PNG (colour type 4) by hand, with one filter byte 0 at the start of
// every row.
QByteArray GreyAlphaPng(const QImage& picture, int bitDepth) {
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray rows;
    for (int y = 0; y < src.height(); ++y) {
        rows.append('\0'); // no filter
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            for (int v : {qGray(c), qAlpha(c)}) {
                rows.append(char(v));
                // At depth 16 each 8-bit value is written twice, which equals v * 257, so 255
                // becomes 65535.
                if (bitDepth == 16)
                    rows.append(char(v)); // v * 257
            }
        }
    }
    QByteArray header;
    Append32(header, std::uint32_t(src.width()));
    Append32(header, std::uint32_t(src.height()));
    // Compression, filter and interlace methods are all 0.
    header.append(char(bitDepth)).append(char(4)).append('\0').append('\0').append('\0');
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", Stored(rows));
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray Ico(const QList<QImage>& pictures, int pngFrom) {
    // Each picture is written as an icon file of its own; their directory
    // entries and data are then gathered into one file.
    QList<QByteArray> entries, bodies;
    for (const QImage& picture : pictures) {
        // Qt writes a one-image icon file: a 6-byte header, a 16-byte directory entry at 6..21,
        // then the image; the entry's last four bytes (file bytes 18..21) hold the little-endian
        // data offset.
        const QByteArray single = Encode(picture.convertToFormat(QImage::Format_ARGB32), "ico");
        entries.append(single.mid(6, 16));
        const quint32 at = quint32(uchar(single[18])) | quint32(uchar(single[19])) << 8 |
                           quint32(uchar(single[20])) << 16 | quint32(uchar(single[21])) << 24;
        // Pictures at least pngFrom wide get a PNG body instead; pngFrom of 0 or less keeps every
        // body from the icon file.
        const bool png = pngFrom > 0 && picture.width() >= pngFrom;
        bodies.append(png ? Encode(picture.convertToFormat(QImage::Format_ARGB32), "png")
                          : single.mid(qsizetype(at)));
        // The width and height bytes of the entry cannot hold 256, which is written as 0.
        if (picture.width() >= 256) {
            entries.last()[0] = '\0'; // 0 stands for 256
            entries.last()[1] = '\0';
        }
    }
    QByteArray out;
    out.append("\0\0\1\0", 4);
    out.append(char(pictures.size() & 0xFF)).append(char(pictures.size() >> 8));
    // Data starts after the 6-byte header and 16 bytes per entry; with two pictures the first body
    // is at 38.
    quint32 at = quint32(6 + 16 * pictures.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QByteArray entry = entries[i];
        const quint32 size = quint32(bodies[i].size());
        // Each copied entry gets its body's size at bytes 8..11 and its offset at 12..15, both
        // little-endian.
        for (int b = 0; b < 4; ++b) {
            entry[8 + b] = char((size >> (8 * b)) & 0xFF);
            entry[12 + b] = char((at >> (8 * b)) & 0xFF);
        }
        out.append(entry);
        at += size;
    }
    for (const QByteArray& body : bodies)
        out.append(body);
    return out;
}

QByteArray RawTiff(const TiffLayout& layout, const QByteArray& pixels) {
    const auto put16 = [](QByteArray& b, unsigned v) {
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    const auto put32 = [&](QByteArray& b, unsigned v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    const unsigned samples = unsigned(layout.samplesPerPixel);
    const unsigned height = unsigned(layout.height);
    // A rowsPerStrip of 0 or less makes the whole image one strip.
    const unsigned rowsPerStrip = layout.rowsPerStrip > 0 ? unsigned(layout.rowsPerStrip) : height;
    const unsigned strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    // Bits per row are rounded up to whole bytes: width 10 at one 1-bit sample gives 2 bytes.
    const unsigned rowBytes =
        (unsigned(layout.width) * samples * unsigned(layout.bitsPerSample) + 7) / 8;

    struct Entry {
        unsigned tag, type, count;
        QList<unsigned> values;
    };
    const auto perSample = [samples](unsigned v) { return QList<unsigned>(qsizetype(samples), v); };
    QList<unsigned> offsets, counts;
    // The last strip takes the remaining rows: height 5 with 2 rows per strip gives 3 strips of 2,
    // 2 and 1 rows.
    for (unsigned s = 0; s < strips; ++s)
        counts.append(std::min(rowsPerStrip, height - s * rowsPerStrip) * rowBytes);
    QList<Entry> entries = {
        {256, 4, 1, {unsigned(layout.width)}},
        {257, 4, 1, {height}},
        {258, 3, samples, perSample(unsigned(layout.bitsPerSample))},
        {259, 3, 1, {1}},
        {262, 3, 1, {unsigned(layout.photometric)}},
        {273, 4, strips, {}}, // filled in below
        {277, 3, 1, {samples}},
        {278, 4, 1, {rowsPerStrip}},
        {279, 4, strips, counts},
        {284, 3, 1, {1}},
    };
    // ExtraSamples value 2 marks the last sample as unassociated alpha; it and SampleFormat come
    // after tag 284, which keeps the tags ascending and StripOffsets at index 5.
    if (layout.alpha)
        entries.append({338, 3, 1, {2}});
    entries.append({339, 3, samples, perSample(unsigned(layout.sampleFormat))});

    // Header, directory, the values that do not fit in their entries, pixels.
    const auto size = [](const Entry& e) { return e.count * (e.type == 3 ? 2u : 4u); };
    // Values too big for their four-byte field follow the directory, each padded to an even
    // length; sizes depend only on type and count, so offsets can be laid out before StripOffsets
    // has its values.
    unsigned at = 8 + 2 + 12 * unsigned(entries.size()) + 4;
    QList<unsigned> valuesAt;
    for (const Entry& e : entries) {
        valuesAt.append(at);
        if (size(e) > 4)
            at += (size(e) + 1) / 2 * 2;
    }
    // Pixel strips follow the out-of-line values, back to back.
    for (unsigned s = 0, dataAt = at; s < strips; ++s) {
        offsets.append(dataAt);
        dataAt += counts[s];
    }
    entries[5].values = offsets;

    QByteArray out("II*\0", 4);
    put32(out, 8);
    put16(out, unsigned(entries.size()));
    QByteArray values;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        QByteArray field;
        for (unsigned v : e.values)
            e.type == 3 ? put16(field, v) : put32(field, v);
        if (size(e) > 4) {
            put32(out, valuesAt[i]);
            values.append(field);
            if (values.size() % 2)
                values.append('\0');
        } else {
            // Values of four bytes or less sit in the entry itself, padded with zeros.
            out.append(field.leftJustified(4, '\0'));
        }
    }
    put32(out, 0); // no next directory
    return out + values + pixels;
}

// The reflected CRC-32 used by PNG, computed bit by bit without a table.
std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace samples
