#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

#include <cstdint>

// Small image files of every kind the image engine reads, made on the spot.
namespace samples {

// A picture in four quarters: red top left, green top right, blue bottom
// left, yellow bottom right.
QImage Quadrants(int width, int height, QImage::Format format = QImage::Format_RGB888);
// Same shape with four given colours (alpha included).
QImage Quarters(int width, int height, const QColor (&colours)[4],
                QImage::Format format = QImage::Format_ARGB32);

// JPEG through TurboJPEG from an RGB888 or Grayscale8 picture, full chroma.
QByteArray Jpeg(const QImage& picture, int quality = 100, bool progressive = false);
// A four-component JPEG of the picture's colours. adobe: the Adobe way,
// inverted inks with an Adobe segment (YCCK); otherwise plain CMYK values
// and no Adobe segment.
QByteArray CmykJpeg(const QImage& rgb888, bool adobe);
// A JPEG with arithmetic coding.
QByteArray ArithmeticJpeg(const QImage& rgb888);
// The JPEG with an EXIF segment carrying the orientation tag right after SOI.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool bigEndian);

// A file written by Qt's writer ("png", "bmp", "tiff", "ico").
QByteArray Encode(const QImage& picture, const char* format);
// An uncompressed RGB TIFF with one page per picture (RGB888 pictures);
// orientation 0 leaves the tag out.
QByteArray Tiff(const QList<QImage>& pages, int orientation = 0);
// A PNG of grey with alpha (colour type 4), 8 or 16 bits per sample, from
// the picture's grey level and alpha; Qt's writer never makes this type.
QByteArray GreyAlphaPng(const QImage& picture, int bitDepth);
// One icon file holding all the pictures; with pngFrom > 0, pictures at
// least that wide are stored as PNG data, as newer icons do.
QByteArray Ico(const QList<QImage>& pictures, int pngFrom = 0);
// The shape of the samples of an uncompressed TIFF.
struct TiffLayout {
    int width = 0;
    int height = 0;
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    int photometric = 1;  // 0 white is 0, 1 black is 0, 2 RGB, 5 CMYK, 8 CIE Lab
    int sampleFormat = 1; // 1 whole numbers, 3 floating point
    bool alpha = false;   // the last sample is (unassociated) alpha
    int rowsPerStrip = 0; // 0: every row in one strip
};
// An uncompressed little-endian TIFF of the given samples (interleaved,
// little-endian, each row starting on a byte), its directory in front of
// its pixels, as many writers place it: a file cut short keeps its header.
// The directory describes the whole layout even when fewer pixel bytes are
// given.
QByteArray RawTiff(const TiffLayout& layout, const QByteArray& pixels);
// The CRC-32 that PNG chunks carry.
std::uint32_t Crc32(const QByteArray& bytes);

} // namespace samples
