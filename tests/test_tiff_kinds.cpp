// TIFF files of the kinds libtiff reads, made at test time by ImageMagick and
// libtiff's tiffcp, loaded by the engine and compared pixel by pixel with
// ImageMagick's own rendering of the same file; and damaged, cut and
// oversized ones, which fail with their reasons.
#include "ImageSamples.h"
#include "support/TestFiles.h"

#include "convert/AxImage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ImageMagick's own program (/usr/local/bin may hold a stand-in of the
// same name) and libtiff's copying tool.
const QString kMagick = QStringLiteral("/usr/bin/convert");
const QString kTiffcp = QStringLiteral("/usr/bin/tiffcp");

const QString kDamaged = QStringLiteral("The image file is damaged or incomplete");

bool HaveTools() {
    return QFile::exists(kMagick) && QFile::exists(kTiffcp);
}

QStringList Words(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The program's standard output; empty (and a failure noted) when it fails.
QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// 8-bit RGB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// ImageMagick's rendering of an image file's first page, after the given
// operations: turned as its orientation tag says, transparency over white,
// 8-bit sRGB.
Picture MagickRendering(const QString& file, const QStringList& operations = {}) {
    const QByteArray ppm = RunTool(
        kMagick, QStringList{file + QStringLiteral("[0]")} + operations +
                     Words("-auto-orient -colorspace sRGB -background white -alpha remove -alpha "
                           "off -depth 8 ppm:-"));
    Picture p;
    // "P6 <width> <height> 255" and one blank, then the pixels.
    const QList<QByteArray> head = ppm.left(64).simplified().split(' ');
    if (head.size() < 4 || head[0] != "P6")
        return p;
    p.width = head[1].toInt();
    p.height = head[2].toInt();
    const std::size_t size = std::size_t(p.width) * std::size_t(p.height) * 3;
    if (std::size_t(ppm.size()) < size)
        return Picture();
    const auto* end = reinterpret_cast<const unsigned char*>(ppm.constData() + ppm.size());
    p.rgb.assign(end - size, end);
    return p;
}

// The engine's JPEG of the image it holds, at full quality, decoded again;
// grey says whether the JPEG had one component.
Picture EngineRendering(CAxImage& engine, bool* grey) {
    QByteArray jpeg;
    engine.SetJpegQuality(100);
    EXPECT_NE(engine.SaveImageTo(
                  [&jpeg](const unsigned char* data, std::size_t size) {
                      jpeg.append(reinterpret_cast<const char*>(data), qsizetype(size));
                      return true;
                  },
                  engine.GetFormatCode(QStringLiteral("jpeg"))),
              0);
    Picture p;
    tjhandle tj = tjInitDecompress();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(jpeg.size()), &p.width, &p.height,
                            &subsamp, &colorspace) == 0) {
        *grey = colorspace == TJCS_GRAY;
        p.rgb.resize(std::size_t(p.width) * std::size_t(p.height) * 3);
        tjDecompress2(tj, data, static_cast<unsigned long>(jpeg.size()), p.rgb.data(), p.width, 0,
                      p.height, TJPF_RGB, 0);
    }
    tjDestroy(tj);
    return p;
}

// Every sample within the tolerance; on failure, the worst pixel.
::testing::AssertionResult SamePixels(const Picture& got, const Picture& want, int tolerance) {
    if (want.rgb.empty())
        return ::testing::AssertionFailure() << "no rendering to compare with";
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << got.width << " x " << got.height << " instead of "
                                             << want.width << " x " << want.height;
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < want.rgb.size(); ++i) {
        const int d = std::abs(int(got.rgb[i]) - int(want.rgb[i]));
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    const std::size_t pixel = worstAt / 3;
    const auto rgb = [pixel](const Picture& p) {
        const unsigned char* s = &p.rgb[pixel * 3];
        return std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
    };
    return ::testing::AssertionFailure()
           << "off by " << worst << " at (" << pixel % std::size_t(want.width) << ", "
           << pixel / std::size_t(want.width) << "): " << rgb(got) << " instead of " << rgb(want);
}

