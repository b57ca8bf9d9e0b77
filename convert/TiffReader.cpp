/*
 * Decodes a TIFF image read from a Qt device through libtiff into 8-bit grey or packed 8-bit RGB
 * rows, with any alpha laid over white. The constructor opens the file through callbacks on
 * m_source, a device plus a position of the reader's own, reads the tags and decides whether this
 * reader takes the image at all (m_takes) and, if so, whether its own sample path or libtiff's
 * RGBA engine decodes it (m_rgba). Read then sends the caller's buffer to one of the two. Both
 * error handlers write to m_log, which is cleared at the end of construction, so only errors met
 * while reading fail a Read; Failure turns that log into NoMemory or Damaged.
 */
#include "convert/TiffReader.h"

#include "convert/AxImageLimits.h"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// libtiff's input procedures on the caller's device. Reads start at the
// reader's own position; nothing is written, mapped or closed.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    // Each read seeks the device to the stored position first, so anything else that moves the
    // device's position between calls does not shift the data libtiff sees. A position beyond
    // qint64's range fails the read rather than wrapping. A short count is handed back as it is
    // and moves the position only by the bytes actually read.
    auto* source = static_cast<TiffReader::Source*>(handle);
    if (size < 0 || source->pos > std::uint64_t(std::numeric_limits<qint64>::max()) ||
        !source->device->seek(qint64(source->pos)))
        return -1;
    const qint64 n = source->device->read(static_cast<char*>(buffer), qint64(size));
    if (n < 0)
        return -1;
    source->pos += std::uint64_t(n);
    return tmsize_t(n);
}

// The file is opened with "r", so libtiff has no reason to write; any attempt is reported as a
// failure.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}

// Only the stored position moves here; the device itself is sought at the next ReadProc, and any
// other whence value fails with toff_t(-1).
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffReader::Source*>(handle);
    switch (whence) {
    case SEEK_SET:
        source->pos = offset;
        break;
    case SEEK_CUR:
        source->pos += offset;
        break;
    case SEEK_END:
        source->pos = toff_t(source->device->size()) + offset;
        break;
    default:
        return toff_t(-1);
    }
    return source->pos;
}

int CloseProc(thandle_t) {
    return 0; // the descriptor is the caller's
}

// The size comes from the device each time it is asked, not from a value kept at opening.
toff_t SizeProc(thandle_t handle) {
    return toff_t(static_cast<TiffReader::Source*>(handle)->device->size());
}

// Never mapped: a file cut short under a mapping would end the process.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// A case-insensitive substring search over the whole of text: "Out Of Memory" is found by "out of
// memory". Used only on messages already formatted into a bounded buffer.
bool Mentions(const char* text, const char* word) {
    const std::size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        if (strncasecmp(p, word, n) == 0)
            return true;
    }
    return false;
}

// Every error fails the read. libtiff's words for a failed allocation (or
// one beyond the limit set at opening) tell a want of memory apart.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* log = static_cast<TiffReader::Log*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    log->failed = true;
    if (Mentions(text, "out of memory") || Mentions(text, "no space") || Mentions(text, "allocat"))
        log->outOfMemory = true;
    return 1; // handled: nothing reaches the global handler
}

// Warnings are passed over, except the JPEG decoder's word that the data
// ran out: the rest of the picture would be made up.
int OnWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (Mentions(text, "premature end"))
        static_cast<TiffReader::Log*>(user)->failed = true;
    return 1;
}

// How one sample is stored: whole numbers of 8, 16 or 32 bits in the
// machine's byte order, of other sizes up to 31 bits packed one after the
// other from the highest bit on (24 bits come in the machine's order too and
// are not taken), or floating point.
enum class Sample { Packed, U8, U16, U32, F16, F32, F64, Unknown };

// Examples: 12-bit whole numbers give Packed, 24-bit give Unknown, 16-bit floats give F16, and any
// other sample format (signed whole numbers among them) gives Unknown, which keeps the image off
// the own sample path.
Sample SampleKind(int bits, int format) {
    if (format == SAMPLEFORMAT_UINT) {
        switch (bits) {
        case 8:
            return Sample::U8;
        case 16:
            return Sample::U16;
        case 24:
            return Sample::Unknown;
        case 32:
            return Sample::U32;
        default:
            return bits >= 1 && bits < 32 ? Sample::Packed : Sample::Unknown;
        }
    }
    if (format == SAMPLEFORMAT_IEEEFP) {
        switch (bits) {
        case 16:
            return Sample::F16;
        case 32:
            return Sample::F32;
        case 64:
            return Sample::F64;
        default:
            return Sample::Unknown;
        }
    }
    return Sample::Unknown;
}

