#include "ImageSamples.h"
#include "support/TestFiles.h"

#include "convert/AxImage.h"
#include "convert/ImageFileDevice.h"
#include "convert/ImagePixels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kWhite{255, 255, 255};

// A saved JPEG file as read back.
struct Saved {
    int width = 0;
    int height = 0;
    int components = 0;
    bool baseline = false;             // a SOF0 frame and no other
    std::vector<unsigned char> pixels; // grey or RGB

    Rgb At(int x, int y) const {
        const unsigned char* p = &pixels[(std::size_t(y) * width + x) * components];
        return components == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
    }
    // The colours at the middle of the four quarters: top left, top right,
    // bottom left, bottom right.
    std::array<Rgb, 4> Quarters() const {
        return {At(width / 4, height / 4), At(3 * width / 4, height / 4),
                At(width / 4, 3 * height / 4), At(3 * width / 4, 3 * height / 4)};
    }
};

// The frame markers in front of the first scan.
std::vector<int> FrameMarkers(const QByteArray& jpeg) {
    std::vector<int> frames;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int marker = uchar(jpeg[pos + 1]);
        if (marker == 0xDA)
            break;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frames.push_back(marker);
        pos += 2 + (uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]));
    }
    return frames;
}

Saved ReadSaved(const QString& path) {
    Saved s;
    const QByteArray jpeg = ReadAll(path);
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(jpeg.size()), &s.width, &s.height,
                            &subsamp, &colorspace) == 0) {
        s.components = colorspace == TJCS_GRAY ? 1 : 3;
        s.pixels.resize(std::size_t(s.width) * s.height * s.components);
        tjDecompress2(tj, data, static_cast<unsigned long>(jpeg.size()), s.pixels.data(), s.width,
                      0, s.height, s.components == 1 ? TJPF_GRAY : TJPF_RGB, 0);
    }
    tjDestroy(tj);
    s.baseline = FrameMarkers(jpeg) == std::vector<int>{0xC0};
    return s;
}

// Saves the current image and checks what every save promises: a baseline
// JPEG of the reported size, grey exactly when the depth is 8.
Saved SaveAndCheck(CAxImage& engine, const TempFolder& dir) {
    const QString path = dir.File(QStringLiteral("out.jpeg"));
    engine.SetJpegQuality(100); // full colour resolution, so that colours can be compared
    EXPECT_NE(engine.SaveImage(path, engine.GetFormatCode(QStringLiteral("jpeg"))), 0)
        << engine.GetErrorText().toStdString();
    const Saved saved = ReadSaved(path);
    EXPECT_TRUE(saved.baseline);
    EXPECT_EQ(saved.width, engine.GetImageWidth());
    EXPECT_EQ(saved.height, engine.GetImageHeight());
    EXPECT_EQ(saved.components, engine.GetBitsPerPixel() == 8 ? 1 : 3);
    return saved;
}

void ExpectColours(const std::array<Rgb, 4>& got, const std::array<Rgb, 4>& want, int tolerance,
                   const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].r, want[i].r, tolerance) << what << " quarter " << i;
        EXPECT_NEAR(got[i].g, want[i].g, tolerance) << what << " quarter " << i;
        EXPECT_NEAR(got[i].b, want[i].b, tolerance) << what << " quarter " << i;
    }
}

Rgb Grey(int v) {
    return {v, v, v};
}

const std::array<Rgb, 4> kQuadrants = {kRed, kGreen, kBlue, kYellow};

int Load(CAxImage& engine, const QString& path) {
    return engine.LoadImage(path, engine.GetFormatCode(QStringLiteral("jpeg")));
}

} // namespace

