// Benchmark of the image engine: load + save through CAxImage beside the
// bare codecs doing the same job (the floor), on 12-megapixel images it
// makes itself. Every measurement runs in a fresh child process, so that
// its peak memory is its own. See bench/README.md.
#include "convert/AxImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Resident set size and its peak, in kB, from /proc/self/status.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    }
    return -1;
}

void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// A picture with the traits of a photo for a JPEG coder: smooth shading,
// edges, and a little grain.
QImage PhotoLike(QImage::Format format) {
    // Drawn in ARGB32 so that one generator serves both the opaque inputs and the PNG with alpha.
    QImage img(kWidth, kHeight, QImage::Format_ARGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step; its top four bits become grain from -8 to 7, and the
            // fixed seed makes every run draw the same picture.
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double fx = x / double(kWidth), fy = y / double(kHeight);
            // Hard-edged bands: the plane is cut into 211 x 157 cells and every fifth diagonal of
            // cells is lifted in red and lowered in blue by 40, e.g. the cell at x 0..210, y
            // 0..156 has index sum 0 and is striped.
            const bool stripe = ((x / 211) + (y / 157)) % 5 == 0;
            const int r =
                int(128 + 100 * std::sin(6.0 * fx + 2.0 * fy)) + grain + (stripe ? 40 : 0);
            const int g = int(128 + 90 * std::cos(4.0 * fy - 3.0 * fx)) + grain;
            const int b = int(100 + 80 * std::sin(9.0 * fx * fy)) + grain - (stripe ? 40 : 0);
            // Alpha falls from 255 along the top and left edges to 55 at the bottom-right corner.
            const int a = 255 - int(200 * fx * fy);
            line[x] = qRgba(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), a);
        }
    }
    if (format != QImage::Format_ARGB32) {
        // Relabelling the pixels as RGB32 marks the alpha byte as unused without touching memory,
        // so the conversion that follows sees opaque pixels.
        img.reinterpretAsFormat(QImage::Format_RGB32);
        img.convertTo(format);
    }
    return img;
}

bool WriteJpeg(const QImage& img, const QString& path) {
    const bool grey = img.format() == QImage::Format_Grayscale8;
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The pitch comes from bytesPerLine because QImage pads each line to a multiple of four bytes;
    // colour is written at quality 92 with 4:2:0 sampling, grey with grey sampling.
    const bool ok = tjCompress2(tj, img.constBits(), img.width(), int(img.bytesPerLine()),
                                img.height(), grey ? TJPF_GRAY : TJPF_RGB, &out, &size,
                                grey ? TJSAMP_GRAY : TJSAMP_420, 92, 0) == 0;
    QFile file(path);
    // The file is written only when compression succeeded; tjFree and tjDestroy run either way.
    const bool written =
        ok && file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(out), qint64(size)) == qint64(size);
    tjFree(out);
    tjDestroy(tj);
    return written;
}

struct Case {
    const char* name;
    const char* file;
    bool turn; // the engine also turns the image a quarter (the floor does not)
};

// Each case is measured once per quality in main; the two colour JPEG cases share one file and
// differ only in the quarter turn.
const Case kCases[] = {
    {"JPEG colour", "colour.jpg", false},   {"JPEG colour+turn", "colour.jpg", true},
    {"JPEG grey", "grey.jpg", false},       {"PNG 8-bit RGB", "rgb8.png", false},
    {"PNG 16-bit RGB", "rgb16.png", false}, {"PNG with alpha", "alpha.png", false},
    {"TIFF RGB", "rgb.tif", false},
};

bool MakeInputs(const QDir& dir) {
    std::printf("Making the 12-megapixel inputs in %s ...\n", qPrintable(dir.path()));
    std::fflush(stdout);
    // One RGB888 picture feeds every opaque input: the grey JPEG is its grey conversion and the
    // 16-bit PNG its RGBX64 conversion, so the inputs differ in coding, not in content.
    const QImage rgb = PhotoLike(QImage::Format_RGB888);
    bool ok = WriteJpeg(rgb, dir.filePath("colour.jpg")) &&
              WriteJpeg(rgb.convertToFormat(QImage::Format_Grayscale8), dir.filePath("grey.jpg")) &&
              QImageWriter(dir.filePath("rgb8.png"), "png").write(rgb) &&
              QImageWriter(dir.filePath("rgb16.png"), "png")
                  .write(rgb.convertToFormat(QImage::Format_RGBX64)) &&
              QImageWriter(dir.filePath("rgb.tif"), "tiff").write(rgb);
    // The alpha PNG needs a fresh ARGB32 picture because the RGB888 one has no alpha left.
    ok = ok &&
         QImageWriter(dir.filePath("alpha.png"), "png").write(PhotoLike(QImage::Format_ARGB32));
    return ok;
}

