// The floor for re-encoding JPEG files: TurboJPEG's decode and encode of each
// file, one after the other on one thread, with nothing else around them.
// Reading the files is not timed.
//
//   jpeg_floor QUALITY FILE...
//
// Prints the time of the decodes, of the encodes and of both, in seconds, and
// the total of the encoded sizes.
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const char* path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return bytes;
    unsigned char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: jpeg_floor QUALITY FILE...\n");
        return 2;
    }
    const int quality = std::atoi(argv[1]);
    tjhandle dec = tjInitDecompress();
    tjhandle enc = tjInitCompress();
    double tDecode = 0, tEncode = 0;
    unsigned long long outBytes = 0;
    std::vector<unsigned char> pixels;
    for (int i = 2; i < argc; ++i) {
        const std::vector<unsigned char> jpeg = ReadFile(argv[i]);
        int w = 0, h = 0, subsamp = 0, colorspace = 0;
        if (jpeg.empty() || tjDecompressHeader3(dec, jpeg.data(), jpeg.size(), &w, &h, &subsamp,
                                                &colorspace) != 0) {
            std::fprintf(stderr, "jpeg_floor: cannot read %s\n", argv[i]);
            return 1;
        }
        const bool gray = colorspace == TJCS_GRAY;
        const int pf = gray ? TJPF_GRAY : TJPF_RGB;
        pixels.resize(static_cast<std::size_t>(w) * h * tjPixelSize[pf]);

        const auto t0 = std::chrono::steady_clock::now();
        if (tjDecompress2(dec, jpeg.data(), jpeg.size(), pixels.data(), w, 0, h, pf, 0) != 0) {
            std::fprintf(stderr, "jpeg_floor: %s: %s\n", argv[i], tjGetErrorStr2(dec));
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(enc, pixels.data(), w, 0, h, pf, &out, &size,
                        gray ? TJSAMP_GRAY : TJSAMP_420, quality, 0) != 0) {
            std::fprintf(stderr, "jpeg_floor: %s: %s\n", argv[i], tjGetErrorStr2(enc));
            return 1;
        }
        const auto t2 = std::chrono::steady_clock::now();
        tjFree(out);
        tDecode += Seconds(t1 - t0);
        tEncode += Seconds(t2 - t1);
        outBytes += size;
    }
    tjDestroy(dec);
    tjDestroy(enc);
    std::printf("decode %.3f\nencode %.3f\ntotal %.3f\nbytes %llu\n", tDecode, tEncode,
                tDecode + tEncode, outBytes);
    return 0;
}
