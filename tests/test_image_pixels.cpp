/*
 * Checks the engine's orientation routines against a slow reference that maps every output pixel
 * back to its source pixel for orientation values 1 to 8. Source fills a buffer with pseudo-random
 * bytes and optional row padding. Reference builds the expected result as packed grey or
 * three-byte pixels, and Padded turns that into four-byte pixels. The main test runs OrientPixels
 * on the whole image and the three row functions in strips, joins the strips and compares both
 * with the reference. Further tests cover values outside 1 to 8 and how CombineOrientations chains
 * two orientations.
 */
#include "convert/ImagePixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A source image with a distinct value in every byte and, where asked, unused
// bytes at the end of each row. The vector ends right after the last pixel,
// so that reads beyond it show up under the address sanitizer.
struct Source {
    int width, height, bpp;
    std::ptrdiff_t pitch;
    std::vector<unsigned char> bytes;

    Source(int w, int h, int bytesPerPixel, int padding)
        : width(w), height(h), bpp(bytesPerPixel),
          pitch(std::ptrdiff_t(w) * bytesPerPixel + padding) {
        // The last row gets no padding, so the buffer ends at the last pixel; for example, 130x67
        // at 3 bytes with padding 5 gives a pitch of 395 and 395*66 + 390 = 26460 bytes.
        bytes.resize(std::size_t(pitch) * (h - 1) + std::size_t(w) * bpp);
        // A xorshift generator with a fixed nonzero seed, so every run fills the same bytes and a
        // failure can be repeated.
        std::uint32_t seed = 2463534242u;
        for (unsigned char& b : bytes) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            b = static_cast<unsigned char>(seed);
        }
    }
    const unsigned char* At(int x, int y) const {
        return bytes.data() + y * pitch + std::ptrdiff_t(x) * bpp;
    }
};

// The oriented image, one pixel at a time, straight from the meaning of each
// orientation value.
std::vector<unsigned char> Reference(const Source& s, PixelLayout layout, int orientation) {
    // Orientations 5 to 8 swap the axes; for example, a 5x3 source gives a result 3 wide and 5
    // high.
    const bool swap = orientation >= 5 && orientation <= 8;
    const int dw = swap ? s.height : s.width, dh = swap ? s.width : s.height;
    const int outBytes = layout == PixelLayout::Grey ? 1 : 3;
    const bool bgr = layout == PixelLayout::Bgr || layout == PixelLayout::Bgrx;
    std::vector<unsigned char> out(std::size_t(dw) * dh * outBytes);
    const int w = s.width, h = s.height;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            int sx = x, sy = y;
            // Each case maps the output pixel (x, y) to its source pixel; for example, orientation
            // 6 on a 5x3 source reads output (0, 0) from source (0, 2), so the first output row is
            // the source's left column read from the bottom up.
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            // Value 1 and any unknown value keep the source position; UnknownOrientationsCopy
            // relies on this.
            default:
                break;
            }
            const unsigned char* p = s.At(sx, sy);
            unsigned char* d = &out[(std::size_t(y) * dw + x) * outBytes];
            // Bgr and Bgrx bytes are reversed into RGB order; for four-byte layouts only three
            // bytes are copied, so the fourth source byte never reaches the result.
            for (int c = 0; c < outBytes; ++c)
                d[c] = p[bgr ? 2 - c : c];
        }
    }
    return out;
}

int Bytes(PixelLayout layout) {
    return BytesPerPixel(layout);
}

// The reference in PaddedLayout pixels: the source's byte order, 255 after.
std::vector<unsigned char> Padded(const std::vector<unsigned char>& rgb, PixelLayout layout) {
    // Grey stays one byte a pixel in both forms.
    if (layout == PixelLayout::Grey)
        return rgb;
    const bool bgr = layout == PixelLayout::Bgr || layout == PixelLayout::Bgrx;
    std::vector<unsigned char> out;
    // Turns each RGB triple back into the source's byte order and adds 255; for example, (10, 20,
    // 30) under Bgr becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        out.insert(out.end(), {rgb[i + (bgr ? 2 : 0)], rgb[i + 1], rgb[i + (bgr ? 0 : 2)], 255});
    return out;
}

} // namespace

