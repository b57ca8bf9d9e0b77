#include "convert/AxImage.h"

#include "convert/AxImageLimits.h"
#include "convert/ImageFileDevice.h"
#include "convert/ImagePixels.h"
#include "convert/JpegEncoder.h"
#include "convert/TiffReader.h"
#include "pdf/FileTexts.h"
#include "pdf/RunFiles.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <turbojpeg.h>
// After <cstdio>, which the decoder's own header needs.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace AxImageLimits {

namespace {
std::atomic<std::int64_t> g_maxPixels{kDefaultMaxPixels};
}

std::int64_t MaxPixels() {
    return g_maxPixels.load(std::memory_order_relaxed);
}
void SetMaxPixels(std::int64_t pixels) {
    g_maxPixels.store(pixels, std::memory_order_relaxed);
}

} // namespace AxImageLimits

namespace {

constexpr int kJpegCode = 1;
constexpr int kOtherCode = 0;
constexpr int kStartQuality = 75;
// JPEG files are read whole into memory; larger ones are refused.
constexpr qint64 kMaxJpegFileBytes = qint64(1) << 30;

// The widest pixel Qt's readers produce is 8 bytes (16 bits per channel with
// alpha); their allocation limit is raised so that every image within our
// own bound fits.
constexpr int kQtAllocationLimitMb =
    int((AxImageLimits::kDefaultMaxPixels * 8 + (1 << 20) - 1) >> 20);

// A pixel buffer that the engine keeps from one image to the next.
using Buffer = PixelBuffer;

// The current image: packed 8-bit pixels, owned either by a plain buffer
// or by the QImage a reader returned (then data points into it), and the
// turn still to be made: pixels are only turned as they are saved.
struct Pixels {
    Buffer raw;
    QImage qimage;
    const unsigned char* data = nullptr;
    int width = 0; // as stored
    int height = 0;
    std::ptrdiff_t pitch = 0;
    PixelLayout layout = PixelLayout::Rgb;
    int bitsPerPixel = 0;
    int orientation = 1; // an EXIF orientation value

    bool IsEmpty() const { return data == nullptr; }
    bool IsGrey() const { return layout == PixelLayout::Grey; }
    int ShownWidth() const { return orientation >= 5 ? height : width; }
    int ShownHeight() const { return orientation >= 5 ? width : height; }
};

enum class Outcome { Done, Failed, NotForTurboJpeg, LeftToQt };

bool WithinBounds(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= AxImageLimits::kMaxSide &&
           height <= AxImageLimits::kMaxSide && width * height <= AxImageLimits::MaxPixels();
}

const QString& NoMemoryText() {
    static const QString text = QStringLiteral("There is not enough memory to convert the image");
    return text;
}

const QString& DamagedText() {
    static const QString text = QStringLiteral("The image file is damaged or incomplete");
    return text;
}

const QString& UnreadableText() {
    static const QString text = QStringLiteral("The image file could not be read");
    return text;
}

const QString& IncompleteText() {
    static const QString text = QStringLiteral("The image file is incomplete (it ends too early)");
    return text;
}

// The reason an image of the size a file declares is refused; empty when the
// size is within the bounds. No pixels at all, or a size that could not be
// read, means the file is damaged, not that the image is too large.
QString SizeRefusal(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0)
        return DamagedText();
    if (width * height > AxImageLimits::MaxPixels())
        return QStringLiteral("The image is too large to convert (%1 x %2 pixels; the limit is "
                              "%3 million pixels)")
            .arg(width)
            .arg(height)
            .arg(AxImageLimits::MaxPixels() / 1'000'000);
    if (width > AxImageLimits::kMaxSide || height > AxImageLimits::kMaxSide)
        return QStringLiteral("The image is too large to convert (%1 x %2 pixels; a side may be "
                              "at most %3 pixels)")
            .arg(width)
            .arg(height)
            .arg(AxImageLimits::kMaxSide);
    return QString();
}

// Allocates without touching the memory; empty when there is none.
Buffer Allocate(std::size_t bytes) {
    Buffer b;
    b.bytes.reset(new (std::nothrow) unsigned char[bytes]);
    b.capacity = b.bytes ? bytes : 0;
    return b;
}

enum class Kind { Unknown, Jpeg, Png, Bmp, Tiff, Ico };

