// The floor of coded data below which a JPEG file is refused before it is
// decoded, against real files that hold the least data per block there is:
// all-white pictures of 20000 x 20000 pixels made by TurboJPEG, baseline and
// progressive, grey and colour, at quality 100 and 10. Then the time and
// the growth of the peak resident set of the engine refusing a progressive
// file of a few hundred bytes that claims the same size.
//
//   jpeg_data_floor [SIDE]
//
// Needs about 3.5 GB of memory at the default side of 20000 (the colour
// picture and the encoder's coefficients of a progressive file).
#include "convert/AxImage.h"
#include "convert/ImagePixels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Compress(const std::vector<unsigned char>& pixels, int side, bool grey,
                                    bool progressive, int quality) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int subsamp = grey ? TJSAMP_GRAY : quality >= 90 ? TJSAMP_444 : TJSAMP_420;
    tjCompress2(tj, pixels.data(), side, 0, side, grey ? TJPF_GRAY : TJPF_RGB, &out, &size, subsamp,
                quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    std::vector<unsigned char> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// kB of a line of /proc/self/status.
long StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int side = argc > 1 ? std::atoi(argv[1]) : 20000;

    // The bomb first, while the process is still small.
    std::vector<unsigned char> small(16 * 16 * 3, 90);
    std::vector<unsigned char> bomb = Compress(small, 16, false, true, 90);
    for (std::size_t i = 2; i + 9 < bomb.size(); ++i) {
        if (bomb[i] == 0xFF && bomb[i + 1] == 0xC2) {
            bomb[i + 5] = static_cast<unsigned char>(side >> 8);
            bomb[i + 6] = static_cast<unsigned char>(side & 0xFF);
            bomb[i + 7] = static_cast<unsigned char>(side >> 8);
            bomb[i + 8] = static_cast<unsigned char>(side & 0xFF);
            break;
        }
    }
    const QString path = QDir::tempPath() + QStringLiteral("/jpeg_data_floor_bomb.jpg");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bomb.data()), qint64(bomb.size()));
    }
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const long rssBefore = StatusKb("VmRSS:");
    CAxImage engine;
    const auto t0 = std::chrono::steady_clock::now();
    const int loaded = engine.LoadImage(path, engine.GetFormatCode(QStringLiteral("jpeg")));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long peakGrowth = StatusKb("VmHWM:") - rssBefore;
    QFile::remove(path);
    std::printf("bomb: %zu bytes claiming %d x %d, %s in %.4f s, peak grew %.1f MB: %s\n\n",
                bomb.size(), side, side, loaded ? "loaded" : "refused", seconds,
                double(peakGrowth) / 1024.0, qPrintable(engine.GetErrorText()));

    std::printf("%-7s %-12s %4s %12s %12s %12s %12s %7s %10s\n", "image", "coding", "q",
                "file bytes", "coded bytes", "blocks", "floor bytes", "x floor", "bits/block");
    for (const bool grey : {true, false}) {
        const std::vector<unsigned char> white(std::size_t(side) * side * (grey ? 1 : 3), 255);
        for (const bool progressive : {false, true}) {
            for (const int quality : {100, 10}) {
                const std::vector<unsigned char> jpeg =
                    Compress(white, side, grey, progressive, quality);
                const JpegCoding c = MeasureJpegCoding(jpeg.data(), jpeg.size());
                const unsigned long long floorBytes = JpegCodedFloor(c);
                std::printf("%-7s %-12s %4d %12zu %12llu %12llu %12llu %7.2f %10.3f\n",
                            grey ? "grey" : "colour", progressive ? "progressive" : "baseline",
                            quality, jpeg.size(), (unsigned long long)c.codedBytes,
                            (unsigned long long)c.blocks, floorBytes,
                            double(c.codedBytes) / double(floorBytes),
                            8.0 * double(c.codedBytes) / double(c.blocks));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