// Every orientation of every layout, on shapes that leave partial tiles and
// blocks, single rows and columns, and padded rows; the whole image at once
// and in strips of rows of several heights, packed and in 4-byte pixels.
TEST(OrientPixels, MatchesThePixelByPixelReference) {
    const PixelLayout layouts[] = {PixelLayout::Grey, PixelLayout::Rgb, PixelLayout::Bgr,
                                   PixelLayout::Bgrx, PixelLayout::Rgbx};
    struct Shape {
        int width, height, padding;
    };
    const Shape shapes[] = {{1, 1, 0},    {1, 37, 0},   {37, 1, 0},   {33, 65, 0},
                            {1000, 7, 0}, {7, 1000, 0}, {130, 67, 5}, {64, 64, 0}};
    for (PixelLayout layout : layouts) {
        for (const Shape& shape : shapes) {
            // Bytes(layout) gives Bgrx and Rgbx sources four-byte pixels, so the source pitch
            // includes the fourth byte.
            const Source src(shape.width, shape.height, Bytes(layout), shape.padding);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(testing::Message() << "layout " << int(layout) << ", " << shape.width
                                                << "x" << shape.height << "+" << shape.padding
                                                << ", orientation " << orientation);
                const std::vector<unsigned char> want = Reference(src, layout, orientation);
                std::vector<unsigned char> whole(want.size());
                OrientPixels(src.bytes.data(), src.width, src.height, src.pitch, layout,
                             orientation, whole.data());
                ASSERT_EQ(whole, want);

                const bool swap = orientation >= 5;
                const int dh = swap ? shape.width : shape.height;
                const std::vector<unsigned char> wantPadded = Padded(want, layout);
                const struct {
                    const char* name;
                    decltype(&OrientRows) orient;
                    const std::vector<unsigned char>& want;
                } ways[] = {{"packed", OrientRows, want},
                            {"padded", OrientRowsPadded, wantPadded},
                            {"padded, one pixel at a time", OrientRowsPaddedScalar, wantPadded}};
                for (const auto& way : ways) {
                    // Each expected buffer holds exactly dh rows, so dividing gives the bytes of
                    // one output row for packed and padded results alike.
                    const std::size_t rowBytes = way.want.size() / std::size_t(dh);
                    for (int strip : {1, 7, 64}) {
                        std::vector<unsigned char> joined;
                        // The last strip may be shorter; for example, 37 rows in strips of 7 give
                        // five strips of 7 and one strip of 2.
                        for (int first = 0; first < dh; first += strip) {
                            const int count = std::min(strip, dh - first);
                            std::vector<unsigned char> part(rowBytes * std::size_t(count));
                            // Each call gets its first output row and row count and fills only
                            // part, so the joined strips must equal the whole image.
                            way.orient(src.bytes.data(), src.width, src.height, src.pitch, layout,
                                       orientation, first, count, part.data());
                            joined.insert(joined.end(), part.begin(), part.end());
                        }
                        ASSERT_EQ(joined, way.want) << way.name << ", strips of " << strip;
                    }
                }
            }
        }
    }
}

// Values outside 1 to 8 leave the pixels as stored.
TEST(OrientPixels, UnknownOrientationsCopy) {
    const Source src(5, 3, 3, 0);
    for (int orientation : {0, 9, -1}) {
        // The buffer holds 5 * 3 pixels of 3 bytes.
        std::vector<unsigned char> out(45);
        OrientPixels(src.bytes.data(), 5, 3, 15, PixelLayout::Rgb, orientation, out.data());
        EXPECT_EQ(out, Reference(src, PixelLayout::Rgb, 1)) << orientation;
    }
}

// One orientation after another equals the combined one, for every pair.
TEST(OrientPixels, CombinedOrientationsCompose) {
    const Source src(5, 3, 1, 0);
    // CombineOrientations(first, then) has to match applying first and then then; for example, 3
    // followed by 6 gives 8.
    EXPECT_EQ(CombineOrientations(3, 6), 8);
    EXPECT_EQ(CombineOrientations(6, 6), 3);
    EXPECT_EQ(CombineOrientations(8, 6), 1);
    for (int first = 1; first <= 8; ++first) {
        const std::vector<unsigned char> once = Reference(src, PixelLayout::Grey, first);
        const bool swap = first >= 5;
        // The intermediate image takes swapped dimensions after orientations 5 to 8; with no
        // padding, its pitch equals its width, so the oriented bytes can replace its buffer
        // directly.
        const Source mid = [&] {
            Source m(swap ? 3 : 5, swap ? 5 : 3, 1, 0);
            m.bytes = once;
            return m;
        }();
        for (int then = 1; then <= 8; ++then) {
            EXPECT_EQ(Reference(mid, PixelLayout::Grey, then),
                      Reference(src, PixelLayout::Grey, CombineOrientations(first, then)))
                << first << " then " << then;
        }
    }
}