Kind Sniff(const QByteArray& bytes) {
    const auto starts = [&](const char* sig, int n) {
        return bytes.size() >= n && std::memcmp(bytes.constData(), sig, std::size_t(n)) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return Kind::Png;
    if (starts("BM", 2))
        return Kind::Bmp;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return Kind::Tiff;
    if (starts("\0\0\1\0", 4) && bytes.size() >= 6)
        return Kind::Ico;
    return Kind::Unknown;
}

// Reads exactly size bytes at the offset, leaving the file position alone.
bool ReadAt(int fd, qint64 offset, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

quint32 Le16(const unsigned char* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 Le32(const unsigned char* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
quint32 Be32(const unsigned char* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The most entries of an icon file that are looked at.
constexpr int kMaxIconEntries = 256;

// The entry of an icon file to decode: its largest picture by the sizes
// declared without decoding anything (a PNG picture's own header holds its
// size, which the directory cannot show beyond 256; a bitmap picture's size
// is the directory's, or its header's where the directory says 0, as Qt's
// reader takes it), on equal size the one with more bits per pixel. Pictures
// beyond the bound are passed over. -1 when no entry can be read; then
// *refusal says why when a picture was passed over for its size.
int LargestIconEntry(int fd, QString* refusal) {
    unsigned char head[6];
    if (!ReadAt(fd, 0, head, sizeof head))
        return -1;
    const int count = std::min(int(Le16(head + 4)), kMaxIconEntries);
    int best = -1;
    qint64 bestArea = 0;
    qint64 bestBits = 0;
    qint64 overWidth = 0, overHeight = 0; // the largest picture passed over
    for (int i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (!ReadAt(fd, 6 + 16 * qint64(i), entry, sizeof entry))
            break;
        qint64 width = entry[0];
        qint64 height = entry[1];
        qint64 bits = Le16(entry + 6);
        // A PNG signature, its header chunk's length and type, width, height,
        // bit depth and colour type; or a bitmap header's first 16 bytes.
        unsigned char picture[26];
        if (!ReadAt(fd, Le32(entry + 12), picture, sizeof picture))
            continue;
        if (std::memcmp(picture, "\x89PNG\r\n\x1A\n", 8) == 0) {
            if (std::memcmp(picture + 12, "IHDR", 4) != 0)
                continue;
            width = Be32(picture + 16);
            height = Be32(picture + 20);
            const int samples[] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
            const int colourType = picture[25];
            bits = qint64(picture[24]) * (colourType <= 6 ? samples[colourType] : 0);
        } else {
            if (width == 0)
                width = qint32(Le32(picture + 4));
            if (height == 0)
                height = qint32(Le32(picture + 8)) / 2; // the mask's rows follow the picture's
            if (const quint32 headerBits = Le16(picture + 14))
                bits = headerBits;
        }
        if (!WithinBounds(width, height)) {
            if (width > 0 && height > 0 && width * height >= overWidth * overHeight) {
                overWidth = width;
                overHeight = height;
            }
            continue;
        }
        const qint64 area = width * height;
        if (best < 0 || area > bestArea || (area == bestArea && bits > bestBits)) {
            best = i;
            bestArea = area;
            bestBits = bits;
        }
    }
    if (best < 0 && overWidth > 0)
        *refusal = SizeRefusal(overWidth, overHeight);
    return best;
}

// A PNG whose colour type is grey or grey with alpha.
bool IsGreyPng(const QByteArray& bytes) {
    // signature (8), IHDR length and type (8), width, height, depth, then colour type
    if (bytes.size() < 26 || std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0)
        return false;
    const unsigned char colourType = static_cast<unsigned char>(bytes[25]);
    return colourType == 0 || colourType == 4;
}

// False when an uncompressed BMP file holds fewer pixel rows than its header
// announces (Qt's reader would fill the rest with whatever it likes).
bool BmpComplete(const QByteArray& head, qint64 fileSize) {
    const QByteArray& bytes = head;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto u16 = [p](int at) { return quint32(p[at]) | quint32(p[at + 1]) << 8; };
    const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 26)
        return false;
    const quint32 dataAt = u32(10);
    const quint32 headerSize = u32(14);
    qint64 width, height, bits;
    if (headerSize == 12) {
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (headerSize < 40 || bytes.size() < 34)
            return true; // left to the reader to judge
        const quint32 compression = u32(30);
        if (compression != 0 && compression != 3 && compression != 6)
            return true; // run-length coded: its length is not known ahead
        width = qint32(u32(18));
        height = qint32(u32(22));
        bits = u16(28);
        height = height < 0 ? -height : height;
    }
    if (!WithinBounds(width, height) || bits == 0)
        return true; // the size check after reading the header refuses it
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return qint64(dataAt) + stride * height <= fileSize;
}

// Composes every pixel of a 4-byte image over white, in place, with
// compose(value, alpha) giving each colour byte. alphaIndex is the byte that
// holds alpha.
template <typename Compose> void FlattenWith(QImage& img, int alphaIndex, Compose compose) {
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        unsigned char* p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[alphaIndex];
            if (a == 255)
                continue;
            for (int c = 0; c < 4; ++c) {
                if (c != alphaIndex)
                    p[c] = compose(p[c], a);
            }
            p[alphaIndex] = 255;
        }
    }
}

// Straight alpha.
void FlattenStraight(QImage& img, int alphaIndex) {
    FlattenWith(img, alphaIndex, [](unsigned v, unsigned a) { return OverWhite(v, a); });
}

// Premultiplied alpha, where white shows through by 255 - a.
void FlattenPremultiplied(QImage& img, int alphaIndex) {
    FlattenWith(img, alphaIndex, [](unsigned v, unsigned a) {
        return static_cast<unsigned char>(std::min(255u, v + (255u - a)));
    });
}

unsigned char Narrow16(unsigned v) {
    return static_cast<unsigned char>((v * 255u + 32767u) / 65535u);
}

// Turns a 16-bit grey image into packed 8-bit grey rows inside its own
// memory; the QImage is only a memory owner afterwards.
void NarrowGrey16InPlace(QImage& img, Pixels& out) {
    const int w = img.width(), h = img.height();
    unsigned char* base = img.bits();
    for (int y = 0; y < h; ++y) {
        const auto* s =
            reinterpret_cast<const quint16*>(base + std::size_t(y) * img.bytesPerLine());
        unsigned char* d = base + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            d[x] = Narrow16(s[x]);
    }
    out.layout = PixelLayout::Grey;
    out.pitch = w;
}

// Turns a 16-bit-per-channel RGBA image into packed 8-bit RGB rows inside its
// own memory, composing alpha over white on the way. Each packed pixel ends
// before the next source pixel starts, so nothing unread is overwritten.
void NarrowRgba64InPlace(QImage& img, bool hasAlpha, bool premultiplied, bool toGrey, Pixels& out) {
    const int w = img.width(), h = img.height();
    const int outBytes = toGrey ? 1 : 3;
    unsigned char* base = img.bits();
    for (int y = 0; y < h; ++y) {
        const auto* s =
            reinterpret_cast<const quint16*>(base + std::size_t(y) * img.bytesPerLine());
        unsigned char* d = base + std::size_t(y) * w * outBytes;
        for (int x = 0; x < w; ++x, s += 4, d += outBytes) {
            unsigned rgb[3] = {Narrow16(s[0]), Narrow16(s[1]), Narrow16(s[2])};
            if (hasAlpha) {
                const unsigned a = Narrow16(s[3]);
                for (unsigned& c : rgb)
                    c = premultiplied ? std::min(255u, c + (255u - a)) : OverWhite(c, a);
            }
            if (toGrey) {
                d[0] = static_cast<unsigned char>(rgb[1]);
            } else {
                d[0] = static_cast<unsigned char>(rgb[0]);
                d[1] = static_cast<unsigned char>(rgb[1]);
                d[2] = static_cast<unsigned char>(rgb[2]);
            }
        }
    }
    out.layout = toGrey ? PixelLayout::Grey : PixelLayout::Rgb;
    out.pitch = std::ptrdiff_t(w) * outBytes;
}

// Brings what a Qt reader returned into a layout the JPEG encoder takes,
// with transparency composed over white, and works out the reported depth.
// greySource: the file itself says its pixels are grey.
bool Adopt(QImage img, bool greySource, Pixels& out, QString& error) {
    out.width = img.width();
    out.height = img.height();
    // Composes the alpha over white and takes the pixels as opaque.
    const auto flatten = [&](bool premultiplied, QImage::Format opaque) {
        if (premultiplied)
            FlattenPremultiplied(img, 3);
        else
            FlattenStraight(img, 3);
        img.reinterpretAsFormat(opaque);
        out.bitsPerPixel = 32;
    };
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        QList<QRgb> table = img.colorTable();
        bool grey = true;
        for (QRgb& c : table) {
            const unsigned a = qAlpha(c);
            c = qRgb(OverWhite(qRed(c), a), OverWhite(qGreen(c), a), OverWhite(qBlue(c), a));
            grey = grey && qIsGray(c);
        }
        img.setColorTable(table);
        if (grey) {
            out.bitsPerPixel = 8;
            img.convertTo(QImage::Format_Grayscale8);
        } else {
            out.bitsPerPixel = img.depth() == 1 ? 1 : (table.size() <= 16 ? 4 : 24);
            img.convertTo(QImage::Format_RGB888);
        }
        break;
    }
    case QImage::Format_Grayscale8:
        out.bitsPerPixel = 8;
        break;
    case QImage::Format_Grayscale16:
        out.bitsPerPixel = 8;
        NarrowGrey16InPlace(img, out);
        out.qimage = std::move(img);
        out.data = out.qimage.constBits();
        return true;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: {
        const bool alpha = img.format() != QImage::Format_RGBX64;
        out.bitsPerPixel = greySource ? 8 : 24;
        NarrowRgba64InPlace(img, alpha, img.format() == QImage::Format_RGBA64_Premultiplied,
                            greySource, out);
        out.qimage = std::move(img);
        out.data = out.qimage.constBits();
        return true;
    }
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
        out.bitsPerPixel = 24;
        break;
    case QImage::Format_ARGB32:
        flatten(false, QImage::Format_RGB32);
        break;
    case QImage::Format_ARGB32_Premultiplied:
        flatten(true, QImage::Format_RGB32);
        break;
    case QImage::Format_RGBA8888:
        flatten(false, QImage::Format_RGBX8888);
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        flatten(true, QImage::Format_RGBX8888);
        break;
    default:
        if (img.hasAlphaChannel()) {
            img.convertTo(QImage::Format_ARGB32);
            flatten(false, QImage::Format_RGB32);
        } else {
            img.convertTo(QImage::Format_RGB888);
            out.bitsPerPixel = 24;
        }
        break;
    }
    if (img.isNull()) {
        error = NoMemoryText();
        return false;
    }
    if (greySource && img.format() != QImage::Format_Grayscale8) {
        // A grey file that the reader widened (grey with alpha): back to grey.
        img.convertTo(QImage::Format_Grayscale8);
        if (img.isNull()) {
            error = NoMemoryText();
            return false;
        }
        out.bitsPerPixel = 8;
    }
    switch (img.format()) {
    case QImage::Format_Grayscale8:
        out.layout = PixelLayout::Grey;
        break;
    case QImage::Format_RGB888:
        out.layout = PixelLayout::Rgb;
        break;
    case QImage::Format_BGR888:
        out.layout = PixelLayout::Bgr;
        break;
    case QImage::Format_RGB32:
        out.layout =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PixelLayout::Bgrx : PixelLayout::Rgbx;
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            img.convertTo(QImage::Format_RGB888);
            out.layout = PixelLayout::Rgb;
        }
        break;
    case QImage::Format_RGBX8888:
        out.layout = PixelLayout::Rgbx;
        break;
    default:
        error = DamagedText();
        return false;
    }
    out.pitch = img.bytesPerLine();
    out.qimage = std::move(img);
    out.data = out.qimage.constBits();
    return true;
}