// --- child side -------------------------------------------------------------

int SubsampFor(bool grey, int quality) {
    // Quality 90 and above keeps full chroma (4:4:4), below it 4:2:0; with the default qualities
    // 100 and 45, q 100 encodes 4:4:4 and q 45 4:2:0.
    return grey ? TJSAMP_GRAY : (quality >= 90 ? TJSAMP_444 : TJSAMP_420);
}

// The floor: the bare codecs doing what the engine does for this file.
bool FloorOnce(const QString& in, const QString& out, int quality) {
    std::vector<unsigned char> pixels;
    QImage img;
    const unsigned char* data = nullptr;
    int width = 0, height = 0, pitch = 0, pixelFormat = TJPF_RGB;
    // JPEG inputs bypass QImage: TurboJPEG decodes straight into a packed buffer of width times
    // pixel size per line, and a grey file stays one byte per pixel.
    if (in.endsWith(QLatin1String(".jpg"))) {
        QFile file(in);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray jpeg = file.readAll();
        tjhandle tj = tjInitDecompress();
        int subsamp = 0, colorspace = 0;
        const auto* src = reinterpret_cast<const unsigned char*>(jpeg.constData());
        bool ok = tjDecompressHeader3(tj, src, static_cast<unsigned long>(jpeg.size()), &width,
                                      &height, &subsamp, &colorspace) == 0;
        pixelFormat = colorspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
        pitch = width * tjPixelSize[pixelFormat];
        pixels.resize(std::size_t(pitch) * height);
        ok = ok && tjDecompress2(tj, src, static_cast<unsigned long>(jpeg.size()), pixels.data(),
                                 width, 0, height, pixelFormat, 0) == 0;
        tjDestroy(tj);
        if (!ok)
            return false;
        data = pixels.data();
    } else {
        if (!QImageReader(in).read(&img))
            return false;
        // Grey and 32-bit images go to the coder as they lie, the 32-bit ones read as BGRX, the
        // byte order of QImage's RGB32 and ARGB32 on a little-endian machine, with alpha skipped;
        // any other format, such as the 16-bit PNG, is first converted to RGB888.
        if (img.format() == QImage::Format_Grayscale8) {
            pixelFormat = TJPF_GRAY;
        } else if (img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32) {
            pixelFormat = TJPF_BGRX;
        } else {
            img.convertTo(QImage::Format_RGB888);
            pixelFormat = TJPF_RGB;
        }
        data = img.constBits();
        width = img.width();
        height = img.height();
        pitch = int(img.bytesPerLine());
    }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Subsampling follows the decoded pixel format, so a grey JPEG or grey PNG is written as grey.
    bool ok = tjCompress2(tj, data, width, pitch, height, pixelFormat, &jpeg, &size,
                          SubsampFor(pixelFormat == TJPF_GRAY, quality), quality, 0) == 0;
    QFile file(out);
    ok = ok && file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(jpeg), qint64(size)) == qint64(size);
    tjFree(jpeg);
    tjDestroy(tj);
    return ok;
}

bool EngineOnce(const QString& in, const QString& out, int quality, bool turn) {
    // Quality is set before loading; the && chain stops at the first step that fails, and the turn
    // runs only when asked for.
    CAxImage engine;
    const int code = engine.GetFormatCode(QStringLiteral("jpeg"));
    engine.SetJpegQuality(quality);
    return engine.LoadImage(in, code) && (!turn || engine.Rotate()) && engine.SaveImage(out, code);
}

// Prints "<best ms> <median ms> <peak growth kB>".
int RunChild(const QString& kind, const QString& in, const QString& out, int quality, int runs) {
    const auto once = [&] {
        if (kind == QLatin1String("floor"))
            return FloorOnce(in, out, quality);
        return EngineOnce(in, out, quality, kind == QLatin1String("engine+turn"));
    };
    // Libraries and plugins are loaded before the baseline is taken.
    QImageReader::supportedImageFormats();
    // The peak is reset after the plugins are loaded and the baseline read right after, so the
    // reported growth is that of the work alone.
    ResetPeak();
    const long base = StatusKb("VmRSS:");
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // A failing run ends the child with 1 and an incomplete line; Measure then treats the case
        // as failed.
        if (!once())
            return 1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // VmHWM only grows, so the peak is read once, after the first run.
        if (i == 0) {
            const long peak = StatusKb("VmHWM:") - base;
            // The peak is printed before the times, so the whole line reads peak, best, median,
            // the order in which Measure parses it.
            std::printf("%ld ", peak);
        }
    }
    std::sort(times.begin(), times.end());
    // After sorting, the first time is the best and index size/2 the median: with 5 runs index 2;
    // with 4 runs also index 2, the upper of the two middle ones.
    std::printf("%.1f %.1f\n", times.front(), times[times.size() / 2]);
    return 0;
}

