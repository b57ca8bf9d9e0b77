#include "convert/ImagePixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int BytesPerPixel(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey:
        return 1;
    case PixelLayout::Rgb:
    case PixelLayout::Bgr:
        return 3;
    case PixelLayout::Bgrx:
    case PixelLayout::Rgbx:
        return 4;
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

} // namespace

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
        if (type == 3) // SHORT
            value = Read16(e + 8, bigEndian);
        else if (type == 4) // LONG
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
            break; // not a marker where one belongs: stop looking
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2; // markers without a length
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break; // start of scan or end of image: no more header segments
        const std::size_t length = std::size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            break;
        const unsigned char* body = data + pos + 4;
        const std::size_t bodySize = length - 2;
        if (marker == 0xE1 && !exifSeen && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            exifSeen = true;
            info.orientation = ExifOrientation(body + 6, bodySize - 6);
        } else if (marker == 0xEE && bodySize >= 5 && std::memcmp(body, "Adobe", 5) == 0) {
            info.adobe = true;
        }
        pos += 2 + length;
    }
    return info;
}

JpegCoding MeasureJpegCoding(const unsigned char* data, std::size_t size) {
    JpegCoding coding;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return coding;
    bool frameSeen = false;
    bool inScans = false;
    std::size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) {
            // Coded data, or stray bytes that a decoder skips, up to the
            // next 0xFF.
            const void* ff = std::memchr(data + pos, 0xFF, size - pos);
            const std::size_t next =
                ff ? std::size_t(static_cast<const unsigned char*>(ff) - data) : size;
            if (inScans)
                coding.codedBytes += next - pos;
            pos = next;
            continue;
        }
        if (pos + 1 == size) { // a lone 0xFF at the very end
            if (inScans)
                ++coding.codedBytes;
            ++pos;
            continue;
        }
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            // A stuffed 0xFF of the coded data, or a restart marker.
            if (inScans)
                coding.codedBytes += 2;
            pos += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9)
            break;
        const std::size_t length =
            pos + 4 <= size ? std::size_t(data[pos + 2]) << 8 | data[pos + 3] : 0;
        if (length < 2 || pos + 2 + length > size) {
            // Not a segment a decoder could read: whatever follows counts
            // as coded data, so that the floor never refuses too much.
            if (inScans)
                coding.codedBytes += size - pos;
            break;
        }
        const unsigned char* body = data + pos + 4;
        const std::size_t bodySize = length - 2;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !frameSeen && bodySize >= 6) {
            frameSeen = true;
            coding.height = int(body[1]) << 8 | body[2];
            coding.width = int(body[3]) << 8 | body[4];
            coding.arithmetic = marker >= 0xC8;
            const int components = body[5];
            // Lossless (C3, C7, CB, CF) and differential (C5 to C7, CD to
            // CF) frames do not code 8 x 8 blocks.
            const bool blockCoded = (marker & 3) != 3 && !(marker >= 0xC5 && marker <= 0xC7) &&
                                    !(marker >= 0xCD && marker <= 0xCF);
            if (blockCoded && bodySize >= 6 + 3 * std::size_t(components) && components > 0) {
                int hMax = 0, vMax = 0;
                for (int c = 0; c < components; ++c) {
                    hMax = std::max(hMax, body[6 + 3 * c + 1] >> 4);
                    vMax = std::max(vMax, body[6 + 3 * c + 1] & 15);
                }
                std::uint64_t blocks = 0;
                for (int c = 0; c < components && hMax > 0 && vMax > 0; ++c) {
                    const int h = body[6 + 3 * c + 1] >> 4;
                    const int v = body[6 + 3 * c + 1] & 15;
                    if (h == 0 || v == 0) {
                        blocks = 0;
                        break;
                    }
                    // The component's own size, rounded up to whole blocks.
                    const std::uint64_t w = (std::uint64_t(coding.width) * h + hMax - 1) / hMax;
                    const std::uint64_t hgt = (std::uint64_t(coding.height) * v + vMax - 1) / vMax;
                    blocks += (w + 7) / 8 * ((hgt + 7) / 8);
                }
                coding.blocks = blocks;
            }
        } else if (marker == 0xDA) {
            inScans = true;
        }
        pos += 2 + length;
    }
    return coding;
}