QString QtReadError(const QImageReader& reader) {
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("This kind of image file is not supported");
    case QImageReader::DeviceError:
        return UnreadableText();
    default:
        return DamagedText();
    }
}

// Reads the file from the device with the reader of the kind its content
// showed. greySource: the file itself says its pixels are grey. iconEntry:
// for an icon, the one entry to decode, or -1 with the reason in
// iconRefusal (or none).
Outcome ReadWithQt(CImageFileDevice& device, Kind kind, bool greySource, int iconEntry,
                   const QString& iconRefusal, Pixels& out, QString& error) {
    const char* format = kind == Kind::Png    ? "png"
                         : kind == Kind::Bmp  ? "bmp"
                         : kind == Kind::Tiff ? "tiff"
                         : kind == Kind::Ico  ? "ico"
                                              : "jpeg";
    QImageReader reader(&device, format);
    reader.setAutoTransform(true);

    QImage img;
    bool read = false;
    if (kind == Kind::Ico) {
        if (iconEntry < 0) {
            error = iconRefusal.isEmpty() ? DamagedText() : iconRefusal;
            return Outcome::Failed;
        }
        // Only the chosen picture is decoded, even when it turns out damaged.
        read = reader.jumpToImage(iconEntry) && reader.read(&img);
    } else {
        const QSize size = reader.size();
        const QString refusal =
            size.isEmpty() ? QString() : SizeRefusal(size.width(), size.height());
        if (!refusal.isEmpty()) {
            error = refusal;
            return Outcome::Failed;
        }
        read = reader.read(&img);
    }
    // A file that lost bytes while it was read: whatever the reader made of
    // the rest is not the picture.
    if (device.CutShort()) {
        error = IncompleteText();
        return Outcome::Failed;
    }
    if (!read) {
        error = device.Failed()     ? UnreadableText()
                : kind == Kind::Ico ? DamagedText()
                                    : QtReadError(reader);
        return Outcome::Failed;
    }
    // Nor is a bitmap whose reader wanted more than the file holds: it fills
    // the missing rows with pixels of its own instead of failing (a
    // run-length coded one, say, whose length its header does not give).
    if (kind == Kind::Bmp && device.RanPastEnd()) {
        error = IncompleteText();
        return Outcome::Failed;
    }
    // An image of no pixels is what a reader gives for a file it could not
    // make sense of.
    if (const QString refusal = SizeRefusal(img.width(), img.height()); !refusal.isEmpty()) {
        error = refusal;
        return Outcome::Failed;
    }
    device.close();
    return Adopt(std::move(img), greySource, out, error) ? Outcome::Done : Outcome::Failed;
}

} // namespace