// Every kind of file the list accepts, read with the JPEG code whatever its
// type: size, reported depth and colours of what is saved.
TEST(AxImageLoad, ReadsEveryKindWithItsDepthAndColours) {
    using samples::Quadrants;
    const QColor alphaQuarters[4] = {QColor(0, 0, 0, 0), QColor(255, 0, 0, 128), QColor(0, 0, 255),
                                     QColor(255, 255, 0)};
    const QColor greyQuarters[4] = {QColor(0, 0, 0), QColor(64, 64, 64), QColor(160, 160, 160),
                                    QColor(255, 255, 255)};
    const std::array<Rgb, 4> greys = {Grey(0), Grey(64), Grey(160), Grey(255)};
    const QColor greyAlphaQuarters[4] = {QColor(0, 0, 0, 0), QColor(64, 64, 64, 128),
                                         QColor(160, 160, 160), QColor(255, 255, 255)};

    QImage greyPalette = samples::Quarters(32, 16, greyQuarters, QImage::Format_Indexed8);
    QImage colourPalette = Quadrants(32, 16, QImage::Format_Indexed8);
    QImage mono(32, 16, QImage::Format_Mono);
    mono.fill(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            mono.setPixel(x, y, 1); // top left quarter white
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QImage blueYellow = mono;
    blueYellow.setColorTable({qRgb(0, 0, 255), qRgb(255, 255, 0)});

    struct Case {
        const char* name;
        QByteArray bytes;
        int bitsPerPixel;
        int width, height;
        std::array<Rgb, 4> quarters;
        int tolerance;
    };
    const Case cases[] = {
        {"colour jpeg", samples::Jpeg(Quadrants(32, 16)), 24, 32, 16, kQuadrants, 6},
        {"grey jpeg",
         samples::Jpeg(samples::Quarters(32, 16, greyQuarters, QImage::Format_Grayscale8)), 8, 32,
         16, greys, 3},
        {"progressive jpeg", samples::Jpeg(Quadrants(32, 16), 100, true), 24, 32, 16, kQuadrants,
         6},
        {"arithmetic jpeg", samples::ArithmeticJpeg(Quadrants(32, 16)), 24, 32, 16, kQuadrants, 6},
        {"adobe cmyk jpeg", samples::CmykJpeg(Quadrants(32, 16), true), 32, 32, 16, kQuadrants, 8},
        {"plain cmyk jpeg", samples::CmykJpeg(Quadrants(32, 16), false), 32, 32, 16, kQuadrants, 8},
        {"png rgb", samples::Encode(Quadrants(32, 16), "png"), 24, 32, 16, kQuadrants, 6},
        {"png alpha onto white",
         samples::Encode(samples::Quarters(32, 16, alphaQuarters), "png"),
         32,
         32,
         16,
         {kWhite, Rgb{255, 127, 127}, kBlue, kYellow},
         6},
        {"png 16-bit grey",
         samples::Encode(samples::Quarters(32, 16, greyQuarters, QImage::Format_Grayscale16),
                         "png"),
         8, 32, 16, greys, 3},
        {"png 16-bit rgb", samples::Encode(Quadrants(32, 16, QImage::Format_RGBX64), "png"), 24, 32,
         16, kQuadrants, 6},
        {"png 16-bit rgba onto white",
         samples::Encode(samples::Quarters(32, 16, alphaQuarters, QImage::Format_RGBA64), "png"),
         24,
         32,
         16,
         {kWhite, Rgb{255, 127, 127}, kBlue, kYellow},
         6},
        {"png grey with alpha",
         samples::GreyAlphaPng(samples::Quarters(32, 16, greyAlphaQuarters), 8),
         8,
         32,
         16,
         {kWhite, Grey(160), Grey(160), Grey(255)},
         3},
        {"png 16-bit grey with alpha",
         samples::GreyAlphaPng(samples::Quarters(32, 16, greyAlphaQuarters), 16),
         8,
         32,
         16,
         {kWhite, Grey(160), Grey(160), Grey(255)},
         3},
        {"png grey palette", samples::Encode(greyPalette, "png"), 8, 32, 16, greys, 3},
        {"png palette with transparency",
         samples::Encode(samples::Quarters(32, 16, greyAlphaQuarters, QImage::Format_Indexed8),
                         "png"),
         8,
         32,
         16,
         {kWhite, Grey(160), Grey(160), Grey(255)},
         3},
        {"png colour palette", samples::Encode(colourPalette, "png"), 4, 32, 16, kQuadrants, 6},
        {"bmp rgb", samples::Encode(Quadrants(32, 16), "bmp"), 24, 32, 16, kQuadrants, 6},
        {"bmp black and white",
         samples::Encode(mono, "bmp"),
         8,
         32,
         16,
         {kWhite, Grey(0), Grey(0), Grey(0)},
         3},
        {"bmp two colours",
         samples::Encode(blueYellow, "bmp"),
         1,
         32,
         16,
         {kYellow, kBlue, kBlue, kBlue},
         6},
        {"bmp grey palette", samples::Encode(greyPalette, "bmp"), 8, 32, 16, greys, 3},
        {"tiff rgb", samples::Encode(Quadrants(32, 16), "tiff"), 24, 32, 16, kQuadrants, 6},
        {"tiff 16-bit grey",
         samples::Encode(samples::Quarters(32, 16, greyQuarters, QImage::Format_Grayscale16),
                         "tiff"),
         8, 32, 16, greys, 3},
        {"two-page tiff gives the first",
         samples::Tiff({Quadrants(32, 16), QImage(48, 48, QImage::Format_RGB888)}), 24, 32, 16,
         kQuadrants, 6},
        {"icon gives its largest picture",
         samples::Ico({Quadrants(16, 16), Quadrants(48, 48), Quadrants(32, 32)}), 32, 48, 48,
         kQuadrants, 6},
        {"icon with a PNG picture", samples::Ico({Quadrants(32, 32), Quadrants(256, 256)}, 256), 32,
         256, 256, kQuadrants, 6},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        CAxImage engine;
        ASSERT_NE(Load(engine, dir.Write(QStringLiteral("in.img"), c.bytes)), 0)
            << engine.GetErrorText().toStdString();
        EXPECT_EQ(engine.GetBitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(engine.GetImageWidth(), c.width);
        EXPECT_EQ(engine.GetImageHeight(), c.height);
        ExpectColours(SaveAndCheck(engine, dir).Quarters(), c.quarters, c.tolerance, c.name);
    }
}

// The EXIF orientation tag turns a JPEG photo as viewers show it; values
// outside 1 to 8 leave it as stored. Quarters are listed top left, top
// right, bottom left, bottom right of the result.
TEST(AxImageLoad, AppliesTheOrientationTag) {
    const std::map<char, Rgb> colour = {{'R', kRed}, {'G', kGreen}, {'B', kBlue}, {'Y', kYellow}};
    struct Case {
        int tag;
        bool bigEndian;
        const char* quarters;
    };
    const Case cases[] = {
        {1, false, "RGBY"}, {2, true, "GRYB"},  {3, false, "YBGR"}, {4, true, "BYRG"},
        {5, false, "RBGY"}, {6, true, "BRYG"},  {7, false, "YGBR"}, {8, true, "GYRB"},
        {6, false, "BRYG"}, {0, false, "RGBY"}, {9, true, "RGBY"},  {65535, false, "RGBY"},
    };
    const QByteArray plain = samples::Jpeg(samples::Quadrants(32, 16));
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.bigEndian ? " MM" : " II"));
        CAxImage engine;
        ASSERT_NE(Load(engine, dir.Write(QStringLiteral("in.jpg"),
                                         samples::WithOrientation(plain, c.tag, c.bigEndian))),
                  0);
        const bool turned = c.tag >= 5 && c.tag <= 8;
        EXPECT_EQ(engine.GetImageWidth(), turned ? 16 : 32);
        EXPECT_EQ(engine.GetImageHeight(), turned ? 32 : 16);
        std::array<Rgb, 4> want;
        for (int i = 0; i < 4; ++i)
            want[i] = colour.at(c.quarters[i]);
        ExpectColours(SaveAndCheck(engine, dir).Quarters(), want, 6, "orientation");
    }

    // A TIFF's own orientation tag is honoured too (a quarter turn clockwise).
    CAxImage engine;
    ASSERT_NE(Load(engine, dir.Write(QStringLiteral("in.tif"),
                                     samples::Tiff({samples::Quadrants(32, 16)}, 6))),
              0);
    EXPECT_EQ(engine.GetImageWidth(), 16);
    ExpectColours(SaveAndCheck(engine, dir).Quarters(), {kBlue, kRed, kYellow, kGreen}, 6, "tiff");
}