std::uint64_t JpegCodedFloor(const JpegCoding& coding) {
    const std::uint64_t bits = coding.arithmetic ? coding.blocks >> 15 : coding.blocks;
    return bits / 8;
}

void OrientedSize(int orientation, int width, int height, int* outWidth, int* outHeight) {
    const bool swap = orientation >= 5 && orientation <= 8;
    *outWidth = swap ? height : width;
    *outHeight = swap ? width : height;
}

namespace {

// Where a destination pixel comes from, for each orientation: one step right
// in the destination moves (ax, ay) in the source, one step down (bx, by).
struct Steps {
    int ax, ay, bx, by;
};
constexpr Steps kSteps[9] = {
    {1, 0, 0, 1},                                               // (unused)
    {1, 0, 0, 1}, {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1}, // 1 to 4
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0}, // 5 to 8
};

int ValidOrientation(int orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Copies one pixel from the source layout into Grey or Rgb.
template <PixelLayout L> inline void CopyPixel(unsigned char* d, const unsigned char* s) {
    if constexpr (L == PixelLayout::Grey) {
        d[0] = s[0];
    } else if constexpr (L == PixelLayout::Rgb || L == PixelLayout::Rgbx) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else { // Bgr, Bgrx
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    }
}

// The same for colour pixels with one 4-byte load and one 4-byte store: it
// reads the byte after a 3-byte source pixel and writes the byte after the
// destination pixel, so the caller makes sure both are there to be touched.
template <PixelLayout L> inline void CopyPixelWide(unsigned char* d, const unsigned char* s) {
    std::uint32_t v;
    std::memcpy(&v, s, 4);
    if constexpr (L == PixelLayout::Bgr || L == PixelLayout::Bgrx) {
        // Swap the first and the third byte in memory.
        if constexpr (std::endian::native == std::endian::little)
            v = (v & 0xff00ff00u) | (v >> 16 & 0xffu) | (v & 0xffu) << 16;
        else
            v = (v & 0x00ff00ffu) | (v >> 16 & 0xff00u) | (v & 0xff00u) << 16;
    }
    std::memcpy(d, &v, 4);
}

// Walks rows firstRow .. rowEnd - 1 of the destination in square tiles, so
// that turned reads stay within a few cache lines. origin is the offset of
// the source pixel that lands at (0, 0); stepX and stepY are how far the
// source offset moves for one step right and one step down in the
// destination. Offsets are kept as numbers and only turned into addresses
// for pixels inside the source, which ends at srcEnd.
template <PixelLayout L>
void Walk(const unsigned char* src, std::ptrdiff_t srcEnd, std::ptrdiff_t origin,
          std::ptrdiff_t stepX, std::ptrdiff_t stepY, int dstWidth, int firstRow, int rowEnd,
          unsigned char* dst) {
    constexpr int tile = 64;
    constexpr std::ptrdiff_t inBytes = L == PixelLayout::Grey                             ? 1
                                       : (L == PixelLayout::Rgb || L == PixelLayout::Bgr) ? 3
                                                                                          : 4;
    constexpr int outBytes = L == PixelLayout::Grey ? 1 : 3;
    const auto row = [&](int y, int tx, int xEnd) {
        std::ptrdiff_t s = origin + y * stepY + tx * stepX;
        unsigned char* d = dst + (std::size_t(y - firstRow) * dstWidth + tx) * outBytes;
        const int n = xEnd - tx;
        if constexpr (L == PixelLayout::Grey || L == PixelLayout::Rgb) {
            if (stepX == inBytes) { // the source row as it is
                std::memcpy(d, src + s, std::size_t(n) * outBytes);
                return;
            }
        }
        if constexpr (L != PixelLayout::Grey) {
            // Wide copies for all but the last pixel of the run (its next
            // byte may belong to a row written before), and only while the
            // byte after each source pixel is inside the source.
            const std::ptrdiff_t last = s + std::ptrdiff_t(n - 1) * stepX;
            if (n > 1 && std::max(s, last) + 4 <= srcEnd) {
                for (int i = 0; i < n - 1; ++i, s += stepX, d += outBytes)
                    CopyPixelWide<L>(d, src + s);
                CopyPixel<L>(d, src + s);
                return;
            }
        }
        for (int i = 0; i < n; ++i, s += stepX, d += outBytes)
            CopyPixel<L>(d, src + s);
    };
    if (stepX == inBytes || stepX == -inBytes) {
        // Along source rows: no need for tiles.
        for (int y = firstRow; y < rowEnd; ++y)
            row(y, 0, dstWidth);
        return;
    }
    for (int ty = firstRow; ty < rowEnd; ty += tile) {
        const int yEnd = std::min(ty + tile, rowEnd);
        for (int tx = 0; tx < dstWidth; tx += tile) {
            const int xEnd = std::min(tx + tile, dstWidth);
            for (int y = ty; y < yEnd; ++y)
                row(y, tx, xEnd);
        }
    }
}

// How a walk over destination rows firstRow .. rowEnd - 1 moves through the
// source: see Walk.
struct WalkPlan {
    std::ptrdiff_t srcEnd, origin, stepX, stepY;
    int dstWidth, rowEnd;
};

// False when the orientation leaves no destination row in the range.
bool PlanWalk(int w, int h, std::ptrdiff_t pitch, std::ptrdiff_t bpp, int orientation, int firstRow,
              int rowCount, WalkPlan* plan) {
    const Steps& st = kSteps[ValidOrientation(orientation)];
    // The source pixel that lands at (0, 0): the far end of every axis the
    // walk goes backwards on.
    const int x0 = st.ax < 0 || st.bx < 0 ? w - 1 : 0;
    const int y0 = st.ay < 0 || st.by < 0 ? h - 1 : 0;
    int dw, dh;
    OrientedSize(ValidOrientation(orientation), w, h, &dw, &dh);
    const int rowEnd = std::min(dh, firstRow + rowCount);
    if (firstRow < 0 || firstRow >= rowEnd)
        return false;
    *plan = {std::ptrdiff_t(h - 1) * pitch + w * bpp,
             y0 * pitch + x0 * bpp,
             st.ax * bpp + st.ay * pitch,
             st.bx * bpp + st.by * pitch,
             dw,
             rowEnd};
    return true;
}

template <PixelLayout L>
void Orient(const unsigned char* src, int w, int h, std::ptrdiff_t pitch, int orientation,
            int firstRow, int rowCount, unsigned char* dst) {
    WalkPlan p;
    if (PlanWalk(w, h, pitch, BytesPerPixel(L), orientation, firstRow, rowCount, &p))
        Walk<L>(src, p.srcEnd, p.origin, p.stepX, p.stepY, p.dstWidth, firstRow, p.rowEnd, dst);
}

// Copies one colour pixel into a 4-byte pixel in the same byte order, with
// 255 in the fourth byte. wide: the 4 bytes at s may all be read.
inline void CopyPixelPadded(unsigned char* d, const unsigned char* s, bool wide) {
    constexpr std::uint32_t fourth =
        std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
    std::uint32_t v;
    if (wide) {
        std::memcpy(&v, s, 4);
    } else {
        const unsigned char bytes[4] = {s[0], s[1], s[2], 0};
        std::memcpy(&v, bytes, 4);
    }
    v |= fourth;
    std::memcpy(d, &v, 4);
}

#if defined(__SSE2__)
// Four pixels of 3 bytes (the first 12 bytes of v) spread to 4 bytes each,
// with 255 in the fourth.
inline __m128i SpreadPixels(__m128i v) {
    // Pixels 0 and 1 in the low half, 2 and 3 in the high half.
    const __m128i halves = _mm_unpacklo_epi64(v, _mm_srli_si128(v, 6));
    const __m128i first = _mm_set1_epi64x(0x0000000000ffffffLL);
    const __m128i second = _mm_set1_epi64x(0x00ffffff00000000LL);
    const __m128i fourth = _mm_set1_epi32(int(0xff000000u));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(halves, first),
                                     _mm_and_si128(_mm_slli_epi64(halves, 8), second)),
                        fourth);
}