// A half-precision float's value.
float HalfToFloat(std::uint16_t h) {
    // Worked example: 0x3C00 has exponent 15 and mantissa 0, so the value is ldexp(1024, -10) =
    // 1.0. Exponent 0 gives the subnormal mantissa times 2^-24, and exponent 31 gives infinity or
    // not a number.
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? std::numeric_limits<float>::quiet_NaN()
                         : std::numeric_limits<float>::infinity();
    else
        value = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

// Writes the first count samples of a row to dst[i * step]: whole numbers
// scaled to 0 to 1, floating-point samples as they are (not a number as 0).
void Unpack(const unsigned char* row, Sample kind, int bits, std::size_t count, float* dst,
            std::size_t step) {
    switch (kind) {
    case Sample::Packed: {
        // The bit counter runs across the whole row, not per sample, so a sample may straddle
        // bytes: with 12 bits, the first sample is the first byte and the high half of the second.
        // The largest value, 2^bits - 1, becomes 1.0; a 4-bit 15 gives exactly 1.
        const double factor = 1.0 / double((std::uint64_t(1) << bits) - 1);
        std::size_t bit = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v = 0;
            for (int b = 0; b < bits; ++b, ++bit)
                v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
            dst[i * step] = float(double(v) * factor);
        }
        break;
    }
    case Sample::U8:
        for (std::size_t i = 0; i < count; ++i)
            dst[i * step] = float(row[i]) / 255.0f;
        break;
    case Sample::U16:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            dst[i * step] = float(v) / 65535.0f;
        }
        break;
    case Sample::U32:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, row + 4 * i, 4);
            dst[i * step] = float(double(v) / 4294967295.0);
        }
        break;
    case Sample::F16:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            const float f = HalfToFloat(v);
            dst[i * step] = f == f ? f : 0.0f;
        }
        break;
    case Sample::F32:
        for (std::size_t i = 0; i < count; ++i) {
            float v;
            std::memcpy(&v, row + 4 * i, 4);
            dst[i * step] = v == v ? v : 0.0f;
        }
        break;
    case Sample::F64:
        for (std::size_t i = 0; i < count; ++i) {
            double v;
            std::memcpy(&v, row + 8 * i, 8);
            dst[i * step] = v == v ? float(v) : 0.0f;
        }
        break;
    case Sample::Unknown:
        break;
    }
}

// A comparison with not a number is false, so such a value falls to 0 here.
float Clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Rounds to the nearest step: 0.5 gives 128, 1.0 gives 255, and anything outside 0 to 1 is clamped
// first.
unsigned char Narrow(float v) {
    return static_cast<unsigned char>(Clamp01(v) * 255.0f + 0.5f);
}