enum class Trouble { Warning, DataRanOut, Error };

// What made the decoder's last call fail. TurboJPEG gives the warning code
// also when an error followed a warning; but the decoder keeps the text of
// its first warning only, and an error's text replaces it. So a failure is
// a warning only when its text is one of the decoder's warnings.
Trouble DecoderTrouble(tjhandle decoder) {
    struct Warning {
        QByteArray text; // up to its first field
        Trouble trouble;
    };
    static const QList<Warning> warnings = [] {
        jpeg_error_mgr messages{};
        jpeg_std_error(&messages);
        const auto text = [&](int code) {
            const QByteArray t(messages.jpeg_message_table[code]);
            const qsizetype field = t.indexOf('%');
            return field < 0 ? t : t.left(field);
        };
        // The warnings come last in the table, from JWRN_ADOBE_XFORM on;
        // the ones after JWRN_TOO_MUCH_DATA depend on how the decoder was
        // built (and among them are errors), so there only the warnings
        // about corrupt data are taken, by their text.
        QList<Warning> list;
        for (int code = JWRN_ADOBE_XFORM; code <= messages.last_jpeg_message; ++code) {
            const QByteArray t = text(code);
            if (code > JWRN_TOO_MUCH_DATA && !t.startsWith("Corrupt JPEG data"))
                continue;
            const bool ranOut = code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF;
            list.append({t, ranOut ? Trouble::DataRanOut : Trouble::Warning});
        }
        return list;
    }();
    if (tjGetErrorCode(decoder) != TJERR_WARNING)
        return Trouble::Error;
    // The longest text that begins the message: "Corrupt JPEG data: " alone
    // begins several.
    const QByteArray message(tjGetErrorStr2(decoder));
    const Warning* found = nullptr;
    for (const Warning& w : warnings) {
        if (!w.text.isEmpty() && message.startsWith(w.text) &&
            (!found || w.text.size() > found->text.size()))
            found = &w;
    }
    return found ? found->trouble : Trouble::Error;
}