// A 4 x 4 block of pixels: four runs of 4 source pixels starting at
// s[0] .. s[3] (16 bytes readable at each) become four runs of 4
// destination pixels, run j at d[j]: its pixels are pixel j of each source
// run in order.
template <PixelLayout L>
inline void TurnBlock(const unsigned char* const s[4], unsigned char* const d[4]) {
    __m128i r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[i]));
        if constexpr (L == PixelLayout::Rgb || L == PixelLayout::Bgr)
            r[i] = SpreadPixels(r[i]);
        else
            r[i] = _mm_or_si128(r[i], _mm_set1_epi32(int(0xff000000u)));
    }
    const __m128i ab0 = _mm_unpacklo_epi32(r[0], r[1]), ab1 = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i cd0 = _mm_unpacklo_epi32(r[2], r[3]), cd1 = _mm_unpackhi_epi32(r[2], r[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0]), _mm_unpacklo_epi64(ab0, cd0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1]), _mm_unpackhi_epi64(ab0, cd0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[2]), _mm_unpacklo_epi64(ab1, cd1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[3]), _mm_unpackhi_epi64(ab1, cd1));
}
#endif

// Walk for 4-byte destination pixels of a colour layout. With vectors, the
// quarter turns go by 4 x 4 blocks wherever a block's 16-byte reads stay
// inside the source; the rest goes a pixel at a time.
template <PixelLayout L, bool Vectors>
void WalkPadded(const unsigned char* src, std::ptrdiff_t srcEnd, std::ptrdiff_t origin,
                std::ptrdiff_t stepX, std::ptrdiff_t stepY, int dstWidth, int firstRow, int rowEnd,
                unsigned char* dst) {
    // Tiles of a few source rows by up to 64 source pixels. Each source row
    // lies in a page of its own, too far from the others for the processor
    // to guess what comes next, so the lines of the next tile are asked for
    // while this one is turned.
    constexpr int tile = 8;
    constexpr int tileRows = 64;
    constexpr std::ptrdiff_t inBytes = L == PixelLayout::Rgb || L == PixelLayout::Bgr ? 3 : 4;
    const auto out = [&](int y, int x) {
        return dst + (std::size_t(y - firstRow) * dstWidth + x) * 4;
    };
    const auto pixels = [&](int y, int tx, int xEnd) {
        std::ptrdiff_t s = origin + y * stepY + tx * stepX;
        unsigned char* d = out(y, tx);
        for (int x = tx; x < xEnd; ++x, s += stepX, d += 4)
            CopyPixelPadded(d, src + s, s + 4 <= srcEnd);
    };
    if (stepX == inBytes || stepX == -inBytes) {
        for (int y = firstRow; y < rowEnd; ++y)
            pixels(y, 0, dstWidth);
        return;
    }
    for (int ty = firstRow; ty < rowEnd; ty += tileRows) {
        const int yEnd = std::min(ty + tileRows, rowEnd);
        for (int tx = 0; tx < dstWidth; tx += tile) {
            const int xEnd = std::min(tx + tile, dstWidth);
            int y = ty;
            if (xEnd < dstWidth) {
                const int pxEnd = std::min(xEnd + tile, dstWidth);
                const std::ptrdiff_t lo = std::min(ty * stepY, (yEnd - 1) * stepY);
                const std::ptrdiff_t run = (yEnd - ty) * inBytes;
                for (int px = xEnd; px < pxEnd; ++px) {
                    const std::ptrdiff_t s0 = origin + lo + px * stepX;
                    for (std::ptrdiff_t b = 0; b < run; b += 64)
                        __builtin_prefetch(src + s0 + b);
                    __builtin_prefetch(src + s0 + run - 1);
                }
            }
#if defined(__SSE2__)
            if constexpr (Vectors) {
                // Four destination rows are four neighbouring source pixels of
                // each source row; the first of them in memory is the lowest.
                const int low = stepY > 0 ? 0 : 3;
                for (; y + 4 <= yEnd; y += 4) {
                    unsigned char* d[4];
                    for (int j = 0; j < 4; ++j)
                        d[j] = out(stepY > 0 ? y + j : y + 3 - j, tx);
                    int x = tx;
                    for (; x + 4 <= xEnd; x += 4) {
                        const std::ptrdiff_t s0 = origin + (y + low) * stepY + x * stepX;
                        if (std::max(s0, s0 + 3 * stepX) + 16 > srcEnd)
                            break;
                        const unsigned char* s[4] = {src + s0, src + s0 + stepX,
                                                     src + s0 + 2 * stepX, src + s0 + 3 * stepX};
                        TurnBlock<L>(s, d);
                        for (unsigned char*& p : d)
                            p += 16;
                    }
                    for (int j = 0; j < 4; ++j)
                        pixels(y + j, x, xEnd);
                }
            }
#endif
            for (; y < yEnd; ++y)
                pixels(y, tx, xEnd);
        }
    }
}

