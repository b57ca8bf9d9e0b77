// Writes the fuzz target's seed inputs: one small file of each kind the
// image engine reads. Usage: make_seeds <folder>
#include "ImageSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    using namespace samples;
    const QColor alpha[4] = {QColor(0, 0, 0, 0), QColor(255, 0, 0, 128), QColor(0, 0, 255),
                             QColor(255, 255, 0)};
    const QImage rgb = Quadrants(16, 8);
    const QImage grey = Quadrants(16, 8, QImage::Format_Grayscale8);
    QImage mono = Quadrants(16, 8, QImage::Format_Mono);
    // Uncompressed 16 x 8 TIFFs of the kinds read through libtiff, their
    // sample bytes in a simple pattern.
    const auto rawTiff = [](TiffLayout layout) {
        layout.width = 16;
        layout.height = 8;
        layout.rowsPerStrip = 3;
        const int bits = layout.bitsPerSample * layout.samplesPerPixel;
        QByteArray pixels;
        for (int y = 0; y < layout.height; ++y) {
            QByteArray row((layout.width * bits + 7) / 8, '\0');
            for (int i = 0; i < row.size(); ++i)
                row[i] = char((i * 37 + y * 19) & 0xFF);
            pixels.append(row);
        }
        return RawTiff(layout, pixels);
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } seeds[] = {
        {"colour.jpg", Jpeg(rgb, 90)},
        {"grey.jpg", Jpeg(grey, 90)},
        {"progressive.jpg", Jpeg(rgb, 90, true)},
        {"arithmetic.jpg", ArithmeticJpeg(rgb)},
        {"adobe-cmyk.jpg", CmykJpeg(rgb, true)},
        {"plain-cmyk.jpg", CmykJpeg(rgb, false)},
        {"exif-6.jpg", WithOrientation(Jpeg(rgb, 90), 6, false)},
        {"exif-8-mm.jpg", WithOrientation(Jpeg(grey, 90), 8, true)},
        {"rgb.png", Encode(rgb, "png")},
        {"alpha.png", Encode(Quarters(16, 8, alpha), "png")},
        {"grey16.png", Encode(Quadrants(16, 8, QImage::Format_Grayscale16), "png")},
        {"rgba64.png", Encode(Quarters(16, 8, alpha, QImage::Format_RGBA64), "png")},
        {"palette.png", Encode(Quadrants(16, 8, QImage::Format_Indexed8), "png")},
        {"rgb.bmp", Encode(rgb, "bmp")},
        {"palette.bmp", Encode(Quadrants(16, 8, QImage::Format_Indexed8), "bmp")},
        {"mono.bmp", Encode(mono, "bmp")},
        {"rgb.tif", Encode(rgb, "tiff")},
        {"grey16.tif", Encode(Quadrants(16, 8, QImage::Format_Grayscale16), "tiff")},
        {"two-pages.tif", Tiff({rgb, grey}, 6)},
        {"cmyk16.tif", rawTiff({.bitsPerSample = 16, .samplesPerPixel = 4, .photometric = 5})},
        {"cmyk-alpha8.tif",
         rawTiff({.bitsPerSample = 8, .samplesPerPixel = 5, .photometric = 5, .alpha = true})},
        {"grey-float32.tif", rawTiff({.bitsPerSample = 32, .sampleFormat = 3})},
        {"grey-float16.tif", rawTiff({.bitsPerSample = 16, .sampleFormat = 3})},
        {"grey4.tif", rawTiff({.bitsPerSample = 4})},
        {"grey-alpha16.tif", rawTiff({.bitsPerSample = 16, .samplesPerPixel = 2, .alpha = true})},
        {"lab16.tif", rawTiff({.bitsPerSample = 16, .samplesPerPixel = 3, .photometric = 8})},
        {"grey-alpha.png", GreyAlphaPng(Quarters(16, 8, alpha), 8)},
        {"grey-alpha16.png", GreyAlphaPng(Quarters(16, 8, alpha), 16)},
        {"sizes.ico", Ico({Quadrants(16, 16), Quadrants(8, 8)})},
        {"png-picture.ico", Ico({Quadrants(8, 8), Quadrants(24, 24)}, 24)},
    };
    for (const auto& seed : seeds) {
        QFile file(dir.filePath(QString::fromLatin1(seed.name)));
        if (seed.bytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "could not make %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