// Copies a one-page TIFF into one strip coded with the compression (and
// with the photometric interpretation given, unless 0), for the codings no
// command-line tool writes.
void Recode(const QString& from, const QString& to, std::uint16_t compression,
            std::uint16_t photometric) {
    TIFF* in = TIFFOpen(from.toLocal8Bit().constData(), "r");
    TIFF* out = in ? TIFFOpen(to.toLocal8Bit().constData(), "w") : nullptr;
    bool ok = out != nullptr;
    if (ok) {
        std::uint32_t width = 0, height = 0;
        std::uint16_t bits = 8, samples = 1, format = SAMPLEFORMAT_UINT, planar = 1;
        std::uint16_t extraCount = 0;
        std::uint16_t* extras = nullptr;
        TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
        if (photometric == 0)
            TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, format);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
        if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extras))
            TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extras);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        if (compression == COMPRESSION_SGILOG)
            TIFFSetField(out, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
        if (compression == COMPRESSION_PIXARLOG) // else it codes 8-bit samples
            TIFFSetField(out, TIFFTAG_PIXARLOGDATAFMT,
                         bits == 16 ? PIXARLOGDATAFMT_16BIT : PIXARLOGDATAFMT_8BIT);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
        const std::size_t rowBytes = std::size_t(TIFFScanlineSize(in));
        std::vector<unsigned char> pixels(rowBytes * height);
        for (std::uint32_t y = 0; ok && y < height; ++y)
            ok = TIFFReadScanline(in, pixels.data() + rowBytes * y, y) > 0;
        ok = ok && TIFFWriteEncodedStrip(out, 0, pixels.data(), tmsize_t(pixels.size())) >= 0;
        TIFFClose(out);
    }
    if (in)
        TIFFClose(in);
    EXPECT_TRUE(ok) << to.toStdString();
}

int Load(CAxImage& engine, const QString& path) {
    return engine.LoadImage(path, engine.GetFormatCode(QStringLiteral("jpeg")));
}

} // namespace