// Linear light to the sRGB curve.
float Companded(float v) {
    // Below the threshold the curve is the straight segment, with negative values taken as 0.
    // Worked example above it: 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055, about 0.735.
    if (!(v > 0.0031308f))
        return 12.92f * std::max(v, 0.0f);
    return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// CIE XYZ (white Y = 1) to sRGB, 0 to 1 each.
void XyzToRgb(float x, float y, float z, float* rgb) {
    rgb[0] = Companded(3.2404542f * x - 1.5371385f * y - 0.4985314f * z);
    rgb[1] = Companded(-0.9692660f * x + 1.8760108f * y + 0.0415560f * z);
    rgb[2] = Companded(0.0556434f * x - 0.2040259f * y + 1.0572252f * z);
}

// CIE L*a*b* (L 0 to 100) to sRGB, with the white of daylight (D65).
void LabToRgb(float l, float a, float b, float* rgb) {
    // fx, fy and fz are the cube roots of X, Y and Z relative to white, with the straight segment
    // below kEpsilon. Example: L 100, a 0, b 0 gives fy = 1 and Y = 1, so XYZ is the D65 white and
    // all three outputs reach about 1.
    constexpr float kEpsilon = 216.0f / 24389.0f, kKappa = 24389.0f / 27.0f;
    const float fy = (l + 16.0f) / 116.0f;
    const float fx = fy + a / 500.0f;
    const float fz = fy - b / 200.0f;
    const auto inverse = [&](float f) {
        const float cube = f * f * f;
        return cube > kEpsilon ? cube : (116.0f * f - 16.0f) / kKappa;
    };
    const float y = l > kKappa * kEpsilon ? fy * fy * fy : l / kKappa;
    XyzToRgb(0.95047f * inverse(fx), y, 1.08883f * inverse(fz), rgb);
}

// Turns samples, samplesPerPixel of them a pixel, into output pixels.
struct Converter {
    // The settings are filled by ReadSamples from the tags before the first Row; Row itself
    // changes nothing, and map must point at three tables of at least 1 << bits entries when
    // colour is Palette.
    enum class Colour { Grey, Rgb, Cmyk, Palette, Lab, Xyz, Luminance };
    Colour colour = Colour::Grey;
    bool invert = false; // white is 0 (grey)
    int alpha = -1;      // the sample that holds alpha
    bool premultiplied = false;
    int samplesPerPixel = 1;
    float top = 255.0f; // the largest whole number a sample holds
    bool greyOut = false;
    const float* map[3] = {}; // palette entries, 0 to 1

    // in advances by samplesPerPixel a pixel, so extra samples beyond the colour and alpha are
    // skipped; out gets one byte a pixel when greyOut is set and three otherwise.
    void Row(const float* in, std::uint32_t count, unsigned char* out) const {
        const bool wide = top > 255.0f;
        for (std::uint32_t x = 0; x < count; ++x, in += samplesPerPixel) {
            float c[3];
            switch (colour) {
            case Colour::Grey:
                c[0] = invert ? 1.0f - Clamp01(in[0]) : Clamp01(in[0]);
                c[1] = c[2] = c[0];
                break;
            case Colour::Rgb:
                for (int i = 0; i < 3; ++i)
                    c[i] = Clamp01(in[i]);
                break;
            case Colour::Cmyk: {
                // How much light each ink lets through, multiplied.
                const float k = 1.0f - Clamp01(in[3]);
                for (int i = 0; i < 3; ++i)
                    c[i] = (1.0f - Clamp01(in[i])) * k;
                break;
            }
            case Colour::Palette:
                for (int i = 0; i < 3; ++i)
                    c[i] = map[i][std::size_t(in[0] * top + 0.5f)];
                break;
            case Colour::Lab: {
                // a* and b* are signed, in 1/256 steps for 16-bit samples.
                const auto signedValue = [&](float v) {
                    // Worked examples: an 8-bit stored 200 is at least 128, so it gives 200 - 256
                    // = -56; a 16-bit stored 65280 gives 65280 - 65536 = -256, then -256 / 256 =
                    // -1. L* is in[0] * 100, so a full sample is 100.
                    const float stored = std::round(v * top);
                    const float half = wide ? 32768.0f : 128.0f;
                    return (stored >= half ? stored - 2.0f * half : stored) /
                           (wide ? 256.0f : 1.0f);
                };
                LabToRgb(in[0] * 100.0f, signedValue(in[1]), signedValue(in[2]), c);
                break;
            }
            case Colour::Xyz:
                XyzToRgb(in[0], in[1], in[2], c);
                break;
            case Colour::Luminance:
                c[0] = c[1] = c[2] = Companded(in[0]);
                break;
            }
            // Alpha lays the colour over white. Example with a = 0.5 and v = 0.2: unassociated
            // gives 0.2 * 0.5 + 0.5 = 0.6, associated gives 0.2 + 0.5 = 0.7; a = 0 gives white
            // either way.
            if (alpha >= 0) {
                const float a = Clamp01(in[alpha]);
                for (float& v : c) {
                    v = Clamp01(v);
                    v = premultiplied ? std::min(1.0f, v + (1.0f - a)) : v * a + (1.0f - a);
                }
            }
            if (greyOut) {
                *out++ = Narrow(c[0]);
            } else {
                *out++ = Narrow(c[0]);
                *out++ = Narrow(c[1]);
                *out++ = Narrow(c[2]);
            }
        }
    }
};

// A tile (or strip) far larger than the image it belongs to is refused
// rather than allocated.
bool ChunkFits(std::uint64_t chunkPixels, std::uint32_t width, std::uint32_t height) {
    // Worked example: a 100 by 100 image allows chunks of up to 20000 + 4194304 pixels, so small
    // images still take tiles of ordinary size.
    return chunkPixels <= 2 * std::uint64_t(width) * height + (std::uint64_t(1) << 22);
}

// The most memory taken beside the decoded image (a strip or tile as coded
// in the file, one row of samples): 16 times the image, or 64 MB for small
// ones. The widest pixels that are met (five 64-bit samples) need less; a
// file that asks for more is refused for want of memory.
bool WithinWorkingMemory(std::uint64_t bytes, std::uint64_t imageBytes) {
    // Worked example: a 1000 by 1000 RGB output is 3 MB, and 16 times that is 48 MB, so the 64 MB
    // floor is the limit.
    return bytes <= std::max<std::uint64_t>(16 * imageBytes, std::uint64_t(64) << 20);
}

} // namespace