struct CAxImage::Impl {
    Pixels image;
    // A buffer of an earlier image, kept for the next JPEG to decode into:
    // a run of photos of one size reuses two buffers (the current image's
    // and this one) instead of asking the system for fresh memory each time.
    Buffer spare;
    int quality = kStartQuality;
    bool qtReaders = true;
    QString error;
    tjhandle decoder = nullptr;

    ~Impl() {
        if (decoder)
            tjDestroy(decoder);
    }

    Buffer TakeBuffer(std::size_t bytes);
    Outcome ReadJpeg(QByteArray& bytes, Pixels& out);
    Outcome ReadTiff(CImageFileDevice& file, Pixels& out);
    bool SaveTo(const JpegSink& sink);
    bool Save(const QString& path);
    bool CanSave(int nFormat);
};

// The spare whenever it is large enough (its pages are already the
// process's: a larger buffer costs nothing more than a fresh one of the right
// size would); otherwise the spare is let go first and a buffer of the right
// size taken.
Buffer CAxImage::Impl::TakeBuffer(std::size_t bytes) {
    if (spare.bytes && spare.capacity >= bytes)
        return std::move(spare);
    spare = Buffer();
    return Allocate(bytes);
}

Outcome CAxImage::Impl::ReadJpeg(QByteArray& bytes, Pixels& out) {
    // A fresh decoder for every file: a decoder keeps the tables of the
    // files it read before (and TurboJPEG its warning), and a file lacking
    // some of its own would be decoded with another file's.
    if (decoder)
        tjDestroy(decoder);
    if (!(decoder = tjInitDecompress())) {
        error = NoMemoryText();
        return Outcome::Failed;
    }
    const auto* jpeg = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto jpegSize = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    // A header read with a warning (stray bytes between segments, say) is
    // read; other failures (12-bit samples, say) leave the file to the other
    // reader.
    if (tjDecompressHeader3(decoder, jpeg, jpegSize, &width, &height, &subsamp, &colorspace) != 0 &&
        DecoderTrouble(decoder) == Trouble::Error)
        return Outcome::NotForTurboJpeg;
    if (const QString refusal = SizeRefusal(width, height); !refusal.isEmpty()) {
        error = refusal;
        return Outcome::Failed;
    }

    PixelLayout layout = PixelLayout::Rgb;
    int pixelFormat = TJPF_RGB;
    int bytesPerPixel = 3;
    out.bitsPerPixel = 24;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    if (colorspace == TJCS_GRAY) {
        layout = PixelLayout::Grey;
        pixelFormat = TJPF_GRAY;
        bytesPerPixel = 1;
        out.bitsPerPixel = 8;
    } else if (cmyk) {
        pixelFormat = TJPF_CMYK;
        bytesPerPixel = 4;
        out.bitsPerPixel = 32;
    }

    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    out.raw = TakeBuffer(pixelCount * std::size_t(bytesPerPixel));
    unsigned char* pixels = out.raw.bytes.get();
    if (!pixels) {
        error = NoMemoryText();
        return Outcome::Failed;
    }
    if (tjDecompress2(decoder, jpeg, jpegSize, pixels, width, 0, height, pixelFormat,
                      TJFLAG_LIMITSCANS) != 0) {
        // A warning leaves a complete picture, except when the data ran out:
        // then the lower part is missing and the file is refused. Other
        // warnings (stray bytes between segments, say) are what viewers
        // put up with, and so does the conversion. An error stops the
        // decoder wherever it is.
        switch (DecoderTrouble(decoder)) {
        case Trouble::Warning:
            break;
        case Trouble::DataRanOut:
            error = IncompleteText();
            return Outcome::Failed;
        case Trouble::Error:
            error = DamagedText();
            return Outcome::Failed;
        }
    }

    const JpegMarkerInfo markers = ScanJpegMarkers(jpeg, std::size_t(bytes.size()));
    bytes = QByteArray(); // the file's bytes are no longer needed
    if (cmyk)
        CmykToRgbInPlace(pixels, pixelCount, markers.adobe);

    out.data = pixels;
    out.width = width;
    out.height = height;
    out.layout = layout;
    out.pitch = std::ptrdiff_t(width) * (layout == PixelLayout::Grey ? 1 : 3);
    out.orientation = markers.orientation; // turned when saved
    return Outcome::Done;
}