// A quarter turn clockwise, whatever memory layout the image came in.
TEST(AxImageRotate, TurnsAQuarterClockwise) {
    const QColor alphaQuarters[4] = {QColor(255, 0, 0, 255), QColor(0, 255, 0, 255),
                                     QColor(0, 0, 255, 255), QColor(255, 255, 0, 128)};
    const QColor greyQuarters[4] = {QColor(0, 0, 0), QColor(64, 64, 64), QColor(160, 160, 160),
                                    QColor(255, 255, 255)};
    struct Case {
        const char* name;
        QByteArray bytes;
        std::array<Rgb, 4> quarters; // as loaded
    };
    const Case cases[] = {
        {"jpeg", samples::Jpeg(samples::Quadrants(32, 16)), kQuadrants},
        {"grey jpeg",
         samples::Jpeg(samples::Quarters(32, 16, greyQuarters, QImage::Format_Grayscale8)),
         {Grey(0), Grey(64), Grey(160), Grey(255)}},
        {"png with alpha",
         samples::Encode(samples::Quarters(32, 16, alphaQuarters), "png"),
         {kRed, kGreen, kBlue, Rgb{255, 255, 127}}},
        {"16-bit png", samples::Encode(samples::Quadrants(32, 16, QImage::Format_RGBX64), "png"),
         kQuadrants},
        {"palette bmp", samples::Encode(samples::Quadrants(32, 16, QImage::Format_Indexed8), "bmp"),
         kQuadrants},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAxImage engine;
        ASSERT_NE(Load(engine, dir.Write(QStringLiteral("in"), c.bytes)), 0);
        const int depth = engine.GetBitsPerPixel();
        EXPECT_TRUE(engine.Rotate());
        EXPECT_EQ(engine.GetImageWidth(), 16);
        EXPECT_EQ(engine.GetImageHeight(), 32);
        EXPECT_EQ(engine.GetBitsPerPixel(), depth);
        const auto& q = c.quarters;
        ExpectColours(SaveAndCheck(engine, dir).Quarters(), {q[2], q[0], q[3], q[1]}, 6, "once");
        for (int i = 0; i < 3; ++i)
            engine.Rotate();
        EXPECT_EQ(engine.GetImageWidth(), 32);
        ExpectColours(SaveAndCheck(engine, dir).Quarters(), q, 6, "four times");
    }
    CAxImage empty;
    EXPECT_FALSE(empty.Rotate());
}

// Broken, empty, unknown and missing files fail with a reason in words, and
// the image loaded before stays the current one.
TEST(AxImageLoad, RefusesBrokenFilesAndKeepsTheCurrentImage) {
    QImage noise(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 4 & 255));
    const QByteArray jpeg = samples::Jpeg(noise, 90);
    const QByteArray png = samples::Encode(noise, "png");
    const QByteArray bmp = samples::Encode(noise, "bmp");
    const QByteArray tiff = samples::Tiff({noise});
    const QByteArray ico = samples::Ico({noise});

    struct Case {
        const char* name;
        QByteArray bytes; // null: no file at all
    };
    const Case cases[] = {
        {"missing file", QByteArray()},
        {"empty file", QByteArray("")},
        {"text", QByteArray("just some words, no picture\n")},
        {"jpeg signature only", QByteArray("\xFF\xD8\xFF\xE0", 4)},
        {"jpeg cut in its data", jpeg.left(jpeg.size() / 2)},
        {"jpeg cut in its header", jpeg.left(100)},
        {"png cut", png.left(png.size() / 2)},
        {"png signature only", png.left(8)},
        {"bmp cut", bmp.left(bmp.size() / 2)},
        {"tiff header only", tiff.left(8)},
        {"icon cut", ico.left(30)},
    };
    TempFolder dir;
    const QString good =
        dir.Write(QStringLiteral("good.png"), samples::Encode(samples::Quadrants(32, 16), "png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAxImage engine;
        ASSERT_NE(Load(engine, good), 0);
        const QString path = c.bytes.isNull() ? dir.File(QStringLiteral("none.jpg"))
                                              : dir.Write(QStringLiteral("bad.jpg"), c.bytes);
        EXPECT_EQ(Load(engine, path), 0);
        EXPECT_FALSE(engine.GetErrorText().isEmpty());
        EXPECT_EQ(engine.GetImageWidth(), 32);
        EXPECT_EQ(engine.GetImageHeight(), 16);
        ExpectColours(SaveAndCheck(engine, dir).Quarters(), kQuadrants, 6, c.name);
    }
}