// m_log is the user data of both handlers, so every message from this TIFF handle lands in this
// reader's log. When the options cannot be allocated, m_tif stays null and any later Read returns
// Damaged.
TiffReader::TiffReader(QIODevice& device) {
    m_source.device = &device;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        m_outOfMemory = true;
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &m_log);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &m_log);
    // No single allocation beyond what the largest image allowed needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(AxImageLimits::MaxPixels() * 16));
    // "m": never mapped into memory.
    m_tif = TIFFClientOpenExt("image", "rm", &m_source, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!m_tif) {
        // A file that libtiff cannot open is told apart only by the log: want of memory or not.
        m_outOfMemory = m_log.outOfMemory;
        return;
    }

    // Defaults for tags that may be absent. photometric keeps 0xFFFF when the tag is missing,
    // which matches no case below, so such a file can only be taken by the RGBA engine.
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, inkSet = INKSET_CMYK;
    std::uint16_t photometric = 0xFFFF, compression = COMPRESSION_NONE;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &m_width);
    TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &m_height);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(m_tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Log-coded luminance (and colour) are decoded to floating point.
    const bool logCoded =
        (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) &&
        (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24);
    // With the float data format libtiff decodes log-coded samples to floating point, so bits and
    // format are read again to describe the decoded samples rather than the coded ones.
    if (logCoded && TIFFSetField(m_tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT)) {
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLEFORMAT, &format);
    }
    m_bitsPerSample = bits;
    m_samplesPerPixel = samples;
    m_planar = planar;
    m_photometric = photometric;
    m_sampleFormat = format;
    // An orientation outside 1 to 8 is taken as 1, top-left.
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;

    const bool whole = format == SAMPLEFORMAT_UINT;
    int channels = 0;
    // channels counts the colour samples the own path understands; 0 means that path does not
    // handle the photometric, bit depth or ink set.
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        channels = 1;
        break;
    case PHOTOMETRIC_PALETTE:
        channels = whole && bits <= 16 ? 1 : 0;
        break;
    case PHOTOMETRIC_RGB:
        channels = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        channels = inkSet == INKSET_CMYK ? 4 : 0;
        break;
    case PHOTOMETRIC_CIELAB:
        channels = whole && (bits == 8 || bits == 16) ? 3 : 0;
        break;
    case PHOTOMETRIC_LOGLUV:
        channels = logCoded && format == SAMPLEFORMAT_IEEEFP ? 3 : 0;
        break;
    case PHOTOMETRIC_LOGL:
        channels = logCoded && format == SAMPLEFORMAT_IEEEFP ? 1 : 0;
        break;
    default:
        break;
    }
    // The first extra sample, when it follows the colour samples, can be
    // alpha.
    if (channels > 0 && samples > channels && extraCount >= 1 && extraTypes &&
        samples - extraCount == channels &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        m_alpha = channels;
        m_premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    // The kinds Qt's reader shows as they are: 1-, 8- and 16-bit grey,
    // 8- and 16-bit RGB (also with alpha), 4- and 8-bit palettes, 8-bit
    // CMYK without alpha and JPEG-coded YCbCr, with the samples of a pixel
    // side by side (in strips or tiles), in a compression it reads row by
    // row.
    const bool rgbAlpha = samples == 3 || (samples == 4 && m_alpha == 3);
    bool forQt = false;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        forQt = whole && samples == 1 && (bits == 1 || bits == 8 || bits == 16);
        break;
    case PHOTOMETRIC_RGB:
        forQt = whole && rgbAlpha && (bits == 8 || bits == 16);
        break;
    case PHOTOMETRIC_PALETTE:
        forQt = samples == 1 && (bits == 4 || bits == 8);
        break;
    case PHOTOMETRIC_SEPARATED:
        forQt = whole && bits == 8 && samples == 4 && channels == 4;
        break;
    case PHOTOMETRIC_YCBCR:
        forQt = compression == COMPRESSION_JPEG && bits == 8 && samples == 3;
        break;
    default:
        break;
    }
    // JBIG, and several samples stored in separate planes, keep an image off Qt's path even when
    // the kind matches.
    forQt =
        forQt && compression != COMPRESSION_JBIG && (planar == PLANARCONFIG_CONTIG || samples == 1);

    // The order decides the path: a kind Qt shows as it is is left untaken; otherwise the own
    // sample path when SampleKind knows the samples; otherwise libtiff's RGBA engine if it accepts
    // the image (its message is not used); otherwise the image is not taken.
    const bool ownKind =
        channels > 0 && samples >= channels && SampleKind(bits, format) != Sample::Unknown;
    char message[1024] = "";
    if (forQt) {
        m_takes = false;
    } else if (ownKind) {
        m_takes = true;
    } else if (TIFFRGBAImageOK(m_tif, message)) {
        m_takes = true;
        m_rgba = true;
    }
    if (!m_takes)
        return;

    // The RGBA engine gives grey output only for min-is-black and min-is-white images; every other
    // kind it handles becomes RGB.
    if (m_rgba) {
        m_grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        // A palette of greys only gives a grey image.
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // Every one of the 1 << bits entries must have equal red, green and blue for the output to
        // be grey; a missing colour map gives RGB here, and ReadSamples then reports the file
        // damaged.
        m_grey = TIFFGetField(m_tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue;
        for (std::uint32_t i = 0; m_grey && i < (1u << bits); ++i)
            m_grey = red[i] == green[i] && green[i] == blue[i];
    } else {
        m_grey = channels == 1;
    }
    // From here on every error counts.
    m_log = Log();
}

