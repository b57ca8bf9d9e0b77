#pragma once

#include <cstddef>
#include <cstdint>

// Pixel work of the image engine on packed 8-bit buffers, and the few facts
// it reads from a JPEG file's markers.

// How the bytes of one pixel are laid out in a buffer.
enum class PixelLayout {
    Grey, // 1 byte
    Rgb,  // 3 bytes: R, G, B
    Bgr,  // 3 bytes: B, G, R
    Bgrx, // 4 bytes: B, G, R, unused (a 32-bit 0xffRRGGBB word on little-endian)
    Rgbx, // 4 bytes: R, G, B, unused
};

int BytesPerPixel(PixelLayout layout);

// Facts of a JPEG stream that the decoder does not act on by itself.
struct JpegMarkerInfo {
    int orientation = 1; // the EXIF orientation, 1 to 8; 1 when missing or invalid
    bool adobe = false;  // an Adobe APP14 segment is present
};

// Walks the marker segments in front of the first scan. Never reads outside
// the given bytes, whatever they hold.
JpegMarkerInfo ScanJpegMarkers(const unsigned char* data, std::size_t size);

// What a JPEG stream's frame claims and how much coded data its scans bring.
struct JpegCoding {
    int width = 0; // 0 when no frame header was found
    int height = 0;
    // The 8 x 8 blocks of every component of the frame; 0 when they cannot
    // be counted (no frame header, a lossless or hierarchical frame, or
    // sampling factors of 0).
    std::uint64_t blocks = 0;
    bool arithmetic = false;
    // The bytes from the first scan on that are not marker segments: the
    // scans' coded data with its stuffed bytes and restart markers, and any
    // stray bytes between segments.
    std::uint64_t codedBytes = 0;
};

// Walks the whole stream. Never reads outside the given bytes.
JpegCoding MeasureJpegCoding(const unsigned char* data, std::size_t size);

// The fewest coded bytes that any encoder spends on a frame of that many
// blocks. With Huffman coding every block's DC value is coded at least once
// (in a scan of its own component or an interleaved one), in a code of at
// least one bit. With arithmetic coding it takes at least one decision,
// and the coder puts out at least one bit for every 2^15 decisions (its
// smallest probability estimate is 2^-16 of a register kept at 2^15 or
// more). A stream with less coded data than this lacks most of its picture.
std::uint64_t JpegCodedFloor(const JpegCoding& coding);

// Reads the orientation tag of an EXIF block (the bytes that follow
// "Exif\0\0" in an APP1 segment). 1 when the tag is missing or not 1 to 8.
int ExifOrientation(const unsigned char* tiff, std::size_t size);

// Width and height of the image once turned as the orientation asks.
void OrientedSize(int orientation, int width, int height, int* outWidth, int* outHeight);

// Copies the source into dst, turned as the EXIF orientation value asks
// (6: a quarter turn clockwise). dst gets the oriented size, packed rows,
// in Grey layout when the source is Grey and in Rgb layout otherwise.
void OrientPixels(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                  PixelLayout layout, int orientation, unsigned char* dst);

// The same for rows firstRow to firstRow + rowCount - 1 of the oriented
// image only: dst receives just those rows, packed, the first one at dst.
void OrientRows(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                PixelLayout layout, int orientation, int firstRow, int rowCount,
                unsigned char* dst);

// The layout OrientRowsPadded gives colour pixels: 4 bytes each, in the
// source's byte order (Rgbx for Rgb and Rgbx, Bgrx for Bgr and Bgrx). Grey
// stays Grey.
PixelLayout PaddedLayout(PixelLayout layout);

// OrientRows into PaddedLayout(layout) pixels, whose fourth byte is 255.
// Whole pixels of 4 bytes let the quarter turns move 4 x 4 blocks of them
// through vector registers where the processor has them.
void OrientRowsPadded(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                      PixelLayout layout, int orientation, int firstRow, int rowCount,
                      unsigned char* dst);

// The same, one pixel at a time, as on processors without vector registers.
void OrientRowsPaddedScalar(const unsigned char* src, int width, int height, std::ptrdiff_t pitch,
                            PixelLayout layout, int orientation, int firstRow, int rowCount,
                            unsigned char* dst);

// The orientation that shows the source as orientation `then` shows the
// picture that orientation `first` made of it. For example a quarter turn
// clockwise (6) after a half turn (3) is orientation 8.
int CombineOrientations(int first, int then);

// Turns packed 4-byte CMYK pixels into packed RGB pixels within the same
// buffer. Adobe-style files store the inks inverted (255 = no ink).
void CmykToRgbInPlace(unsigned char* pixels, std::size_t count, bool inverted);

// Composes a straight (not premultiplied) colour channel with its alpha over
// white.
inline unsigned char OverWhite(unsigned value, unsigned alpha) {
    return static_cast<unsigned char>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}