template <PixelLayout L, bool Vectors>
void OrientPadded(const unsigned char* src, int w, int h, std::ptrdiff_t pitch, int orientation,
                  int firstRow, int rowCount, unsigned char* dst) {
    WalkPlan p;
    if (PlanWalk(w, h, pitch, BytesPerPixel(L), orientation, firstRow, rowCount, &p))
        WalkPadded<L, Vectors>(src, p.srcEnd, p.origin, p.stepX, p.stepY, p.dstWidth, firstRow,
                               p.rowEnd, dst);
}

template <bool Vectors>
void OrientRowsPaddedWith(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                          PixelLayout layout, int orientation, int firstRow, int rowCount,
                          unsigned char* dst) {
    if (width <= 0 || height <= 0 || rowCount <= 0)
        return;
    switch (layout) {
    case PixelLayout::Grey:
        Orient<PixelLayout::Grey>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    case PixelLayout::Rgb:
        OrientPadded<PixelLayout::Rgb, Vectors>(src, width, height, pitch, orientation, firstRow,
                                                rowCount, dst);
        break;
    case PixelLayout::Bgr:
        OrientPadded<PixelLayout::Bgr, Vectors>(src, width, height, pitch, orientation, firstRow,
                                                rowCount, dst);
        break;
    case PixelLayout::Bgrx:
        OrientPadded<PixelLayout::Bgrx, Vectors>(src, width, height, pitch, orientation, firstRow,
                                                 rowCount, dst);
        break;
    case PixelLayout::Rgbx:
        OrientPadded<PixelLayout::Rgbx, Vectors>(src, width, height, pitch, orientation, firstRow,
                                                 rowCount, dst);
        break;
    }
}

} // namespace