namespace {

void Put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// The JPEG with another size written into its frame header.
QByteArray ClaimJpegSize(QByteArray jpeg, int width, int height) {
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// The PNG with another size in its header chunk, checksum mended.
QByteArray ClaimPngSize(QByteArray png, int width, int height) {
    Put32(png, 16, std::uint32_t(width));
    Put32(png, 20, std::uint32_t(height));
    Put32(png, 29, samples::Crc32(png.mid(12, 17)));
    return png;
}

} // namespace

// Beyond the bound a file is refused by its header, before any pixel memory
// is taken; within it, images beyond Qt's default 128 MB limit load.
TEST(AxImageLoad, BoundsTheImageSize) {
    TempFolder dir;
    CAxImage engine;
    const QByteArray jpeg = samples::Jpeg(samples::Quadrants(32, 16));
    const QByteArray png = samples::Encode(samples::Quadrants(32, 16), "png");
    for (const QByteArray& bytes :
         {ClaimJpegSize(jpeg, 30000, 30000), ClaimPngSize(png, 25000, 20000)}) {
        EXPECT_EQ(Load(engine, dir.Write(QStringLiteral("big"), bytes)), 0);
        EXPECT_TRUE(engine.GetErrorText().contains(QStringLiteral("too large")))
            << engine.GetErrorText().toStdString();
    }

    QImage big(12000, 12000, QImage::Format_Grayscale8); // 144 MB of pixels
    big.fill(200);
    const QString path = dir.Write(QStringLiteral("big.png"), samples::Encode(big, "png"));
    big = QImage();
    ASSERT_NE(Load(engine, path), 0) << engine.GetErrorText().toStdString();
    EXPECT_EQ(engine.GetImageWidth(), 12000);
    EXPECT_EQ(engine.GetBitsPerPixel(), 8);
}

namespace {

// The bytes this thread has read from files so far (the kernel's count).
qint64 BytesReadByThisThread() {
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// An icon file with the given number of entries that all lead to one PNG
// picture; the directory gives each the size 0 x 0, which stands for 256.
QByteArray IconOfOnePicture(const QByteArray& png, int entries) {
    QByteArray ico("\0\0\1\0", 4);
    ico.append(char(entries & 0xFF)).append(char(entries >> 8));
    const quint32 at = quint32(6 + 16 * entries);
    const auto le32 = [](QByteArray& b, int pos, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[pos + i] = char((v >> (8 * i)) & 0xFF);
    };
    for (int i = 0; i < entries; ++i) {
        QByteArray entry(16, '\0');
        entry[4] = 1;  // planes
        entry[6] = 32; // bits per pixel
        le32(entry, 8, quint32(png.size()));
        le32(entry, 12, at);
        ico.append(entry);
    }
    return ico + png;
}

} // namespace

// A small icon file whose 256 entries all lead to one large, highly
// compressed PNG: the picture's own header gives its size, and it is decoded
// once, not once per entry. The file's bytes are read about once (counted by
// the kernel, so the test does not hang on the speed of the machine).
TEST(AxImageLoad, AnIconWhoseEntriesShareOnePictureDecodesItOnce) {
    TempFolder dir;
    CAxImage engine;
    // The icon reader is loaded before anything is counted.
    ASSERT_NE(Load(engine, dir.Write(QStringLiteral("small.ico"),
                                     samples::Ico({samples::Quadrants(16, 16)}))),
              0);

    QImage picture(2000, 2000, QImage::Format_RGB888);
    picture.fill(QColor(20, 40, 160));
    const QByteArray bomb = IconOfOnePicture(samples::Encode(picture, "png"), 256);
    picture = QImage();
    ASSERT_LT(bomb.size(), 64 * 1024) << "the file is small";
    const QString path = dir.Write(QStringLiteral("bomb.ico"), bomb);

    const qint64 before = BytesReadByThisThread();
    ASSERT_GE(before, 0);
    ASSERT_NE(Load(engine, path), 0) << engine.GetErrorText().toStdString();
    const qint64 read = BytesReadByThisThread() - before;
    EXPECT_EQ(engine.GetImageWidth(), 2000);
    EXPECT_EQ(engine.GetImageHeight(), 2000);
    EXPECT_LT(read, 4 * bomb.size())
        << "read " << read << " bytes of a " << bomb.size() << "-byte file";
}

// The content decides how a file is read: names and format codes do not.
TEST(AxImageLoad, ReadsByContentNotByNameOrCode) {
    TempFolder dir;
    CAxImage engine;
    const QString pngAsJpg =
        dir.Write(QStringLiteral("photo.jpg"), samples::Encode(samples::Quadrants(32, 16), "png"));
    const QString jpgAsBmp =
        dir.Write(QStringLiteral("scan.bmp"), samples::Jpeg(samples::Quadrants(16, 8)));
    EXPECT_NE(engine.LoadImage(pngAsJpg, engine.GetFormatCode(QStringLiteral("png"))), 0);
    EXPECT_EQ(engine.GetImageWidth(), 32);
    EXPECT_NE(engine.LoadImage(jpgAsBmp, 12345), 0);
    EXPECT_EQ(engine.GetImageWidth(), 16);
    ExpectColours(SaveAndCheck(engine, dir).Quarters(), kQuadrants, 6, "jpeg named bmp");
}

TEST(AxImageSave, FormatCodesQualityAndFailures) {
    TempFolder dir;
    CAxImage engine;
    const int jpegCode = engine.GetFormatCode(QStringLiteral("jpeg"));
    EXPECT_EQ(engine.GetFormatCode(QStringLiteral("JPG")), jpegCode);
    EXPECT_EQ(engine.GetFormatCode(QStringLiteral("Jpeg")), jpegCode);
    EXPECT_NE(engine.GetFormatCode(QStringLiteral("png")), jpegCode);

    const QString out = dir.File(QStringLiteral("out.jpeg"));
    EXPECT_EQ(engine.SaveImage(out, jpegCode), 0) << "nothing loaded yet";
    EXPECT_FALSE(engine.GetErrorText().isEmpty());

    QImage noise(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 4 & 255));
    ASSERT_NE(Load(engine, dir.Write(QStringLiteral("in.png"), samples::Encode(noise, "png"))), 0);

    EXPECT_EQ(engine.SaveImage(out, engine.GetFormatCode(QStringLiteral("png"))), 0);
    EXPECT_FALSE(engine.GetErrorText().isEmpty());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(engine.SaveImage(dir.File(QStringLiteral("no/such/folder/out.jpeg")), jpegCode), 0);
    EXPECT_FALSE(engine.GetErrorText().isEmpty());