// The TIFF kinds that Qt's reader refuses or shows wrongly, through libtiff;
// LeftToQt for the others, with the device back at the file's start.
Outcome CAxImage::Impl::ReadTiff(CImageFileDevice& file, Pixels& out) {
    TiffReader tiff(file);
    if (tiff.OutOfMemory()) {
        error = NoMemoryText();
        return Outcome::Failed;
    }
    if (!tiff.Takes()) {
        if (file.seek(0))
            return Outcome::LeftToQt;
        error = UnreadableText();
        return Outcome::Failed;
    }
    if (const QString refusal = SizeRefusal(tiff.Width(), tiff.Height()); !refusal.isEmpty()) {
        error = refusal;
        return Outcome::Failed;
    }
    const std::size_t pitch = std::size_t(tiff.Width()) * (tiff.Grey() ? 1 : 3);
    out.raw = TakeBuffer(pitch * std::size_t(tiff.Height()));
    if (!out.raw.bytes) {
        error = NoMemoryText();
        return Outcome::Failed;
    }
    const TiffReader::Result result = tiff.Read(out.raw.bytes.get());
    // A file that lost bytes while it was read: whatever libtiff made of the
    // rest is not the picture.
    if (file.CutShort()) {
        error = IncompleteText();
        return Outcome::Failed;
    }
    switch (result) {
    case TiffReader::Result::Read:
        break;
    case TiffReader::Result::NoMemory:
        error = NoMemoryText();
        return Outcome::Failed;
    case TiffReader::Result::Damaged:
        error = file.Failed() ? UnreadableText() : DamagedText();
        return Outcome::Failed;
    }
    out.data = out.raw.bytes.get();
    out.width = tiff.Width();
    out.height = tiff.Height();
    out.pitch = std::ptrdiff_t(pitch);
    out.layout = tiff.Grey() ? PixelLayout::Grey : PixelLayout::Rgb;
    out.bitsPerPixel = tiff.BitsPerPixel();
    out.orientation = tiff.Orientation(); // turned when saved
    return Outcome::Done;
}