// --- parent side ------------------------------------------------------------

struct Result {
    bool ok = false;
    long peakKb = 0;
    double bestMs = 0, medianMs = 0;
};

Result Measure(const QString& kind, const QString& in, const QString& out, int quality, int runs) {
    QProcess child;
    // The benchmark starts itself in child mode, so each measurement gets a fresh process and a
    // peak of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), kind, in, out, QString::number(quality),
                 QString::number(runs)});
    Result r;
    // Waits without a timeout; a child that crashed, failed or printed anything but three fields
    // leaves ok false.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return r;
    // simplified() drops the trailing newline and collapses runs of spaces, so "51234 812.3
    // 830.1\n" splits into exactly three parts.
    const QList<QByteArray> parts = child.readAllStandardOutput().simplified().split(' ');
    if (parts.size() != 3)
        return r;
    r.peakKb = parts[0].toLong();
    r.bestMs = parts[1].toDouble();
    r.medianMs = parts[2].toDouble();
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Exactly six arguments after the program name, the first being --child, select the child
    // side; anything else is the parent.
    if (args.size() == 7 && args[1] == QLatin1String("--child"))
        return RunChild(args[2], args[3], args[4], args[5].toInt(), args[6].toInt());

    int runs = 5;
    QList<int> qualities = {100, 45};
    // Options come in name-value pairs; a trailing name without a value is not read, and an
    // unknown name prints the usage and exits with 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs")) {
            // A value that is not a number reads as 0 and is raised to 1 run.
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--quality")) {
            // A given list replaces the defaults, e.g. "--quality 90,75" runs every case at 90 and
            // then at 75.
            qualities.clear();
            for (const QString& q : args[i + 1].split(QLatin1Char(',')))
                qualities.append(q.toInt());
        } else {
            std::fprintf(stderr, "usage: bench_ax_image [--runs N] [--quality Q[,Q...]]\n");
            return 2;
        }
    }

    // Inputs and outputs live in a temporary directory that is removed when temp goes out of scope
    // at the end of main.
    QTemporaryDir temp;
    const QDir dir(temp.path());
    if (!temp.isValid() || !MakeInputs(dir)) {
        std::fprintf(stderr, "could not make the inputs\n");
        return 1;
    }
    // The picture decoded to 8-bit RGB: 4000 x 3000 x 3 bytes is about 34.3 MB, the yardstick for
    // the peak/RGB column.
    const double rgbMb = double(kWidth) * kHeight * 3 / (1024.0 * 1024.0);
    std::printf("%d x %d pixels (decoded RGB %.1f MB), best and median of %d runs; "
                "peak = growth of the peak resident set in the first run\n\n",
                kWidth, kHeight, rgbMb, runs);
    std::printf("%-16s %4s %8s %9s %9s %9s %7s %8s %9s %10s\n", "image", "q", "file MB", "engine",
                "median", "floor", "ratio", "peak MB", "peak/RGB", "floor peak");
    bool allOk = true;
    for (int quality : qualities) {
        for (const Case& c : kCases) {
            const QString in = dir.filePath(QString::fromLatin1(c.file));
            const Result engine =
                Measure(c.turn ? QStringLiteral("engine+turn") : QStringLiteral("engine"), in,
                        dir.filePath("engine.jpeg"), quality, runs);
            const Result floor =
                Measure(QStringLiteral("floor"), in, dir.filePath("floor.jpeg"), quality, runs);
            // A case fails if either side fails; it is printed as failed, skipped, and makes main
            // return 1.
            if (!engine.ok || !floor.ok) {
                std::printf("%-16s %4d  failed\n", c.name, quality);
                allOk = false;
                continue;
            }
            const double peakMb = engine.peakKb / 1024.0;
            // ratio is engine best over floor best, and peak/RGB is the engine's first-run peak
            // growth over the decoded RGB size; e.g. a peak of 68.6 MB gives 2.00x.
            std::printf("%-16s %4d %8.1f %7.0fms %7.0fms %7.0fms %6.2fx %8.1f %8.2fx %8.1f MB\n",
                        c.name, quality, QFileInfo(in).size() / (1024.0 * 1024.0), engine.bestMs,
                        engine.medianMs, floor.bestMs, engine.bestMs / floor.bestMs, peakMb,
                        peakMb / rgbMb, floor.peakKb / 1024.0);
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}
