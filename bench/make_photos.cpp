// Writes photo-like image files for the conversion benchmark: smooth light
// and colour gradients, a few soft and a few hard-edged shapes, fine texture
// and sensor-like noise, encoded as a camera would (JPEG quality 92, 4:2:0),
// or as PNG, uncompressed TIFF or BMP files of the same pictures, in colour
// or grey. The same index always gives the same picture.
//
//   make_photos DIR COUNT [WIDTH HEIGHT [jpeg|png|tiff|bmp [grey]]]
//
// Default 4000 x 3000 (12 megapixels), JPEG, colour; the files are named
// photo001.jpg (.png, .tif, .bmp), ...
#include <QImage>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A soft-edged disc: centre, radius, the width of its blurred edge and the colour it blends
// towards.
struct Blob {
    double cx, cy, r, soft;
    double rgb[3];
};

// A hard-edged rectangle from x0 up to x1 and y0 up to y1, ends excluded; it may reach past the
// picture and is clipped when drawn.
struct Box {
    int x0, y0, x1, y1;
    double rgb[3];
};

std::vector<unsigned char> Picture(int w, int h, unsigned seed) {
    // Every random draw comes from a generator seeded with seed, in a fixed order, so one seed
    // always gives the same picture.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    // Low-frequency light: a few sine waves per channel.
    double fx[3][3], fy[3][3], ph[3][3], amp[3][3], base[3];
    for (int c = 0; c < 3; ++c) {
        // Each channel gets a base of 70 to 160 and three waves of 0.5 to 3.5 cycles across the
        // picture, with amplitudes of 10 to 40.
        base[c] = 70 + 90 * u(gen);
        for (int k = 0; k < 3; ++k) {
            fx[c][k] = (0.5 + 3 * u(gen)) * 2 * M_PI / w;
            fy[c][k] = (0.5 + 3 * u(gen)) * 2 * M_PI / h;
            ph[c][k] = 2 * M_PI * u(gen);
            amp[c][k] = 10 + 30 * u(gen);
        }
    }
    std::vector<Blob> blobs(12);
    for (Blob& b : blobs) {
        b.cx = w * u(gen);
        b.cy = h * u(gen);
        // Radii run from 5% to 30% of the shorter side, and the soft edge from 5% to 65% of the
        // radius.
        b.r = std::min(w, h) * (0.05 + 0.25 * u(gen));
        b.soft = b.r * (0.05 + 0.6 * u(gen));
        for (double& v : b.rgb)
            v = 255 * u(gen);
    }
    std::vector<Box> boxes(8);
    for (Box& b : boxes) {
        b.x0 = static_cast<int>(w * u(gen));
        b.y0 = static_cast<int>(h * u(gen));
        b.x1 = b.x0 + static_cast<int>(w * (0.03 + 0.2 * u(gen)));
        b.y1 = b.y0 + static_cast<int>(h * (0.03 + 0.3 * u(gen)));
        for (double& v : b.rgb)
            v = 255 * u(gen);
    }

    // The waves are separable: one table along x, one along y.
    std::vector<double> waveX(static_cast<std::size_t>(w) * 9),
        waveY(static_cast<std::size_t>(h) * 9);
    // waveX holds amp times sin along x and waveY cos along y, nine values per column or row
    // (three channels times three waves) at index position*9 + channel*3 + wave, so a pixel needs
    // nine multiplies instead of eighteen trig calls.
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            for (int x = 0; x < w; ++x)
                waveX[static_cast<std::size_t>(x) * 9 + c * 3 + k] =
                    amp[c][k] * std::sin(fx[c][k] * x + ph[c][k]);
            for (int y = 0; y < h; ++y)
                waveY[static_cast<std::size_t>(y) * 9 + c * 3 + k] =
                    std::cos(fy[c][k] * y + ph[c][k]);
        }
    }

    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    std::vector<double> row(static_cast<std::size_t>(w) * 3);
    // The noise has its own generator whose seed is derived from the picture's seed, so the noise
    // too repeats for a given index.
    std::minstd_rand noise(seed * 7919u + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = base[c];
                for (int k = 0; k < 3; ++k)
                    v += waveX[static_cast<std::size_t>(x) * 9 + c * 3 + k] *
                         waveY[static_cast<std::size_t>(y) * 9 + c * 3 + k];
                row[static_cast<std::size_t>(x) * 3 + c] = v;
            }
        }
        for (const Blob& b : blobs) {
            const double dy = y - b.cy;
            if (std::abs(dy) > b.r + b.soft)
                continue;
            // half is the half-width, on this row, of the blob's outer circle of radius r + soft;
            // only x inside it can be touched.
            const double half = std::sqrt(std::max(0.0, (b.r + b.soft) * (b.r + b.soft) - dy * dy));
            const int xa = std::max(0, static_cast<int>(b.cx - half));
            const int xb = std::min(w - 1, static_cast<int>(b.cx + half));
            for (int x = xa; x <= xb; ++x) {
                const double d = std::hypot(x - b.cx, dy);
                // The weight falls linearly over a band 2*soft wide around the radius and is
                // capped at 0.8, so a blob never fully hides the light below: with r 100 and soft
                // 10, d 110 gives 0, d 100 gives 0.4, and d 90 or less 0.8.
                const double a =
                    std::clamp((b.r + b.soft - d) / (2 * b.soft + 1e-9), 0.0, 1.0) * 0.8;
                for (int c = 0; c < 3; ++c) {
                    double& v = row[static_cast<std::size_t>(x) * 3 + c];
                    v = v * (1 - a) + b.rgb[c] * a;
                }
            }
        }
        for (const Box& b : boxes) {
            if (y < b.y0 || y >= b.y1)
                continue;
            // Boxes replace the row's values outright, later boxes over earlier ones and over
            // blobs, clipped to columns 0 to w-1.
            for (int x = std::max(0, b.x0); x < std::min(w, b.x1); ++x) {
                // Fine stripes inside the shape: windows, bricks, fabric.
                const double stripe = ((x / 6 + y / 9) % 2) ? 12.0 : -12.0;
                for (int c = 0; c < 3; ++c)
                    row[static_cast<std::size_t>(x) * 3 + c] = b.rgb[c] + stripe;
            }
        }
        unsigned char* out = &rgb[static_cast<std::size_t>(y) * w * 3];
        for (std::size_t i = 0; i < row.size(); ++i) {
            // noise() % 17 - 8 gives -8 to 8, drawn once per byte in row order; the sum is clamped
            // to 0..255.
            const double n = static_cast<double>(noise() % 17) - 8.0; // sensor noise
            out[i] = static_cast<unsigned char>(std::clamp(row[i] + n, 0.0, 255.0));
        }
    }
    return rgb;
}

} // namespace