void OrientRows(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                PixelLayout layout, int orientation, int firstRow, int rowCount,
                unsigned char* dst) {
    if (width <= 0 || height <= 0 || rowCount <= 0)
        return;
    switch (layout) {
    case PixelLayout::Grey:
        Orient<PixelLayout::Grey>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    case PixelLayout::Rgb:
        Orient<PixelLayout::Rgb>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    case PixelLayout::Bgr:
        Orient<PixelLayout::Bgr>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    case PixelLayout::Bgrx:
        Orient<PixelLayout::Bgrx>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    case PixelLayout::Rgbx:
        Orient<PixelLayout::Rgbx>(src, width, height, pitch, orientation, firstRow, rowCount, dst);
        break;
    }
}

void OrientPixels(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                  PixelLayout layout, int orientation, unsigned char* dst) {
    OrientRows(src, width, height, pitch, layout, orientation, 0, std::max(width, height), dst);
}

PixelLayout PaddedLayout(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey:
        return PixelLayout::Grey;
    case PixelLayout::Rgb:
    case PixelLayout::Rgbx:
        return PixelLayout::Rgbx;
    case PixelLayout::Bgr:
    case PixelLayout::Bgrx:
        return PixelLayout::Bgrx;
    }
    return PixelLayout::Rgbx;
}

void OrientRowsPadded(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                      PixelLayout layout, int orientation, int firstRow, int rowCount,
                      unsigned char* dst) {
    OrientRowsPaddedWith<true>(src, width, height, pitch, layout, orientation, firstRow, rowCount,
                               dst);
}

void OrientRowsPaddedScalar(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                            PixelLayout layout, int orientation, int firstRow, int rowCount,
                            unsigned char* dst) {
    OrientRowsPaddedWith<false>(src, width, height, pitch, layout, orientation, firstRow, rowCount,
                                dst);
}

int CombineOrientations(int first, int then) {
    const Steps& f = kSteps[ValidOrientation(first)];
    const Steps& t = kSteps[ValidOrientation(then)];
    // A step in the final picture is a step in the intermediate one, and
    // each of those a step in the source.
    const Steps combined = {t.ax * f.ax + t.ay * f.bx, t.ax * f.ay + t.ay * f.by,
                            t.bx * f.ax + t.by * f.bx, t.bx * f.ay + t.by * f.by};
    for (int o = 1; o <= 8; ++o) {
        const Steps& s = kSteps[o];
        if (s.ax == combined.ax && s.ay == combined.ay && s.bx == combined.bx &&
            s.by == combined.by)
            return o;
    }
    return 1;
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