namespace {

const QString& NotWrittenText() {
    return FileTexts::kJpegNotWritten;
}

} // namespace

bool CAxImage::Impl::SaveTo(const JpegSink& sink) {
    const JpegSource source{image.data,  image.width,  image.height,
                            image.pitch, image.layout, image.orientation};
    const JpegResult result = EncodeJpeg(source, quality, sink);
    if (result == JpegResult::Written)
        return true;
    error = result == JpegResult::EncoderFailed
                ? QStringLiteral("The image could not be encoded as JPEG")
                : NotWrittenText();
    return false;
}

bool CAxImage::Impl::Save(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("The JPEG file could not be created");
        return false;
    }
    // The encoder writes into the file as it goes.
    const JpegSink sink = [&file](const unsigned char* data, std::size_t size) {
        return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    };
    const bool encoded = SaveTo(sink);
    const bool flushed = encoded && file.flush();
    file.close();
    if (!flushed || file.error() != QFileDevice::NoError) {
        file.remove();
        if (encoded)
            error = NotWrittenText();
        return false;
    }
    return true;
}

bool CAxImage::Impl::CanSave(int nFormat) {
    if (nFormat != kJpegCode) {
        error = QStringLiteral("Images can only be saved as JPEG files");
        return false;
    }
    if (image.IsEmpty()) {
        error = QStringLiteral("There is no image to save");
        return false;
    }
    return true;
}

CAxImage::CAxImage() : m_d(std::make_unique<Impl>()) {
    // Qt's readers refuse images over 128 MB by default; our own bound,
    // checked before reading, is the one that counts.
    static const bool raised = [] {
        if (QImageReader::allocationLimit() < kQtAllocationLimitMb)
            QImageReader::setAllocationLimit(kQtAllocationLimitMb);
        return true;
    }();
    (void)raised;
}

CAxImage::~CAxImage() = default;

void CAxImage::Refresh() {}