int main(int argc, char** argv) {
    // Accepted forms are DIR COUNT, then WIDTH HEIGHT, then a format, then grey; any other
    // argument count prints the usage.
    if (argc != 3 && argc != 5 && argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: make_photos DIR COUNT [WIDTH HEIGHT [jpeg|png|tiff|bmp [grey]]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int w = argc >= 5 ? std::atoi(argv[3]) : 4000;
    const int h = argc >= 5 ? std::atoi(argv[4]) : 3000;
    const std::string format = argc >= 6 ? argv[5] : "jpeg";
    const bool grey = argc == 7 && std::string(argv[6]) == "grey";
    const std::string suffix = format == "jpeg"   ? "jpg"
                               : format == "png"  ? "png"
                               : format == "tiff" ? "tif"
                               : format == "bmp"  ? "bmp"
                                                  : "";
    // An unknown format leaves suffix empty and a seventh argument other than grey is refused,
    // both with exit code 2, as are a count below one or a side below 16.
    if (count < 1 || w < 16 || h < 16 || suffix.empty() || (argc == 7 && !grey)) {
        std::fprintf(stderr, "make_photos: bad count, size or format\n");
        return 2;
    }
    tjhandle tj = tjInitCompress();
    for (int i = 0; i < count; ++i) {
        // The seed is 1000 plus the index, so photo001 is always picture 1000, whatever COUNT is.
        std::vector<unsigned char> rgb = Picture(w, h, 1000u + static_cast<unsigned>(i));
        // The luma loop writes byte p while reading bytes 3p to 3p+2, never behind p, so every
        // source byte is read before it is overwritten; e.g. pure red gives (299*255 + 500)/1000 =
        // 76.
        if (grey) {
            // Rec. 601 luma, in place: the first third of the buffer.
            for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p)
                rgb[p] = static_cast<unsigned char>(
                    (299 * rgb[3 * p] + 587 * rgb[3 * p + 1] + 114 * rgb[3 * p + 2] + 500) / 1000);
        }
        char name[64];
        // %03d pads to three digits: index 0 gives /photo001.jpg, and counts past 999 give longer
        // names.
        std::snprintf(name, sizeof name, "/photo%03d.%s", i + 1, suffix.c_str());
        const std::string path = dir + name;
        if (format != "jpeg") {
            // QImage wraps rgb without copying it, with lines of w bytes for grey and 3w for
            // colour; save picks the writer from the format name.
            const QImage image(rgb.data(), w, h, grey ? w : 3 * w,
                               grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
            if (!image.save(QString::fromStdString(path), format.c_str())) {
                std::fprintf(stderr, "make_photos: cannot write %s\n", path.c_str());
                return 1;
            }
            continue;
        }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        // A pitch of 0 tells TurboJPEG the lines are packed; JPEG files use quality 92 with 4:2:0
        // colour sampling, or grey sampling for grey.
        if (tjCompress2(tj, rgb.data(), w, 0, h, grey ? TJPF_GRAY : TJPF_RGB, &jpeg, &size,
                        grey ? TJSAMP_GRAY : TJSAMP_420, 92, 0) != 0) {
            std::fprintf(stderr, "make_photos: %s\n", tjGetErrorStr2(tj));
            return 1;
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The file counts as written only when fopen, the full fwrite and fclose all succeed.
        if (f == nullptr || std::fwrite(jpeg, 1, size, f) != size || std::fclose(f) != 0) {
            std::fprintf(stderr, "make_photos: cannot write %s\n", path.c_str());
            return 1;
        }
        tjFree(jpeg);
    }
    tjDestroy(tj);
    return 0;
}