// The handle is closed only if opening succeeded; CloseProc leaves the device open.
TiffReader::~TiffReader() {
    if (m_tif)
        TIFFClose(m_tif);
}

// Grey output is reported as 8 bits; otherwise depths of 1, 4 and 32 bits pass through and every
// other depth reports 24. Example: 8-bit RGBA gives 32, 16-bit RGB gives 48 and so reports 24.
int TiffReader::BitsPerPixel() const {
    if (m_grey)
        return 8;
    const int depth = m_bitsPerSample * m_samplesPerPixel;
    return depth == 1 || depth == 4 || depth == 32 ? depth : 24;
}

TiffReader::Result TiffReader::Failure() const {
    // A failure counts as want of memory only when a handler saw libtiff's words for a failed
    // allocation; everything else counts as a damaged file.
    return m_log.outOfMemory ? Result::NoMemory : Result::Damaged;
}

// pixels takes height rows of width bytes for grey output or 3 * width bytes otherwise, with no
// padding between rows; an image not taken, not opened, or of zero width or height gives Damaged.
TiffReader::Result TiffReader::Read(unsigned char* pixels) {
    if (!m_takes || !m_tif || m_width == 0 || m_height == 0)
        return Result::Damaged;
    return m_rgba ? ReadRgba(pixels) : ReadSamples(pixels);
}