// Every kind of TIFF libtiff reads converts and looks as ImageMagick shows
// it; grey kinds stay grey. The kinds Qt's reader already showed correctly
// are here too, so that none of them is lost on the way.
TEST(TiffKinds, ConvertAsImageMagickShowsThem) {
    if (!HaveTools())
        GTEST_SKIP() << "needs ImageMagick and libtiff's tools";
    TempFolder dir;
    const QString opaque = dir.File(QStringLiteral("opaque.png"));
    const QString alpha = dir.File(QStringLiteral("alpha.png"));
    // Flat blocks of 8 x 8 pixels in many colours, on the JPEG's block grid,
    // so that the engine's JPEG keeps them nearly exactly; the same with
    // transparency running from none on top to full at the bottom.
    RunTool(kMagick, Words("-size 6x8 gradient:red-blue -rotate -90 ( -size 8x6 "
                           "gradient:white-green ) -compose multiply -composite -sample 800%") +
                         QStringList{opaque});
    RunTool(kMagick, QStringList{opaque} +
                         Words("( -size 8x6 gradient:white-black -sample 800% ) -alpha off "
                               "-compose copy_opacity -composite") +
                         QStringList{alpha});

    const char* const float16 = "-depth 16 -define quantum:format=floating-point";
    const char* const float32 = "-depth 32 -define quantum:format=floating-point";
    struct Kind {
        const char* name;
        const char* magick = "";       // ImageMagick's operations that make the file
        const char* tiffcp = "";       // then tiffcp's options for a copy, unless empty
        std::uint16_t recode = 0;      // or coded again with this compression
        std::uint16_t photometric = 0; // and as this interpretation
        bool alpha = false;            // made from the picture with transparency
        bool grey = false;
        int tolerance = 3;
        // Compared with the picture the file was made from, after these
        // operations, instead of with ImageMagick's rendering of the file.
        const char* reference = nullptr;
    };
    const char* const cmyk16 = "-colorspace CMYK -depth 16";
    const char* const cmyk8 = "-colorspace CMYK -depth 8";
    const char* const bilevel = "-colorspace gray -threshold 50% -depth 1";
    const Kind kinds[] = {
        // CMYK, with and without alpha, in every sample layout.
        {.name = "cmyk 8-bit", .magick = cmyk8},
        {.name = "cmyk 16-bit", .magick = cmyk16},
        {.name = "cmyk with alpha 8-bit", .magick = cmyk8, .alpha = true},
        {.name = "cmyk with alpha 16-bit", .magick = cmyk16, .alpha = true},
        {.name = "cmyk 16-bit tiled",
         .magick = "-colorspace CMYK -depth 16 -define tiff:tile-geometry=16x16"},
        {.name = "cmyk 16-bit in planes", .magick = "-colorspace CMYK -depth 16 -interlace plane"},
        {.name = "cmyk with alpha 8-bit in planes, tiled",
         .magick = "-colorspace CMYK -depth 8 -interlace plane -define tiff:tile-geometry=16x16",
         .alpha = true},
        {.name = "cmyk 8-bit, 5 rows a strip",
         .magick = "-colorspace CMYK -depth 8 -define tiff:rows-per-strip=5"},
        {.name = "cmyk 16-bit turned by its tag",
         .magick = "-colorspace CMYK -depth 16 -orient "
                   "LeftBottom"},
        // Floating point.
        {.name = "grey float 16-bit",
         .magick = "-colorspace gray -depth 16 -define "
                   "quantum:format=floating-point",
         .grey = true},
        {.name = "grey float 32-bit",
         .magick = "-colorspace gray -depth 32 -define "
                   "quantum:format=floating-point",
         .grey = true},
        {.name = "grey float 64-bit",
         .magick = "-colorspace gray -depth 64 -define "
                   "quantum:format=floating-point",
         .grey = true},
        {.name = "grey float 32-bit tiled",
         .magick = "-colorspace gray -depth 32 -define "
                   "quantum:format=floating-point -define "
                   "tiff:tile-geometry=16x16",
         .grey = true},
        {.name = "rgb float 16-bit", .magick = float16},
        {.name = "rgb float 32-bit", .magick = float32},
        {.name = "rgb float 32-bit with alpha", .magick = float32, .alpha = true},
        {.name = "rgb float 32-bit in planes",
         .magick = "-depth 32 -define "
                   "quantum:format=floating-point -interlace "
                   "plane"},
        // Grey of every depth, palettes.
        {.name = "grey 1-bit", .magick = bilevel, .grey = true},
        {.name = "grey 2-bit", .magick = "-colorspace gray -depth 2", .grey = true},
        {.name = "grey 4-bit", .magick = "-colorspace gray -depth 4", .grey = true},
        {.name = "grey 8-bit", .magick = "-colorspace gray -depth 8", .grey = true},
        {.name = "grey 12-bit", .magick = "-colorspace gray -depth 12", .grey = true},
        {.name = "rgb 10-bit", .magick = "-depth 10"},
        {.name = "grey 16-bit", .magick = "-colorspace gray -depth 16", .grey = true},
        {.name = "grey 8-bit, white is 0",
         .magick = "-colorspace gray -depth 8 -define tiff:photometric=min-is-white",
         .grey = true},
        {.name = "grey 4-bit, white is 0",
         .magick = "-colorspace gray -depth 4 -define tiff:photometric=min-is-white",
         .grey = true},
        {.name = "grey with alpha 8-bit",
         .magick = "-colorspace gray -depth 8",
         .alpha = true,
         .grey = true},
        {.name = "grey with alpha 16-bit",
         .magick = "-colorspace gray -depth 16",
         .alpha = true,
         .grey = true},
        {.name = "palette 8-bit", .magick = "-type palette -depth 8"},
        {.name = "palette 4-bit", .magick = "+dither -colors 16 -type palette"},
        {.name = "palette 2-bit", .magick = "+dither -colors 4 -type palette"},
        // RGB as Qt's reader showed it, and the layouts it reads.
        {.name = "rgb 8-bit", .magick = "-depth 8"},
        {.name = "rgb 16-bit", .magick = "-depth 16"},
        {.name = "rgba 8-bit", .magick = "-depth 8", .alpha = true},
        {.name = "rgba 16-bit", .magick = "-depth 16", .alpha = true},
        {.name = "rgb 8-bit tiled", .magick = "-depth 8 -define tiff:tile-geometry=16x16"},
        {.name = "rgb 16-bit tiled", .magick = "-depth 16 -define tiff:tile-geometry=16x16"},
        {.name = "grey 16-bit tiled",
         .magick = "-colorspace gray -depth 16 -define tiff:tile-geometry=16x16",
         .grey = true},
        {.name = "rgba 8-bit in planes", .magick = "-depth 8 -interlace plane", .alpha = true},
        {.name = "rgb 16-bit in planes", .magick = "-depth 16 -interlace plane"},
        {.name = "rgb 8-bit turned by its tag", .magick = "-depth 8 -orient RightTop"},
        // Colour spaces libtiff turns into RGB.
        {.name = "lab 16-bit", .magick = "-colorspace Lab -depth 16"},
        // ImageMagick's 8-bit Lab files store a negative a* or b* one step
        // off (counted modulo 255, not 256); read as stored, a channel near
        // 0 differs by up to 15.
        {.name = "lab 8-bit", .magick = "-colorspace Lab -depth 8", .tolerance = 16},
        {.name = "ycbcr 8-bit turned by its tag",
         .magick = "-colorspace YCbCr -depth 8 -compress none -orient RightTop"},
        {.name = "ycbcr 8-bit jpeg tiled",
         .magick = "-depth 8",
         .tiffcp = "-c jpeg:100 -t -w 16 "
                   "-l 16"},
        // ImageMagick shows log-coded files in colours of its own; the
        // picture they were made from is the reference.
        {.name = "xyz float sgilog",
         .magick = "-colorspace XYZ -depth 32 -define quantum:format=floating-point",
         .recode = COMPRESSION_SGILOG,
         .photometric = PHOTOMETRIC_LOGLUV,
         .reference = ""},
        {.name = "luminance float sgilog",
         .magick = "-colorspace XYZ -channel G -separate -depth 32 -define "
                   "quantum:format=floating-point",
         .recode = COMPRESSION_SGILOG,
         .photometric = PHOTOMETRIC_LOGL,
         .grey = true,
         .reference = "-colorspace XYZ -channel G -separate +channel -set colorspace RGB"},
        // Every compression.
        {.name = "cmyk 16-bit uncompressed", .magick = cmyk16, .tiffcp = "-c none"},
        {.name = "cmyk 16-bit lzw", .magick = cmyk16, .tiffcp = "-c lzw:2"},
        {.name = "cmyk 16-bit lzma", .magick = cmyk16, .tiffcp = "-c lzma"},
        {.name = "cmyk 16-bit zstd", .magick = cmyk16, .tiffcp = "-c zstd"},
        {.name = "cmyk 16-bit lerc", .magick = cmyk16, .tiffcp = "-c lerc"},
        {.name = "cmyk 8-bit packbits", .magick = cmyk8, .tiffcp = "-c packbits"},
        {.name = "cmyk 8-bit jpeg", .magick = cmyk8, .tiffcp = "-c jpeg:100"},
        {.name = "cmyk 16-bit pixarlog", .magick = cmyk16, .recode = COMPRESSION_PIXARLOG},
        {.name = "rgb 8-bit jpeg", .magick = "-depth 8 -compress jpeg -quality 100"},
        {.name = "rgb 8-bit webp", .magick = "-depth 8", .tiffcp = "-c webp:p100"},
        {.name = "rgb 8-bit lerc", .magick = "-depth 8", .tiffcp = "-c lerc"},
        {.name = "grey 1-bit fax group 3", .magick = bilevel, .tiffcp = "-c g3", .grey = true},
        {.name = "grey 1-bit fax group 4", .magick = bilevel, .tiffcp = "-c g4", .grey = true},
        {.name = "grey 1-bit jbig", .magick = bilevel, .tiffcp = "-c jbig", .grey = true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString picture = k.alpha ? alpha : opaque;
        const QString made = dir.File(QStringLiteral("made.tif"));
        RunTool(kMagick, QStringList{picture} + Words(k.magick) + QStringList{made});
        QString tif = made;
        if (k.recode != 0) {
            tif = dir.File(QStringLiteral("recoded.tif"));
            Recode(made, tif, k.recode, k.photometric);
        } else if (*k.tiffcp) {
            tif = dir.File(QStringLiteral("copied.tif"));
            QFile::remove(tif);
            RunTool(kTiffcp, Words(k.tiffcp) << made << tif);
        }
        CAxImage engine;
        if (Load(engine, tif) == 0) {
            ADD_FAILURE() << engine.GetErrorText().toStdString();
            continue;
        }
        EXPECT_EQ(engine.GetBitsPerPixel() == 8, k.grey) << engine.GetBitsPerPixel();
        bool grey = false;
        const Picture got = EngineRendering(engine, &grey);
        EXPECT_EQ(grey, k.grey);
        const Picture want =
            k.reference ? MagickRendering(picture, Words(k.reference)) : MagickRendering(tif);
        EXPECT_TRUE(SamePixels(got, want, k.tolerance));
    }
}

namespace {

quint32 Le32(const QByteArray& bytes, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uchar(bytes.at(at + i));
    return v;
}

// What the call writes to the standard error stream.
QByteArray ErrorStreamOf(const std::function<void()>& call) {
    QTemporaryFile capture;
    if (!capture.open())
        return "no file to capture the error stream";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

} // namespace

namespace {

// 16-bit CMYK, 4 rows a strip, its directory in front of its pixels, in
// flat blocks of 8 x 8 pixels (which the engine's JPEG keeps); the file and
// where its pixels start.
struct CmykFile {
    QByteArray bytes;
    qsizetype pixelsAt = 0;
};

CmykFile Cmyk16() {
    const samples::TiffLayout layout{.width = 40,
                                     .height = 24,
                                     .bitsPerSample = 16,
                                     .samplesPerPixel = 4,
                                     .photometric = 5,
                                     .rowsPerStrip = 4};
    QByteArray pixels;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            const int bx = x / 8, by = y / 8;
            for (const int v : {bx * 12000, by * 20000, 20000, (bx + by) * 4000})
                pixels.append(char(v & 0xFF)).append(char(v >> 8));
        }
    }
    const QByteArray bytes = samples::RawTiff(layout, pixels);
    return {bytes, bytes.size() - pixels.size()};
}

} // namespace