    // The same quality gives the same bytes: the start value, and values
    // outside 1..100 clamped to the nearest end.
    const auto at = [&](int quality) { // -1: the start value
        CAxImage fresh;
        Load(fresh, dir.File(QStringLiteral("in.png")));
        if (quality != -1)
            fresh.SetJpegQuality(quality);
        EXPECT_NE(fresh.SaveImage(out, jpegCode), 0);
        return ReadAll(out);
    };
    EXPECT_EQ(at(-1), at(75));
    EXPECT_EQ(at(0), at(1));
    EXPECT_EQ(at(1000), at(100));
    EXPECT_LT(at(10).size(), at(45).size());
    EXPECT_LT(at(45).size(), at(100).size());
    EXPECT_TRUE(ReadSaved(out).baseline);
}

// The engine is used from the conversion worker, with no GUI application.
TEST(AxImageLoad, WorksOnAnotherThread) {
    TempFolder dir;
    const QString in =
        dir.Write(QStringLiteral("in.tif"), samples::Encode(samples::Quadrants(32, 16), "tiff"));
    const QString out = dir.File(QStringLiteral("out.jpeg"));
    int loaded = 0, saved = 0;
    std::thread worker([&] {
        CAxImage engine;
        loaded = Load(engine, in);
        saved = engine.SaveImage(out, engine.GetFormatCode(QStringLiteral("jpeg")));
    });
    worker.join();
    EXPECT_NE(loaded, 0);
    EXPECT_NE(saved, 0);
    ExpectColours(ReadSaved(out).Quarters(), kQuadrants, 6, "thread");
}

// Inputs the fuzz target once stumbled over: each must load or fail cleanly.
TEST(AxImageLoad, FuzzRegressionInputs) {
    const QDir inputs(QStringLiteral(ZEPHYRA_SOURCE_DIR "/tests/data/fuzz-regressions"));
    TempFolder dir;
    for (const QString& name : inputs.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        CAxImage engine;
        if (Load(engine, inputs.filePath(name)) != 0) {
            engine.Rotate();
            SaveAndCheck(engine, dir);
        } else {
            EXPECT_FALSE(engine.GetErrorText().isEmpty());
        }
    }
}

namespace {

QImage Noise(int width, int height) {
    QImage noise(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 4 & 255));
    return noise;
}

// The pixels the engine decodes from a JPEG file, as an RGB888 or
// Grayscale8 image.
QImage DecodeJpeg(const QByteArray& jpeg) {
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    tjDecompressHeader3(tj, data, static_cast<unsigned long>(jpeg.size()), &width, &height,
                        &subsamp, &colorspace);
    const bool grey = colorspace == TJCS_GRAY;
    QImage img(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    tjDecompress2(tj, data, static_cast<unsigned long>(jpeg.size()), img.bits(), width,
                  int(img.bytesPerLine()), height, grey ? TJPF_GRAY : TJPF_RGB, 0);
    tjDestroy(tj);
    return img;
}

// The file a save must give: the pixels turned a quarter clockwise `turns`
// times, then encoded by TurboJPEG in one call with the engine's settings.
QByteArray ReferenceSave(QImage img, int turns, int quality) {
    if (turns % 4 != 0)
        img = img.transformed(QTransform().rotate(90.0 * (turns % 4)));
    const bool grey = img.format() == QImage::Format_Grayscale8;
    if (!grey)
        img.convertTo(QImage::Format_RGB888);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, img.constBits(), img.width(), int(img.bytesPerLine()), img.height(),
                grey ? TJPF_GRAY : TJPF_RGB, &out, &size,
                grey ? TJSAMP_GRAY : (quality >= 90 ? TJSAMP_444 : TJSAMP_420), quality, 0);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// Loads, turns a quarter `turns` times and saves at the quality; the saved
// bytes, or nothing when the load failed.
QByteArray LoadTurnSave(CAxImage& engine, const TempFolder& dir, const QString& in, int turns,
                        int quality) {
    if (Load(engine, in) == 0)
        return QByteArray();
    for (int i = 0; i < turns; ++i)
        EXPECT_TRUE(engine.Rotate());
    engine.SetJpegQuality(quality);
    const QString out = dir.File(QStringLiteral("out.jpeg"));
    EXPECT_NE(engine.SaveImage(out, engine.GetFormatCode(QStringLiteral("jpeg"))), 0)
        << engine.GetErrorText().toStdString();
    return ReadAll(out);
}

} // namespace

// Turns are made while encoding, strip by strip; the file must be byte for
// byte what turning the whole image first and encoding it in one call gives,
// for each chroma sampling and transform the quality selects, grey and
// colour, turns noted in the file and asked for, and Qt's 32-bit pixels.
TEST(AxImageSave, TurnedWhileEncodingAsIfTurnedFirst) {
    const QImage noise = Noise(130, 67); // turned: 130 rows, three strips, partial tiles
    const QByteArray colour = samples::Jpeg(noise, 90);
    const QByteArray grey = samples::Jpeg(noise.convertToFormat(QImage::Format_Grayscale8), 90);
    const QByteArray png = samples::Encode(noise, "png");
    QImage pngPixels;
    ASSERT_TRUE(pngPixels.loadFromData(png, "png"));
    ASSERT_EQ(pngPixels.format(), QImage::Format_RGB32); // Qt's B, G, R, x bytes

    struct Case {
        const char* name;
        QByteArray file;
        QImage decoded;
        int exifTurns; // 0 or 1 (orientation 6)
        int turns;
        int quality;
    };
    const Case cases[] = {
        {"colour as stored", colour, DecodeJpeg(colour), 0, 0, 45},
        {"colour turned once", colour, DecodeJpeg(colour), 0, 1, 45},
        {"colour turned thrice", colour, DecodeJpeg(colour), 0, 3, 92},
        {"colour by its tag and once more", colour, DecodeJpeg(colour), 1, 1, 100},
        {"colour by its tag", colour, DecodeJpeg(colour), 1, 0, 95},
        {"grey turned once", grey, DecodeJpeg(grey), 0, 1, 45},
        {"grey by its tag", grey, DecodeJpeg(grey), 1, 0, 100},
        {"png as stored", png, pngPixels, 0, 0, 45},
        {"png turned once", png, pngPixels, 0, 1, 100},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.exifTurns ? samples::WithOrientation(c.file, 6, false) : c.file;
        CAxImage engine;
        const QByteArray saved =
            LoadTurnSave(engine, dir, dir.Write(QStringLiteral("in"), file), c.turns, c.quality);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(saved == ReferenceSave(c.decoded, c.exifTurns + c.turns, c.quality));
    }
}

namespace {

// The JPEG without its marker segments of one kind, in front of its scan.
QByteArray WithoutSegments(QByteArray jpeg, int marker) {
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at + 1]) != 0xDA;) {
        const qsizetype length = 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
        if (uchar(jpeg[at + 1]) == marker)
            jpeg.remove(at, length);
        else
            at += length;
    }
    return jpeg;
}

} // namespace