int CAxImage::GetFormatCode(const QString& strFormat) {
    const QString name = strFormat.trimmed();
    if (name.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
        return kJpegCode;
    return kOtherCode;
}

int CAxImage::LoadImage(const QString& strPath, int /*nFormat: the file's content decides*/) {
    // Opened without waiting, and read only when it is a regular file.
    const FileOpen in = OpenInputFile(strPath);
    if (!in.IsOpen()) {
        m_d->error = in.notRegular ? FileTexts::kImageNotRegular
                     : in.error == ENOENT || in.error == ENOTDIR
                         ? QStringLiteral("The image file does not exist")
                         : QStringLiteral("The image file could not be opened");
        return 0;
    }
    // The descriptor is closed here, after the device that reads through it.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in.fd};
    CImageFileDevice file(in.fd);
    if (!file.OpenFile()) {
        m_d->error = QStringLiteral("The image file could not be opened");
        return 0;
    }
    const qint64 fileSize = file.size();
    if (fileSize == 0) {
        m_d->error = QStringLiteral("The image file is empty");
        return 0;
    }
    const QByteArray head = file.peek(64);
    const Kind kind = Sniff(head);
    if (kind == Kind::Unknown) {
        m_d->error = QStringLiteral(
            "The file is not an image of a supported type (BMP, JPEG, PNG, TIFF or ICO)");
        return 0;
    }
    if (kind == Kind::Bmp && !BmpComplete(head, fileSize)) {
        m_d->error = IncompleteText();
        return 0;
    }

    Pixels loaded;
    Outcome outcome = Outcome::NotForTurboJpeg;
    try {
        if (kind == Kind::Jpeg) {
            // TurboJPEG decodes from memory: the whole file is read first.
            if (fileSize > kMaxJpegFileBytes) {
                m_d->error = QStringLiteral("The image file is too large to convert");
                return 0;
            }
            QByteArray bytes(fileSize, Qt::Uninitialized);
            const qint64 got = file.read(bytes.data(), fileSize);
            if (file.CutShort()) {
                m_d->error = IncompleteText();
                return 0;
            }
            if (got != fileSize) {
                m_d->error = UnreadableText();
                return 0;
            }
            // A stream with far too little coded data for the size it claims
            // is refused before a decoder takes memory for all of it.
            const JpegCoding coding = MeasureJpegCoding(
                reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(fileSize));
            QString refusal;
            if (coding.width > 0 && coding.height > 0)
                refusal = SizeRefusal(coding.width, coding.height);
            if (refusal.isEmpty() && coding.codedBytes < JpegCodedFloor(coding))
                refusal = DamagedText();
            if (!refusal.isEmpty()) {
                m_d->error = refusal;
                return 0;
            }
            outcome = m_d->ReadJpeg(bytes, loaded);
            if (outcome == Outcome::NotForTurboJpeg && !file.seek(0)) {
                m_d->error = UnreadableText();
                return 0;
            }
        }
        if (kind == Kind::Tiff)
            outcome = m_d->ReadTiff(file, loaded);
        // The other readers take the file as a stream.
        const bool bForQt = outcome == Outcome::NotForTurboJpeg || outcome == Outcome::LeftToQt;
        if (bForQt && !m_d->qtReaders) {
            m_d->error = QtReadersOffText();
            return 0;
        }
        if (bForQt) {
            QString iconRefusal;
            const int iconEntry = kind == Kind::Ico ? LargestIconEntry(in.fd, &iconRefusal) : -1;
            outcome = ReadWithQt(file, kind, kind == Kind::Png && IsGreyPng(head), iconEntry,
                                 iconRefusal, loaded, m_d->error);
        }
    } catch (const std::bad_alloc&) {
        m_d->error = NoMemoryText();
        outcome = Outcome::Failed;
    }
    if (outcome != Outcome::Done) {
        if (loaded.raw.bytes) // decoded into in vain: kept for the next one
            m_d->spare = std::move(loaded.raw);
        return 0;
    }
    // Only now does the new image replace the current one, whose buffer
    // becomes the spare (never more than two buffers are kept).
    if (m_d->image.raw.bytes)
        m_d->spare = std::move(m_d->image.raw);
    m_d->image = std::move(loaded);
    // A spare much larger than the image now in hand (after one huge
    // picture, say) is not held on to.
    if (m_d->spare.capacity / 2 > std::size_t(m_d->image.pitch) * std::size_t(m_d->image.height))
        m_d->spare = Buffer();
    return 1;
}

int CAxImage::SaveImage(const QString& strPath, int nFormat) {
    return m_d->CanSave(nFormat) && m_d->Save(strPath) ? 1 : 0;
}

int CAxImage::SaveImageTo(const JpegSink& sink, int nFormat) {
    return m_d->CanSave(nFormat) && m_d->SaveTo(sink) ? 1 : 0;
}

bool CAxImage::Rotate() {
    Pixels& img = m_d->image;
    if (img.IsEmpty())
        return false;
    // Only noted here: the pixels are turned strip by strip as they are
    // saved, which needs no second image buffer.
    img.orientation = CombineOrientations(img.orientation, 6);
    return true;
}

int CAxImage::GetImageWidth() {
    return m_d->image.ShownWidth();
}
int CAxImage::GetImageHeight() {
    return m_d->image.ShownHeight();
}
int CAxImage::GetBitsPerPixel() {
    return m_d->image.bitsPerPixel;
}
QString CAxImage::GetErrorText() {
    return m_d->error;
}

void CAxImage::SetJpegQuality(int nQuality) {
    m_d->quality = std::clamp(nQuality, 1, 100);
}

int CAxImage::GetJpegQuality() {
    return m_d->quality;
}

void CAxImage::SetQtReaders(bool bAllowed) {
    m_d->qtReaders = bAllowed;
}

PixelBuffer CAxImage::GiveUpBuffer() {
    PixelBuffer kept = std::move(m_d->image.raw);
    if (m_d->spare.capacity > kept.capacity)
        kept = std::move(m_d->spare);
    m_d->image = Pixels();
    m_d->spare = Buffer();
    return kept;
}

void CAxImage::AdoptBuffer(PixelBuffer buffer) {
    m_d->spare = std::move(buffer);
}

void CAxImage::ReleaseImage(bool bKeepBuffer) {
    // Only a buffer of the engine's own is kept: a picture Qt's reader made
    // lives in its QImage and goes with it.
    Buffer kept = bKeepBuffer ? std::move(m_d->image.raw) : Buffer();
    m_d->image = Pixels();
    m_d->spare = std::move(kept);
}

const QString& CAxImage::NoMemoryText() {
    return ::NoMemoryText();
}

const QString& CAxImage::QtReadersOffText() {
    static const QString text = QStringLiteral("The image needs a reader this engine does not use");
    return text;
}