// A TIFF cut short or damaged in its pixel data fails as damaged, whether
// libtiff or Qt's reader would take it, never with made-up pixels, and
// without a word on the error stream; the image loaded before stays.
TEST(TiffKinds, CutOrDamagedFilesFailAsDamaged) {
    if (!HaveTools())
        GTEST_SKIP() << "needs ImageMagick and libtiff's tools";
    TempFolder dir;
    // Cutting this one leaves a header that promises more pixels than there
    // are.
    const CmykFile cmyk = Cmyk16();
    const QByteArray& whole = cmyk.bytes;
    const QString wholePath = dir.Write(QStringLiteral("whole.tif"), whole);
    {
        CAxImage engine;
        ASSERT_NE(Load(engine, wholePath), 0) << engine.GetErrorText().toStdString();
        bool grey = false;
        EXPECT_TRUE(SamePixels(EngineRendering(engine, &grey), MagickRendering(wholePath), 3));
    }

    // The same picture zip-coded in one strip (directory behind it), and
    // floating-point grey LZW-coded in tiles.
    const QString zipped = dir.File(QStringLiteral("zipped.tif"));
    RunTool(kTiffcp, QStringList{QStringLiteral("-c"), QStringLiteral("zip"), QStringLiteral("-r"),
                                 QStringLiteral("24"), wholePath, zipped});
    const QByteArray zip = ReadAll(zipped);
    const QString tiles = dir.File(QStringLiteral("tiles.tif"));
    RunTool(kMagick, QStringList{wholePath} +
                         Words("-colorspace gray -depth 32 -define quantum:format=floating-point "
                               "-define tiff:tile-geometry=16x16 -compress lzw") +
                         QStringList{tiles});
    const QByteArray tiled = ReadAll(tiles);
    // The coded pixels lie between the header and the directory.
    const auto flipped = [](QByteArray bytes, qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            bytes[i] = char(~bytes[i]);
        return bytes;
    };
    ASSERT_LT(60, Le32(zip, 4));
    ASSERT_LT(230, Le32(tiled, 4));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut in the middle of its pixels", whole.left((cmyk.pixelsAt + whole.size()) / 2)},
        {"one byte short", whole.left(whole.size() - 1)},
        {"cut in its directory", whole.left(60)},
        {"zip data damaged", flipped(zip, 20, 40)},
        {"zip data cut, directory lost", zip.left(zip.size() / 2)},
        {"lzw tiles damaged", flipped(tiled, 30, 200)},
    };
    const QString good =
        dir.Write(QStringLiteral("good.png"), samples::Encode(samples::Quadrants(32, 16), "png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAxImage engine;
        ASSERT_NE(Load(engine, good), 0);
        const QString path = dir.Write(QStringLiteral("bad.tif"), c.bytes);
        int loaded = -1;
        const QByteArray said = ErrorStreamOf([&] { loaded = Load(engine, path); });
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(engine.GetErrorText().toStdString(), kDamaged.toStdString());
        EXPECT_EQ(engine.GetImageWidth(), 32);
        EXPECT_EQ(engine.GetImageHeight(), 16);
        // Qt's reader, which gets the files whose directory is lost, may
        // have its say there; the reader of the new kinds never does.
        if (std::string(c.name).find("directory") == std::string::npos) {
            EXPECT_EQ(said.toStdString(), "");
        }
    }
}