// One engine serves a whole run and keeps its pixel buffers from image to
// image: whatever came before (a file lacking tables of its own does not
// borrow the last file's), each image saves exactly as with a fresh engine,
// and a failed load leaves the current image, turns included.
TEST(AxImageLoad, ARunOfImagesSavesAsFreshEngines) {
    TempFolder dir;
    const QByteArray colour = samples::Jpeg(Noise(130, 67), 90);
    const QByteArray other = samples::Jpeg(Noise(67, 130).mirrored(true, false), 60);
    const QByteArray small = samples::Jpeg(samples::Quadrants(64, 48), 90);
    struct Step {
        const char* name;
        QByteArray file;
        int turns;
        bool loads;
    };
    const Step steps[] = {
        {"tagged colour, turned", samples::WithOrientation(colour, 6, true), 1, true},
        {"cut jpeg of the same size", colour.left(colour.size() * 2 / 3), 0, false},
        {"small jpeg cut in half", small.left(small.size() / 2), 0, false},
        {"grey", samples::Jpeg(Noise(33, 65).convertToFormat(QImage::Format_Grayscale8)), 0, true},
        {"colour, turned", colour, 1, true},
        {"same size, other pixels", other, 0, true},
        {"png", samples::Encode(Noise(40, 30), "png"), 1, true},
        {"broken file", QByteArray("no picture here"), 0, false},
        {"colour", colour, 0, true},
        {"cmyk", samples::CmykJpeg(samples::Quadrants(32, 16), true), 2, true},
        {"progressive, with tables of its own", samples::Jpeg(Noise(40, 30), 75, true), 0, true},
        {"without Huffman tables (the standard ones serve)", WithoutSegments(colour, 0xC4), 0,
         true},
        {"larger colour", samples::Jpeg(Noise(300, 200), 80), 0, true},
        {"colour after a larger one", colour, 0, true},
    };
    CAxImage engine;
    QByteArray current;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QString in = dir.Write(QStringLiteral("in"), s.file);
        CAxImage fresh;
        const QByteArray want = LoadTurnSave(fresh, dir, in, s.turns, 75);
        EXPECT_EQ(!want.isEmpty(), s.loads);
        const QByteArray got = LoadTurnSave(engine, dir, in, s.turns, 75);
        if (s.loads) {
            EXPECT_TRUE(got == want);
            current = got;
        } else {
            EXPECT_TRUE(got.isEmpty());
            engine.SetJpegQuality(75);
            ASSERT_NE(engine.SaveImage(dir.File(QStringLiteral("kept.jpeg")),
                                       engine.GetFormatCode("jpeg")),
                      0);
            EXPECT_TRUE(ReadAll(dir.File(QStringLiteral("kept.jpeg"))) == current);
        }
    }
}

// A TIFF of several pages gives its first page and the row says "Complete"
// (see "two-page tiff gives the first" above); the README's list of what the
// program does not do says so.
TEST(AxImageLoad, TheReadmeSaysATiffGivesItsFirstPageOnly) {
    const QString readme =
        QString::fromUtf8(ReadAll(QStringLiteral(ZEPHYRA_SOURCE_DIR "/README.md")));
    const qsizetype at = readme.indexOf(QLatin1String("\n## What Zephyra does not do\n"));
    ASSERT_GE(at, 0);
    const QString list = readme.mid(at + 1).section(QLatin1String("\n## "), 0, 0);
    bool said = false;
    for (const QString& item : list.split(QLatin1String("\n- ")))
        said =
            said || (item.contains(QLatin1String("TIFF")) && item.contains(QLatin1String("first")));
    EXPECT_TRUE(said) << list.toStdString();
}