TiffReader::Result TiffReader::ReadSamples(unsigned char* pixels) {
    TIFF* tif = m_tif;
    const std::uint32_t width = m_width, height = m_height;
    const int samples = m_samplesPerPixel;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const bool planes = m_planar == PLANARCONFIG_SEPARATE && samples > 1;
    const int planeCount = planes ? samples : 1;

    std::uint32_t chunkWidth = width, chunkHeight = height;
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &chunkWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &chunkHeight))
            return Result::Damaged;
    } else {
        // Strips: a missing or zero RowsPerStrip means one strip of the whole height, and a value
        // above the height is cut to it.
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        chunkHeight = rowsPerStrip == 0 ? height : std::min(rowsPerStrip, height);
    }
    if (chunkWidth == 0 || chunkHeight == 0 ||
        !ChunkFits(std::uint64_t(chunkWidth) * chunkHeight, width, height))
        return Result::Damaged;
    const tmsize_t chunkBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const tmsize_t rowBytes = tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
    const Sample kind = SampleKind(m_bitsPerSample, m_sampleFormat);
    const std::uint64_t rowSamples = std::uint64_t(chunkWidth) * (planes ? 1 : samples);
    // A coded row must hold all its samples' bits, and a chunk all its rows. Example: 100 pixels
    // of 12-bit grey need 1200 bits, so rowBytes must be at least 150.
    if (chunkBytes <= 0 || rowBytes <= 0 ||
        std::uint64_t(rowBytes) * 8 < rowSamples * std::uint64_t(m_bitsPerSample) ||
        std::uint64_t(chunkBytes) < std::uint64_t(rowBytes) * chunkHeight)
        return Result::Damaged;
    const std::size_t outBytes = m_grey ? 1 : 3;
    // The working memory counts one coded chunk for each plane, all held at once, plus one chunk
    // row of float samples.
    if (!WithinWorkingMemory(std::uint64_t(chunkBytes) * std::uint64_t(planeCount) +
                                 std::uint64_t(chunkWidth) * std::uint64_t(samples) * sizeof(float),
                             std::uint64_t(width) * height * outBytes))
        return Result::NoMemory;

    Converter convert;
    // top is 2^bits - 1, capped at 65535 for samples wider than 16 bits: 8 bits give 255, 16 and
    // 32 bits give 65535. It feeds the palette index and the Lab signs only.
    convert.top = float((1u << std::min(m_bitsPerSample, 16)) - 1);
    convert.samplesPerPixel = samples;
    convert.alpha = m_alpha;
    convert.premultiplied = m_premultiplied;
    convert.greyOut = m_grey;
    std::unique_ptr<float[]> palette;
    switch (m_photometric) {
    case PHOTOMETRIC_MINISWHITE:
        convert.invert = true;
        break;
    case PHOTOMETRIC_RGB:
        convert.colour = Converter::Colour::Rgb;
        break;
    case PHOTOMETRIC_SEPARATED:
        convert.colour = Converter::Colour::Cmyk;
        // Premultiplied inks already fade to paper white.
        if (m_premultiplied)
            convert.alpha = -1;
        break;
    case PHOTOMETRIC_PALETTE: {
        convert.colour = Converter::Colour::Palette;
        std::uint16_t* map[3] = {};
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2]) || !map[0] || !map[1] ||
            !map[2])
            return Result::Damaged;
        const std::size_t entries = std::size_t(1) << m_bitsPerSample;
        palette.reset(new (std::nothrow) float[3 * entries]);
        if (!palette)
            return Result::NoMemory;
        // Some writers store 8-bit entries; then none exceeds 255.
        bool eightBit = true;
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < entries; ++i)
                eightBit = eightBit && map[c][i] < 256;
        for (int c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < entries; ++i)
                palette[c * entries + i] = float(map[c][i]) / (eightBit ? 255.0f : 65535.0f);
            convert.map[c] = palette.get() + c * entries;
        }
        break;
    }
    case PHOTOMETRIC_CIELAB:
        convert.colour = Converter::Colour::Lab;
        break;
    case PHOTOMETRIC_LOGLUV:
        convert.colour = Converter::Colour::Xyz;
        break;
    case PHOTOMETRIC_LOGL:
        convert.colour = Converter::Colour::Luminance;
        break;
    default:
        break;
    }
    const std::size_t pitch = std::size_t(width) * outBytes;

    // One buffer per plane, so all planes of the same chunk are loaded before its rows are
    // combined; units holds one chunk row of samples as floats.
    std::unique_ptr<unsigned char[]> chunks(
        new (std::nothrow) unsigned char[std::size_t(chunkBytes) * std::size_t(planeCount)]);
    std::unique_ptr<float[]> units(
        new (std::nothrow) float[std::size_t(chunkWidth) * std::size_t(samples)]);
    if (!chunks || !units)
        return Result::NoMemory;

    // The chunks are walked row of chunks by row of chunks; chunks at the right and bottom edges
    // are clipped to the columns and rows inside the image.
    for (std::uint32_t y0 = 0; y0 < height; y0 += chunkHeight) {
        const std::uint32_t rows = std::min(chunkHeight, height - y0);
        for (std::uint32_t x0 = 0; x0 < width; x0 += chunkWidth) {
            const std::uint32_t columns = std::min(chunkWidth, width - x0);
            for (int s = 0; s < planeCount; ++s) {
                unsigned char* chunk = chunks.get() + std::size_t(chunkBytes) * std::size_t(s);
                const auto plane = static_cast<std::uint16_t>(s);
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, plane), chunk,
                                                chunkBytes)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, plane), chunk,
                                                 chunkBytes);
                // The last strip may be shorter, so only the rows in use must arrive; a short read
                // or any error logged during the read ends the whole Read.
                if (got < tmsize_t(rows) * rowBytes || m_log.failed)
                    return Failure();
            }
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (int s = 0; s < planeCount; ++s) {
                    const unsigned char* row = chunks.get() +
                                               std::size_t(chunkBytes) * std::size_t(s) +
                                               std::size_t(r) * std::size_t(rowBytes);
                    // Separate planes are unpacked with a step of samples and an offset of s, so
                    // the samples end up side by side per pixel as Row expects: plane 1 (green of
                    // a planar RGB) lands at units[1], units[4] and so on.
                    Unpack(row, kind, m_bitsPerSample,
                           std::size_t(columns) * (planes ? 1 : samples), units.get() + s,
                           planes ? std::size_t(samples) : 1);
                }
                // The converted pixels go to image row y0 + r, starting at column x0.
                convert.Row(units.get(), columns,
                            pixels + std::size_t(y0 + r) * pitch + std::size_t(x0) * outBytes);
            }
        }
    }
    return Result::Read;
}