// The header is checked before any pixel is read: a small file that claims
// 25000 x 20000 CMYK pixels is refused as too large, and one whose strips
// would take a hundred thousand times the memory of its picture (60000
// samples a pixel) for want of memory.
TEST(TiffKinds, BoundsHoldForTheNewKinds) {
    TempFolder dir;
    const samples::TiffLayout huge{.width = 25000,
                                   .height = 20000,
                                   .bitsPerSample = 16,
                                   .samplesPerPixel = 4,
                                   .photometric = 5};
    CAxImage engine;
    EXPECT_EQ(Load(engine, dir.Write(QStringLiteral("huge.tif"),
                                     samples::RawTiff(huge, QByteArray(4096, '\0')))),
              0);
    EXPECT_TRUE(engine.GetErrorText().contains(QStringLiteral("too large")))
        << engine.GetErrorText().toStdString();

    const samples::TiffLayout deep{
        .width = 2000, .height = 2000, .bitsPerSample = 8, .samplesPerPixel = 60000};
    EXPECT_EQ(Load(engine, dir.Write(QStringLiteral("deep.tif"),
                                     samples::RawTiff(deep, QByteArray(4096, '\0')))),
              0);
    EXPECT_EQ(engine.GetErrorText().toStdString(), CAxImage::NoMemoryText().toStdString());
}