namespace {

const QString kDamaged = QStringLiteral("The image file is damaged or incomplete");
const QString kIncomplete = QStringLiteral("The image file is incomplete (it ends too early)");

// The JPEG with another size written into its first frame header, whatever
// its coding.
QByteArray ClaimFrameSize(QByteArray jpeg, int width, int height) {
    for (qsizetype at = 2; at + 9 <= jpeg.size();) {
        const int marker = uchar(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            break;
        }
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return jpeg;
}

// A run-length coded 8-bit BMP of runs of two pixels, every row ended by
// its end-of-line code and the picture by the end-of-bitmap code.
QByteArray RleBmp(int width, int height) {
    QByteArray data;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 2)
            data.append(char(std::min(2, width - x))).append(char((x * 7 + y * 3) & 0xFF));
        data.append('\0').append('\0');
    }
    data.append('\0').append('\1');
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette.append(char(i)).append(char(255 - i)).append(char(i * 5)).append('\0');
    const auto le = [](QByteArray& b, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const quint32 dataAt = 14 + 40 + quint32(palette.size());
    QByteArray bmp("BM");
    le(bmp, dataAt + quint32(data.size()), 4);
    le(bmp, 0, 4);
    le(bmp, dataAt, 4);
    le(bmp, 40, 4);
    le(bmp, quint32(width), 4);
    le(bmp, quint32(height), 4);
    le(bmp, 1, 2);
    le(bmp, 8, 2);
    le(bmp, 1, 4); // run-length coded, 8 bits
    le(bmp, quint32(data.size()), 4);
    le(bmp, 2835, 4);
    le(bmp, 2835, 4);
    le(bmp, 256, 4);
    le(bmp, 0, 4);
    return bmp + palette + data;
}

// Where each marker segment of a JPEG stream starts, in file order, the
// scans' coded data stepped over.
std::vector<std::pair<int, qsizetype>> Segments(const QByteArray& jpeg) {
    std::vector<std::pair<int, qsizetype>> segments;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const int marker = uchar(jpeg[at + 1]);
        segments.emplace_back(marker, at);
        if (marker == 0xD9)
            break;
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
        if (marker == 0xDA) {
            while (at + 1 < jpeg.size() &&
                   !(uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0 &&
                     (uchar(jpeg[at + 1]) < 0xD0 || uchar(jpeg[at + 1]) > 0xD7)))
                ++at;
        }
    }
    return segments;
}

// The position of the n-th (from 0) segment with the marker.
qsizetype SegmentAt(const QByteArray& jpeg, int marker, int n) {
    for (const auto& [m, at] : Segments(jpeg)) {
        if (m == marker && n-- == 0)
            return at;
    }
    ADD_FAILURE() << "no such segment";
    return 0;
}

// Bytes that a fixed generator gives, the same on every run.
QByteArray SeededBytes(int count, quint32 seed) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

} // namespace

// The reason a file is refused is true of it: a file without pixels or
// whose size cannot be read is damaged, not too large; a side beyond what a
// JPEG can hold is named as such; a bitmap or a JPEG that holds less than
// its header announces is incomplete, not "Complete" with pixels of the
// reader's own.
TEST(AxImageLoad, EachReasonIsTrueOfItsFile) {
    const QString sideText =
        QStringLiteral("The image is too large to convert (%1 pixels; a side may be at most "
                       "65500 pixels)");
    const QString countText =
        QStringLiteral("The image is too large to convert (%1 pixels; the limit is 400 million "
                       "pixels)");
    const QByteArray png = samples::Encode(samples::Quadrants(32, 16), "png");
    const QByteArray jpeg = samples::Jpeg(Noise(16, 16), 90);
    const QByteArray rle = RleBmp(64, 48);
    // A picture of 16 x 8 claiming 16 x 4096, with stray bytes in front of a
    // table, which the decoder only warns about: its warning about the data
    // running out is then never told.
    QByteArray stretched = ClaimFrameSize(samples::Jpeg(samples::Quadrants(16, 8)), 16, 4096);
    stretched.insert(SegmentAt(stretched, 0xC4, 0), "stray");
    const QByteArray photo = samples::Jpeg(Noise(64, 64), 90);
    const QByteArray cut = photo.left(photo.size() * 2 / 3) + QByteArray("\xFF\xD9", 2);
    // A progressive file with stray bytes between two scans and an unknown
    // component in a later scan's header: an error after a warning.
    QByteArray brokenScan = samples::Jpeg(Noise(64, 64), 90, true);
    brokenScan[SegmentAt(brokenScan, 0xDA, 4) + 5] = char(0x7F);
    brokenScan.insert(SegmentAt(brokenScan, 0xDA, 2), "stray");

    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {"jpeg start only", QByteArray("\xFF\xD8\xFF", 3), kDamaged},
        {"jpeg header, no image data", QByteArray("\xFF\xD8\xFF\xE0garbage"), kDamaged},
        {"jpeg start and random bytes", QByteArray("\xFF\xD8\xFF", 3) + SeededBytes(4000, 7),
         kDamaged},
        {"png 100000 x 1", ClaimPngSize(png, 100000, 1), sideText.arg("100000 x 1")},
        {"jpeg 8 x 65501", ClaimFrameSize(jpeg, 8, 65501), sideText.arg("8 x 65501")},
        {"png 25000 x 20000", ClaimPngSize(png, 25000, 20000), countText.arg("25000 x 20000")},
        {"icon whose one picture is 70000 x 16", IconOfOnePicture(ClaimPngSize(png, 70000, 16), 1),
         sideText.arg("70000 x 16")},
        {"run-length bmp cut", rle.left(rle.size() / 2), kIncomplete},
        {"jpeg cut in its data, its end marker kept", cut, kIncomplete},
        {"jpeg claiming more rows than it codes", stretched, kDamaged},
        {"jpeg with an error after a warning", brokenScan, kDamaged},
    };
    TempFolder dir;
    CAxImage whole;
    ASSERT_NE(Load(whole, dir.Write(QStringLiteral("whole.bmp"), rle)), 0)
        << "the whole run-length bmp loads";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAxImage engine;
        EXPECT_EQ(Load(engine, dir.Write(QStringLiteral("in"), c.bytes)), 0);
        EXPECT_EQ(engine.GetErrorText().toStdString(), c.reason.toStdString());
    }
}

namespace {

// Cuts the file short once a read reaches a given offset, as another
// program truncating it at that moment would.
struct CutWhileRead {
    static inline QByteArray path;
    static inline qint64 trigger = 0;
    static inline qint64 keep = 0;
    static inline bool cut = false;

    static void Observe(qint64 reached) {
        if (!cut && reached >= trigger) {
            cut = true;
            EXPECT_EQ(::truncate(path.constData(), off_t(keep)), 0);
        }
    }
};

// A picture of random pixels, whose PNG file is as large as its pixels.
QImage RandomPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    const QByteArray bytes = SeededBytes(int(picture.sizeInBytes()), 11);
    std::memcpy(picture.bits(), bytes.constData(), std::size_t(bytes.size()));
    return picture;
}

} // namespace