// libtiff's RGBA engine decodes every kind it accepts to 8-bit RGBA; the 1 makes it stop at the
// first error. Ender ends the image on every return past TIFFRGBAImageBegin.
TiffReader::Result TiffReader::ReadRgba(unsigned char* pixels) {
    TIFF* tif = m_tif;
    const std::uint32_t width = m_width, height = m_height;
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tif, 1, message))
        return Failure();
    const struct Ender {
        TIFFRGBAImage* image;
        ~Ender() { TIFFRGBAImageEnd(image); }
    } ender{&image};
    // As stored: the engine turns the pixels as the orientation says.
    image.req_orientation = image.orientation;

    // Whole strips or rows of tiles at a time, so that none is decoded twice.
    std::uint32_t band = height;
    // The band is the tile length for tiled files and RowsPerStrip for strips; 0 or a missing tag
    // gives the whole height, and the raster holds width * band pixels.
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    band = band == 0 ? height : std::min(band, height);
    std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow)
                                                std::uint32_t[std::size_t(width) * band]);
    if (!raster)
        return Result::NoMemory;

    const bool alpha = image.alpha != 0;
    const std::size_t pitch = std::size_t(width) * (m_grey ? 1 : 3);
    for (std::uint32_t y0 = 0; y0 < height; y0 += band) {
        const std::uint32_t rows = std::min(band, height - y0);
        // row_offset makes each call decode the rows starting at y0 into the top of the raster.
        image.row_offset = int(y0);
        image.col_offset = 0;
        // A logged error fails the read even when the engine returned success.
        if (!TIFFRGBAImageGet(&image, raster.get(), width, rows) || m_log.failed)
            return Failure();
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* s = raster.get() + std::size_t(r) * width;
            unsigned char* d = pixels + std::size_t(y0 + r) * pitch;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = s[x];
                unsigned c[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
                if (alpha) {
                    // libtiff hands over premultiplied colour.
                    const unsigned a = TIFFGetA(p);
                    // Example: a = 0 gives 255, white; a = 255 leaves the colour as it is.
                    for (unsigned& v : c)
                        v = std::min(255u, v + (255u - a));
                }
                // Grey output keeps the red value only; the engine gives equal red, green and blue
                // for the grey kinds that set m_grey.
                if (m_grey) {
                    *d++ = static_cast<unsigned char>(c[0]);
                } else {
                    *d++ = static_cast<unsigned char>(c[0]);
                    *d++ = static_cast<unsigned char>(c[1]);
                    *d++ = static_cast<unsigned char>(c[2]);
                }
            }
        }
    }
    return Result::Read;
}