// Engines on several threads read TIFFs of the new kinds at once, some
// whole and some cut short: each load gets its own file's outcome (libtiff
// reports its errors to the handle that met them).
TEST(TiffKinds, EnginesOnSeveralThreadsKeepTheirOwnOutcomes) {
    TempFolder dir;
    const CmykFile cmyk = Cmyk16();
    const QString whole = dir.Write(QStringLiteral("whole.tif"), cmyk.bytes);
    const QString cut = dir.Write(QStringLiteral("cut.tif"), cmyk.bytes.left(cmyk.pixelsAt + 100));
    constexpr int kThreads = 4, kRounds = 20;
    std::vector<std::vector<QString>> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            CAxImage engine;
            for (int i = 0; i < kRounds; ++i) {
                const bool good = (i + t) % 2 == 0;
                const int loaded = Load(engine, good ? whole : cut);
                outcomes[std::size_t(t)].push_back(
                    good ? (loaded != 0 ? QString() : engine.GetErrorText())
                         : (loaded == 0 ? engine.GetErrorText() : QStringLiteral("loaded")));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRounds; ++i) {
            const bool good = (i + t) % 2 == 0;
            EXPECT_EQ(outcomes[std::size_t(t)][std::size_t(i)].toStdString(),
                      good ? std::string() : kDamaged.toStdString())
                << "thread " << t << " round " << i;
        }
    }
}