// A file that loses its end while the engine reads it fails as incomplete,
// whichever reader reads it: cut once its first bytes have been looked at
// (after its size was taken), and for the readers that take the file in
// pieces, cut again when half of it has been read. Unharmed, each loads.
TEST(AxImageLoad, AFileCutShortWhileItIsReadIsIncomplete) {
    const QImage noise = Noise(300, 200);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readInPieces; // not read whole at once
    };
    const Case cases[] = {
        {"bmp", samples::Encode(noise, "bmp"), true},
        {"run-length bmp", RleBmp(300, 200), true},
        {"png", samples::Encode(RandomPicture(300, 200), "png"), true},
        {"icon", samples::Ico({Noise(128, 128)}), true},
        {"tiff", samples::Tiff({noise}), true},
        {"16-bit cmyk tiff, read through libtiff",
         samples::RawTiff({.width = 300,
                           .height = 200,
                           .bitsPerSample = 16,
                           .samplesPerPixel = 4,
                           .photometric = 5,
                           .rowsPerStrip = 16},
                          SeededBytes(300 * 200 * 8, 5)),
         true},
        {"jpeg", samples::Jpeg(noise, 90), false},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        ASSERT_GT(c.bytes.size(), 48 * 1024) << c.name << ": larger than what is read at once";
        for (const qint64 trigger : {qint64(1), c.bytes.size() / 2, c.bytes.size() + 1}) {
            if (trigger > 1 && trigger <= c.bytes.size() && !c.readInPieces)
                continue;
            const bool cutting = trigger <= c.bytes.size();
            SCOPED_TRACE(testing::Message() << c.name << ", cut after " << trigger << " bytes");
            const QString path = dir.Write(QStringLiteral("in"), c.bytes);
            CutWhileRead::path = QFile::encodeName(path);
            CutWhileRead::trigger = trigger;
            CutWhileRead::keep = trigger == 1 ? c.bytes.size() * 2 / 5 : c.bytes.size() * 3 / 4;
            CutWhileRead::cut = false;
            CImageFileDevice::SetReadObserver(&CutWhileRead::Observe);
            CAxImage engine;
            const int loaded = Load(engine, path);
            CImageFileDevice::SetReadObserver(nullptr);
            EXPECT_EQ(CutWhileRead::cut, cutting);
            if (cutting) {
                EXPECT_EQ(loaded, 0);
                EXPECT_EQ(engine.GetErrorText().toStdString(), kIncomplete.toStdString());
            } else {
                EXPECT_NE(loaded, 0) << engine.GetErrorText().toStdString();
            }
        }
    }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceBounds = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceBounds = false;
#else
constexpr bool kAddressSpaceBounds = true;
#endif
#else
constexpr bool kAddressSpaceBounds = true;
#endif

// The address space this process holds now, in bytes.
qint64 AddressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Loads the file in a child process that may take at most `extra` bytes of
// address space beyond what it holds when it starts (without a bound where
// the build's checker holds a vast address space of its own); the reason
// it gave, or "loaded". A watchdog ends a child that hangs.
std::string ReasonInChild(const QString& path, qint64 extra) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(300);
        if (kAddressSpaceBounds) {
            const rlim_t bound = rlim_t(AddressSpace() + extra);
            const struct rlimit limit { bound, bound };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        CAxImage engine;
        const QByteArray text =
            Load(engine, path) ? QByteArray("loaded") : engine.GetErrorText().toUtf8();
        const bool written =
            ::write(fds[1], text.constData(), std::size_t(text.size())) == ssize_t(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child did not finish: " + text;
    return text;
}

} // namespace

// A JPEG of a few hundred bytes that claims 20000 x 20000 pixels holds far
// fewer coded bytes than any encoder spends on that many blocks: it is
// refused as damaged before a decoder takes memory for its pixels, within
// 200 MB of address space, progressive or not.
TEST(AxImageLoad, ATinyJpegClaimingAHugeImageIsRefusedBeforeDecoding) {
    TempFolder dir;
    for (const bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray bomb = ClaimFrameSize(
            samples::Jpeg(samples::Quadrants(16, 16), 90, progressive), 20000, 20000);
        ASSERT_LT(bomb.size(), 1000);
        EXPECT_EQ(ReasonInChild(dir.Write(QStringLiteral("bomb.jpg"), bomb), 200 << 20),
                  kDamaged.toStdString());
    }
}

// The floor of coded data stays below what real files hold: all-white
// pictures, the least data there is per block, of every coding the encoder
// makes (baseline and progressive, grey and colour, at the top quality and a
// low one) hold at least twice the floor, and they load. The bytes per
// block do not depend on the size (a benchmark measures them at 20000 x
// 20000 pixels, with the same figures).
TEST(AxImageLoad, AllWhiteJpegsHoldMoreThanTheFloorAndLoad) {
    TempFolder dir;
    for (const bool grey : {true, false}) {
        QImage white(2000, 2000, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        white.fill(Qt::white);
        for (const bool progressive : {false, true}) {
            for (const int quality : {100, 10}) {
                SCOPED_TRACE(testing::Message()
                             << (grey ? "grey " : "colour ")
                             << (progressive ? "progressive " : "baseline ") << quality);
                const QByteArray jpeg = samples::Jpeg(white, quality, progressive);
                const JpegCoding coding =
                    MeasureJpegCoding(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                      std::size_t(jpeg.size()));
                EXPECT_EQ(coding.width, 2000);
                EXPECT_GT(coding.blocks, 0u);
                EXPECT_GE(coding.codedBytes, 2 * JpegCodedFloor(coding));
                CAxImage engine;
                EXPECT_NE(Load(engine, dir.Write(QStringLiteral("white.jpg"), jpeg)), 0)
                    << engine.GetErrorText().toStdString();
            }
        }
    }
}
