#include "convert/ImagePixels.h"

#include <algorithm>
#include <cstring>

int BytesPerPixel(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey: return 1;
    case PixelLayout::Rgb:
    case PixelLayout::Bgr: return 3;
    case PixelLayout::Bgrx:
    case PixelLayout::Rgbx: return 4;
    }
    return 1;
}

namespace {

unsigned Read16(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (unsigned(p[0]) << 8 | p[1]) : (unsigned(p[1]) << 8 | p[0]);
}

std::uint32_t Read32(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                        std::uint32_t(p[2]) << 8 | p[3])
                     : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[1]) << 8 | p[0]);
}

}  // namespace

int ExifOrientation(const unsigned char* tiff, std::size_t size) {
    if (size < 8)
        return 1;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;
    if (Read16(tiff + 2, bigEndian) != 42)
        return 1;
    const std::uint32_t ifd = Read32(tiff + 4, bigEndian);
    if (ifd > size - 2)
        return 1;
    const unsigned count = Read16(tiff + ifd, bigEndian);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > size)
            break;
        const unsigned char* e = tiff + entry;
        if (Read16(e, bigEndian) != 0x0112)
            continue;
        const unsigned type = Read16(e + 2, bigEndian);
        if (Read32(e + 4, bigEndian) < 1)
            return 1;
        unsigned value;
        if (type == 3)  // SHORT
            value = Read16(e + 8, bigEndian);
        else if (type == 4)  // LONG
            value = Read32(e + 8, bigEndian);
        else
            return 1;
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

JpegMarkerInfo ScanJpegMarkers(const unsigned char* data, std::size_t size) {
    JpegMarkerInfo info;
    bool exifSeen = false;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return info;
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            break;  // not a marker where one belongs: stop looking
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;  // markers without a length
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;  // start of scan or end of image: no more header segments
        const std::size_t length = std::size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            break;
        const unsigned char* body = data + pos + 4;
        const std::size_t bodySize = length - 2;
        if (marker == 0xE1 && !exifSeen && bodySize >= 6 &&
            std::memcmp(body, "Exif\0\0", 6) == 0) {
            exifSeen = true;
            info.orientation = ExifOrientation(body + 6, bodySize - 6);
        } else if (marker == 0xEE && bodySize >= 5 && std::memcmp(body, "Adobe", 5) == 0) {
            info.adobe = true;
        }
        pos += 2 + length;
    }
    return info;
}

void OrientedSize(int orientation, int width, int height, int* outWidth, int* outHeight) {
    const bool swap = orientation >= 5 && orientation <= 8;
    *outWidth = swap ? height : width;
    *outHeight = swap ? width : height;
}

namespace {

// Copies one pixel from the source layout into Grey or Rgb.
template <PixelLayout L>
inline void CopyPixel(unsigned char* d, const unsigned char* s) {
    if constexpr (L == PixelLayout::Grey) {
        d[0] = s[0];
    } else if constexpr (L == PixelLayout::Rgb || L == PixelLayout::Rgbx) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else {  // Bgr, Bgrx
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    }
}

// Walks the destination in square tiles, so that turned reads stay within
// a few cache lines. origin is the offset of the source pixel that lands at
// (0, 0); stepX and stepY are how far the source offset moves for one step
// right and one step down in the destination. Offsets are kept as numbers
// and only turned into addresses for pixels inside the source.
template <PixelLayout L>
void Walk(const unsigned char* src, std::ptrdiff_t origin, std::ptrdiff_t stepX, std::ptrdiff_t stepY,
          int dstWidth, int dstHeight, unsigned char* dst) {
    constexpr int tile = 64;
    constexpr int outBytes = L == PixelLayout::Grey ? 1 : 3;
    for (int ty = 0; ty < dstHeight; ty += tile) {
        const int yEnd = std::min(ty + tile, dstHeight);
        for (int tx = 0; tx < dstWidth; tx += tile) {
            const int xEnd = std::min(tx + tile, dstWidth);
            for (int y = ty; y < yEnd; ++y) {
                std::ptrdiff_t s = origin + y * stepY + tx * stepX;
                unsigned char* d = dst + (std::size_t(y) * dstWidth + tx) * outBytes;
                for (int x = tx; x < xEnd; ++x, s += stepX, d += outBytes)
                    CopyPixel<L>(d, src + s);
            }
        }
    }
}

template <PixelLayout L>
void Orient(const unsigned char* src, int w, int h, std::ptrdiff_t pitch, int orientation,
            unsigned char* dst) {
    const std::ptrdiff_t bpp = BytesPerPixel(L);
    const auto at = [&](int x, int y) { return y * pitch + x * bpp; };
    int dw, dh;
    OrientedSize(orientation, w, h, &dw, &dh);
    switch (orientation) {
    case 2: Walk<L>(src, at(w - 1, 0), -bpp, pitch, dw, dh, dst); break;
    case 3: Walk<L>(src, at(w - 1, h - 1), -bpp, -pitch, dw, dh, dst); break;
    case 4: Walk<L>(src, at(0, h - 1), bpp, -pitch, dw, dh, dst); break;
    case 5: Walk<L>(src, at(0, 0), pitch, bpp, dw, dh, dst); break;
    case 6: Walk<L>(src, at(0, h - 1), -pitch, bpp, dw, dh, dst); break;
    case 7: Walk<L>(src, at(w - 1, h - 1), -pitch, -bpp, dw, dh, dst); break;
    case 8: Walk<L>(src, at(w - 1, 0), pitch, -bpp, dw, dh, dst); break;
    default: Walk<L>(src, at(0, 0), bpp, pitch, dw, dh, dst); break;
    }
}

}  // namespace

void OrientPixels(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                  PixelLayout layout, int orientation, unsigned char* dst) {
    if (width <= 0 || height <= 0)
        return;
    switch (layout) {
    case PixelLayout::Grey: Orient<PixelLayout::Grey>(src, width, height, pitch, orientation, dst); break;
    case PixelLayout::Rgb: Orient<PixelLayout::Rgb>(src, width, height, pitch, orientation, dst); break;
    case PixelLayout::Bgr: Orient<PixelLayout::Bgr>(src, width, height, pitch, orientation, dst); break;
    case PixelLayout::Bgrx: Orient<PixelLayout::Bgrx>(src, width, height, pitch, orientation, dst); break;
    case PixelLayout::Rgbx: Orient<PixelLayout::Rgbx>(src, width, height, pitch, orientation, dst); break;
    }
}

void CmykToRgbInPlace(unsigned char* pixels, std::size_t count, bool inverted) {
    // Each RGB pixel ends no later than the CMYK pixel it comes from starts
    // the next one, so a forward walk never overwrites unread bytes.
    const unsigned char* s = pixels;
    unsigned char* d = pixels;
    for (std::size_t i = 0; i < count; ++i, s += 4, d += 3) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // c, m, y, k now say how much light each ink lets through.
        d[0] = static_cast<unsigned char>((c * k + 127) / 255);
        d[1] = static_cast<unsigned char>((m * k + 127) / 255);
        d[2] = static_cast<unsigned char>((y * k + 127) / 255);
    }
}
