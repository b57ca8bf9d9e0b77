#include "convert/LookAhead.h"

#include "convert/AxImage.h"
#include "convert/AxImageLimits.h"
#include "pdf/RunFiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void ApplyImageSteps(CAxImage& image, const ImageSteps& steps) {
    if (steps.bTurnWide && image.GetImageWidth() > image.GetImageHeight())
        image.Rotate();
    if (steps.nQuality)
        image.SetJpegQuality(*steps.nQuality);
}

PreparedImage PrepareImage(CAxImage& image, const QString& strPath,
                           const PrepareSettings& settings) {
    PreparedImage result;
    const int nJpeg = image.GetFormatCode(QStringLiteral("jpeg"));
    image.SetJpegQuality(settings.nStartQuality);
    image.Refresh();
    if (!image.LoadImage(strPath, nJpeg)) {
        const QString strError = image.GetErrorText();
        if (strError == CAxImage::NoMemoryText()) {
            result.bNoMemory = true;
        } else if (strError != CAxImage::QtReadersOffText()) {
            result.state = PreparedImage::State::NotLoaded;
            result.strLoadError = strError;
        }
        return result;
    }
    ApplyImageSteps(image, settings.steps);
    const int nBitsPerPixel = image.GetBitsPerPixel();

    // Room for the encoded bytes up front (an eighth of the pixels' bytes, as
    // the look-ahead counts them), so that they are never copied as they
    // grow: the pages the encoder does not reach are never touched.
    std::vector<unsigned char> jpeg;
    try {
        jpeg.reserve(std::size_t(image.GetImageWidth()) * std::size_t(image.GetImageHeight()) *
                     (nBitsPerPixel == 8 ? 1 : 3) / 8);
    } catch (const std::bad_alloc&) {
        result.bNoMemory = true;
        return result;
    }
    bool bNoMemory = false;
    const JpegSink sink = [&jpeg, &bNoMemory](const unsigned char* data, std::size_t size) {
        try {
            jpeg.insert(jpeg.end(), data, data + size);
            return true;
        } catch (const std::bad_alloc&) {
            bNoMemory = true;
            return false;
        }
    };
    // A save that fails here is left to the row's writer, whose save into
    // the temporary file gives the row its reason, as it does one image at a
    // time.
    if (!image.SaveImageTo(sink, nJpeg)) {
        result.bNoMemory = bNoMemory;
        return result;
    }

    result.state = PreparedImage::State::Ready;
    result.nBitsPerPixel = nBitsPerPixel;
    result.nWidth = image.GetImageWidth();
    result.nHeight = image.GetImageHeight();
    result.jpeg = std::move(jpeg);
    return result;
}

namespace {

// Reads parts of an open file at given offsets.
struct HeaderFile {
    int fd;
    std::int64_t size;

    bool Read(std::int64_t offset, unsigned char* data, std::size_t n) const {
        if (offset < 0 || offset + std::int64_t(n) > size)
            return false;
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd, data + done, n - done, off_t(offset) + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += std::size_t(got);
        }
        return true;
    }
};

std::uint32_t Be16(const unsigned char* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t Be32(const unsigned char* p) {
    return Be16(p) << 16 | Be16(p + 2);
}
std::uint32_t Le16(const unsigned char* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t Le32(const unsigned char* p) {
    return Le16(p + 2) << 16 | Le16(p);
}

bool WithinBounds(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= AxImageLimits::kMaxSide &&
           height <= AxImageLimits::kMaxSide && width * height <= AxImageLimits::MaxPixels();
}

// What every image holds besides its pixels: the encoded result (an eighth
// of the encoder's input, which quality 100 on a noisy photo comes near) and
// the reader's and encoder's working rows (a strip of 64 turned rows of up to
// 4 bytes a pixel, twice, and a megabyte for the rest).
std::int64_t WorkingBytes(std::int64_t width, std::int64_t height, bool bGrey) {
    const std::int64_t nResult = width * height * (bGrey ? 1 : 3) / 8;
    const std::int64_t nRows = 2 * 64 * std::max(width, height) * 4;
    return nResult + nRows + (std::int64_t(1) << 20);
}

ImageNeed NeedThroughQt(std::int64_t width, std::int64_t height, int nBytesPerPixel, bool bGrey) {
    if (!WithinBounds(width, height))
        return ImageNeed{ImageNeed::Reader::None, 0, 0};
    return ImageNeed{ImageNeed::Reader::Qt, 0,
                     width * height * nBytesPerPixel + WorkingBytes(width, height, bGrey)};
}

ImageNeed Unknown() {
    return ImageNeed{};
}

// The frame header (SOFn) decides: 8-bit samples of one, three or four
// components in a sampling the engine's decoder knows are decoded into a
// buffer of 1, 3 or 4 bytes a pixel; a progressive frame also holds every
// coefficient of the image (2 bytes each) until its last scan. Anything else
// goes to Qt's reader.
ImageNeed JpegNeed(const HeaderFile& file) {
    std::int64_t at = 2;
    for (int nSegments = 0; nSegments < 4096; ++nSegments) {
        unsigned char marker[4];
        if (!file.Read(at, marker, 2) || marker[0] != 0xFF)
            return Unknown();
        const unsigned m = marker[1];
        if (m == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            at += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA || !file.Read(at, marker, 4))
            return Unknown(); // no frame header before the image data
        const std::int64_t length = Be16(marker + 2);
        const bool bFrame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (!bFrame) {
            if (length < 2)
                return Unknown();
            at += 2 + length;
            continue;
        }
        unsigned char frame[6 + 3 * 4];
        if (length < 8 || !file.Read(at + 4, frame, 6))
            return Unknown();
        const int precision = frame[0];
        const std::int64_t height = Be16(frame + 1);
        const std::int64_t width = Be16(frame + 3);
        const int components = frame[5];
        if (height == 0)
            return Unknown(); // the height comes later (DNL)
        if (!WithinBounds(width, height))
            return ImageNeed{ImageNeed::Reader::None, 0, 0};
        const bool bGrey = components == 1;
        const bool bOwnCoding = m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA;
        bool bOwn = bOwnCoding && precision == 8 &&
                    (components == 1 || components == 3 || components == 4) &&
                    length >= 8 + 3 * components && file.Read(at + 10, frame + 6, 3 * components);
        int hMax = 1, vMax = 1;
        for (int c = 0; bOwn && c < components; ++c) {
            hMax = std::max(hMax, frame[6 + 3 * c + 1] >> 4);
            vMax = std::max(vMax, frame[6 + 3 * c + 1] & 15);
        }
        // The samplings the decoder takes: the first component's
        // 1x1, 2x1, 2x2, 1x2 or 4x1, and every other component 1x1 but a
        // fourth one like the first.
        if (bOwn && components > 1) {
            const int first = frame[7];
            const bool bKnown =
                first == 0x11 || first == 0x21 || first == 0x22 || first == 0x12 || first == 0x41;
            bOwn = bKnown && frame[10] == 0x11 && frame[13] == 0x11 &&
                   (components == 3 || frame[16] == first || frame[16] == 0x11);
        }
        if (!bOwn)
            return NeedThroughQt(width, height, 8, bGrey);
        std::int64_t nCoefficients = 0;
        if (m == 0xC2 || m == 0xCA) {
            for (int c = 0; c < components; ++c) {
                const int h = frame[6 + 3 * c + 1] >> 4;
                const int v = frame[6 + 3 * c + 1] & 15;
                const std::int64_t blocksWide = (width * h / hMax + 7) / 8 + 1;
                const std::int64_t blocksHigh = (height * v / vMax + 7) / 8 + 1;
                nCoefficients += blocksWide * blocksHigh * 64;
            }
        }
        const int nBytesPerPixel = components == 4 ? 4 : bGrey ? 1 : 3;
        return ImageNeed{ImageNeed::Reader::Jpeg, width * height * nBytesPerPixel,
                         file.size + 2 * nCoefficients + WorkingBytes(width, height, bGrey)};
    }
    return Unknown();
}

// Qt's reader gives 8-bit grey in one byte a pixel, colour in four, 16-bit
// samples in eight; a palette, grey with alpha or 16-bit samples take a
// converted copy beside.
ImageNeed PngNeed(const HeaderFile& file) {
    unsigned char ihdr[26];
    if (!file.Read(0, ihdr, sizeof ihdr) || std::memcmp(ihdr + 12, "IHDR", 4) != 0)
        return Unknown();
    const int depth = ihdr[24];
    const int colourType = ihdr[25];
    int nBytesPerPixel = 12;
    if (depth <= 8) {
        switch (colourType) {
        case 0:
            nBytesPerPixel = 2;
            break;
        case 2:
        case 6:
            nBytesPerPixel = 4;
            break;
        default:
            nBytesPerPixel = 5;
            break;
        }
    }
    return NeedThroughQt(Be32(ihdr + 16), Be32(ihdr + 20), nBytesPerPixel, colourType == 0);
}

ImageNeed BmpNeed(const HeaderFile& file) {
    unsigned char head[26];
    if (!file.Read(0, head, sizeof head))
        return Unknown();
    std::int64_t width, height;
    if (Le32(head + 14) == 12) {
        width = Le16(head + 18);
        height = Le16(head + 20);
    } else {
        width = std::int32_t(Le32(head + 18));
        height = std::int32_t(Le32(head + 22));
        height = height < 0 ? -height : height;
    }
    return NeedThroughQt(width, height, 5, false);
}

// The first page's width, height, bits per sample.
ImageNeed TiffNeed(const HeaderFile& file) {
    unsigned char head[16];
    if (!file.Read(0, head, sizeof head))
        return Unknown();
    const bool bLittle = head[0] == 'I';
    const auto u16 = [bLittle](const unsigned char* p) { return bLittle ? Le16(p) : Be16(p); };
    const auto u32 = [bLittle](const unsigned char* p) { return bLittle ? Le32(p) : Be32(p); };
    const auto u64 = [&](const unsigned char* p) {
        return bLittle ? std::uint64_t(u32(p + 4)) << 32 | u32(p)
                       : std::uint64_t(u32(p)) << 32 | u32(p + 4);
    };
    const bool bBig = u16(head + 2) == 43;
    const std::int64_t ifd = bBig ? std::int64_t(u64(head + 8)) : u32(head + 4);
    const int nEntrySize = bBig ? 20 : 12;
    unsigned char count[8];
    if (!file.Read(ifd, count, bBig ? 8 : 2))
        return Unknown();
    const std::int64_t entries =
        std::min<std::int64_t>(bBig ? std::int64_t(u64(count)) : u16(count), 1024);
    std::int64_t width = 0, height = 0, bits = 1;
    for (std::int64_t i = 0; i < entries; ++i) {
        unsigned char e[20];
        if (!file.Read(ifd + (bBig ? 8 : 2) + i * nEntrySize, e, std::size_t(nEntrySize)))
            return Unknown();
        const std::uint32_t tag = u16(e);
        const std::uint32_t type = u16(e + 2);
        const std::uint64_t n = bBig ? u64(e + 4) : u32(e + 4);
        const unsigned char* value = e + (bBig ? 12 : 8);
        const std::size_t inlineBytes = bBig ? 8 : 4;
        std::uint64_t v = 0;
        unsigned char out[8];
        const std::size_t typeBytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (typeBytes == 0 || n == 0)
            continue;
        if (n * typeBytes > inlineBytes) { // the values lie elsewhere: the first is enough
            const std::int64_t where = bBig ? std::int64_t(u64(value)) : u32(value);
            if (!file.Read(where, out, typeBytes))
                continue;
            value = out;
        }
        v = typeBytes == 2 ? u16(value) : typeBytes == 4 ? u32(value) : u64(value);
        if (tag == 256)
            width = std::int64_t(std::min<std::uint64_t>(v, 1u << 30));
        else if (tag == 257)
            height = std::int64_t(std::min<std::uint64_t>(v, 1u << 30));
        else if (tag == 258)
            bits = std::int64_t(std::min<std::uint64_t>(v, 64));
    }
    if (width == 0 || height == 0)
        return Unknown();
    return NeedThroughQt(width, height, bits > 16 ? 20 : bits > 8 ? 12 : 5, false);
}

// The largest picture an icon's directory and its pictures' headers
// declare: the one the engine decodes is never larger.
ImageNeed IconNeed(const HeaderFile& file) {
    unsigned char head[6];
    if (!file.Read(0, head, sizeof head))
        return Unknown();
    const int count = std::min(int(Le16(head + 4)), 256);
    std::int64_t best = 0, bestWidth = 0, bestHeight = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (!file.Read(6 + 16 * i, entry, sizeof entry))
            break;
        std::int64_t width = entry[0] == 0 ? 256 : entry[0];
        std::int64_t height = entry[1] == 0 ? 256 : entry[1];
        unsigned char picture[24];
        if (file.Read(Le32(entry + 12), picture, sizeof picture)) {
            if (std::memcmp(picture, "\x89PNG\r\n\x1A\n", 8) == 0) {
                width = Be32(picture + 16);
                height = Be32(picture + 20);
            } else {
                width = std::max<std::int64_t>(width, std::int32_t(Le32(picture + 4)));
                height = std::max<std::int64_t>(height, std::int32_t(Le32(picture + 8)) / 2);
            }
        }
        if (WithinBounds(width, height) && width * height > best) {
            best = width * height;
            bestWidth = width;
            bestHeight = height;
        }
    }
    if (best == 0)
        return ImageNeed{ImageNeed::Reader::None, 0, 0};
    return NeedThroughQt(bestWidth, bestHeight, 5, false);
}

} // namespace

ImageNeed ImageNeedOf(const QString& strPath) {
    // Opened as the engine opens it: a pipe or a device is not read at all.
    const FileOpen in = OpenInputFile(strPath);
    if (!in.IsOpen())
        return ImageNeed{ImageNeed::Reader::None, 0, 0};
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in.fd};
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || st.st_size == 0)
        return ImageNeed{ImageNeed::Reader::None, 0, 0};
    const HeaderFile file{in.fd, std::int64_t(st.st_size)};
    unsigned char head[8] = {};
    const bool bRead = file.Read(0, head, std::min<std::size_t>(8, std::size_t(file.size)));
    const auto starts = [&](const char* sig, std::size_t n) {
        return bRead && std::size_t(file.size) >= n && std::memcmp(head, sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3))
        return JpegNeed(file);
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return PngNeed(file);
    if (starts("BM", 2))
        return BmpNeed(file);
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return TiffNeed(file);
    if (starts("\0\0\1\0", 4) && file.size >= 6)
        return IconNeed(file);
    return ImageNeed{ImageNeed::Reader::None, 0, 0};
}

namespace {

// A small text file of the system's, read whole into the buffer; false when
// it cannot be read.
bool ReadSystemFile(const char* path, char* buffer, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done + 1 < size) {
        const ssize_t n = ::read(fd, buffer + done, size - 1 - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    buffer[done] = '\0';
    return done > 0;
}

// The number after the name in /proc/meminfo, in bytes; -1 when missing.
std::int64_t MemInfoBytes(const char* text, const char* name) {
    const char* at = std::strstr(text, name);
    long long kib = -1;
    return at != nullptr && std::sscanf(at + std::strlen(name), " %lld", &kib) == 1
               ? std::int64_t(kib) * 1024
               : -1;
}

} // namespace

std::optional<std::int64_t> MemoryHeadroom() {
    std::optional<std::int64_t> room;
    const auto least = [&room](std::int64_t bytes) {
        room = room ? std::min(*room, bytes) : bytes;
    };
    rlimit as{}, data{};
    const bool bAddressLimit = ::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
    const bool bDataLimit = ::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
    if (bAddressLimit || bDataLimit) {
        char statm[256];
        long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dataPages = 0;
        if (ReadSystemFile("/proc/self/statm", statm, sizeof statm) &&
            std::sscanf(statm, "%lld %lld %lld %lld %lld %lld", &size, &resident, &shared, &text,
                        &lib, &dataPages) == 6) {
            const std::int64_t page = ::sysconf(_SC_PAGESIZE);
            if (bAddressLimit)
                least(std::int64_t(as.rlim_cur) - size * page);
            if (bDataLimit)
                least(std::int64_t(data.rlim_cur) - dataPages * page);
        } else {
            least(0); // limited, and how much is used cannot be told
        }
    }
    char mode[8];
    if (ReadSystemFile("/proc/sys/vm/overcommit_memory", mode, sizeof mode) && mode[0] == '2') {
        char meminfo[8192];
        if (ReadSystemFile("/proc/meminfo", meminfo, sizeof meminfo)) {
            const std::int64_t limit = MemInfoBytes(meminfo, "CommitLimit:");
            const std::int64_t committed = MemInfoBytes(meminfo, "Committed_AS:");
            if (limit >= 0 && committed >= 0)
                least(limit - committed);
        }
    }
    return room;
}

void LoadQtImageReaders() {
    // With a format named, a reader asks every plugin whether it reads that
    // format before it takes its own; an empty device is enough for that.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty, "png");
    (void)reader.canRead();
}

namespace {

// Helpers need little stack: the decoders keep their rows on the heap. A
// small stack leaves the address space to the pixels where it is limited.
// The sanitizers' larger frames get the system's default.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kHelperStackBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kHelperStackBytes = 0;
#else
constexpr std::size_t kHelperStackBytes = std::size_t(2) << 20;
#endif
#else
constexpr std::size_t kHelperStackBytes = std::size_t(2) << 20;
#endif

// How often Take looks at the run's stop flag while it waits.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

std::int64_t Bytes(const PixelBuffer& buffer) {
    return std::int64_t(buffer.capacity);
}

} // namespace

CLookAhead::Limits CLookAhead::Limits::For(int nRows, int nCores, double dBusyThreads) {
    Limits limits;
    const int nBusy = std::clamp(int(dBusyThreads), 0, std::max(nCores, 1));
    limits.nHelpers = std::clamp(nCores - nBusy, 1, std::max(nRows, 1));
    limits.nMaxAhead = 2 * limits.nHelpers;
    return limits;
}

namespace {

// The threads that other programs keep busy on this machine now: the
// system's count of runnable threads, less the one that looks, the middle
// one of a few looks a little apart (a look sees one moment only). Not the
// one-minute load average: that still counts, for a minute and more, the
// helpers of this program's own run before, and a second run straight after
// a first would get fewer helpers for nothing.
double BusyThreadsNow() {
    constexpr int kLooks = 5;
    double counts[kLooks];
    int nCounts = 0;
    for (int i = 0; i < kLooks; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // "0.52 0.58 0.59 3/457 12345": the fourth field is runnable/all.
        char text[128];
        double d1, d5, d15;
        int nRunnable = 0;
        if (ReadSystemFile("/proc/loadavg", text, sizeof text) &&
            std::sscanf(text, "%lf %lf %lf %d/", &d1, &d5, &d15, &nRunnable) == 4)
            counts[nCounts++] = std::max(nRunnable - 1, 0);
    }
    if (nCounts == 0)
        return 0;
    std::nth_element(counts, counts + nCounts / 2, counts + nCounts);
    return counts[nCounts / 2];
}

} // namespace

CLookAhead::Limits CLookAhead::Limits::ForThisMachine(int nRows) {
    return For(nRows, QThread::idealThreadCount(), BusyThreadsNow());
}

struct CLookAhead::Room {
    PixelBuffer buffer;      // from the pool, for the engine to decode into
    std::int64_t nBytes = 0; // counted in m_nHeld for the row, the buffer's included
    std::int64_t nNew = 0;   // of which not held before
    bool bAlone = false;     // the worker converts the row alone
};

CLookAhead::CLookAhead(QStringList paths, Preparer prepare, Sizer size, const Limits& limits,
                       const std::atomic<bool>* pStopRequested, Hooks hooks)
    : m_paths(std::move(paths)), m_prepare(std::move(prepare)), m_size(std::move(size)),
      m_limits(limits), m_pStopRequested(pStopRequested), m_hooks(std::move(hooks)),
      m_slots(std::size_t(std::max(limits.nMaxAhead, 1))) {
    const int nWanted = std::clamp(limits.nHelpers, 1, std::max<int>(int(m_paths.size()), 1));
    std::lock_guard lock(m_mutex);
    m_nHelpersLive = nWanted;
    m_threads.reserve(std::size_t(nWanted));
    pthread_attr_t attr;
    const bool bAttr = ::pthread_attr_init(&attr) == 0;
    if (bAttr && kHelperStackBytes > 0)
        ::pthread_attr_setstacksize(&attr, kHelperStackBytes);
    for (int i = 0; i < nWanted; ++i) {
        pthread_t thread;
        const auto run = [](void* self) -> void* {
            static_cast<CLookAhead*>(self)->HelperMain();
            return nullptr;
        };
        if (::pthread_create(&thread, bAttr ? &attr : nullptr, run, this) != 0) {
            // Fewer helpers; with none, the worker converts every row itself.
            m_nHelpersLive -= nWanted - i;
            break;
        }
        m_threads.push_back(thread);
    }
    if (bAttr)
        ::pthread_attr_destroy(&attr);
    m_nHelpers = int(m_threads.size());
}

CLookAhead::~CLookAhead() {
    Stop();
    for (const pthread_t thread : m_threads)
        ::pthread_join(thread, nullptr);
}

void CLookAhead::Stop() {
    std::vector<PixelBuffer> dropped;
    std::lock_guard lock(m_mutex);
    m_bStopped = true;
    for (Slot& slot : m_slots) {
        if (slot.stage == Stage::Ready) {
            m_nHeld -= slot.nHeld;
            slot = Slot{Stage::Over, PreparedImage(), 0};
        }
    }
    for (PixelBuffer& buffer : m_pool) {
        m_nHeld -= Bytes(buffer);
        dropped.push_back(std::move(buffer));
    }
    m_pool.clear();
    dropped.push_back(std::move(m_aloneBuffer));
    Notify();
}

bool CLookAhead::StopRequested() const {
    return m_bStopped || (m_pStopRequested != nullptr && m_pStopRequested->load());
}

bool CLookAhead::Ended() const {
    return StopRequested() || m_bGaveUp;
}

bool CLookAhead::MayStartAnother() const {
    return m_nNextStart < m_nTaken + int(m_slots.size());
}

// Rows before m_nTaken are over, rows not started wait; the rows between
// have their slots.
CLookAhead::Stage CLookAhead::StageOf(int nRow) const {
    if (nRow < m_nTaken)
        return Stage::Over;
    return nRow < m_nNextStart ? SlotOf(nRow).stage : Stage::Waiting;
}

// A row already taken no longer owns its slot, which a later row may hold.
void CLookAhead::SetStage(int nRow, Stage stage) {
    if (nRow >= m_nTaken)
        SlotOf(nRow).stage = stage;
}

// A helper waits until something changes. It counts as waiting until the
// change is announced, not until it runs again, so that a helper that is
// about to act never counts as waiting.
void CLookAhead::Wait(std::unique_lock<std::mutex>& lock) {
    ++m_nHelpersWaiting;
    const std::uint64_t nSeen = m_nChanges;
    m_changed.wait(lock, [&] { return m_nChanges != nSeen; });
}

// Called with the lock held.
void CLookAhead::Notify() {
    ++m_nChanges;
    m_nHelpersWaiting = 0;
    m_changed.notify_all();
}

ImageNeed CLookAhead::NeedOf(int nRow) const {
    try {
        return m_size ? m_size(m_paths.at(nRow)) : ImageNeed();
    } catch (...) {
        return ImageNeed(); // unknown: converted alone
    }
}

// Called with the lock held.
bool CLookAhead::FitsUnderLimit(std::int64_t nBytes) const {
    const std::optional<std::int64_t> room = m_hooks.headroom ? m_hooks.headroom() : std::nullopt;
    return !room || *room - m_nUnallocated >= nBytes + kMemoryMargin;
}

PreparedImage CLookAhead::PrepareRow(CAxImage& engine, int nRow) const {
    try {
        return m_prepare(engine, m_paths.at(nRow));
    } catch (const std::bad_alloc&) {
        PreparedImage result;
        result.bNoMemory = true;
        return result;
    } catch (...) {
        return PreparedImage();
    }
}

// Called with the lock held.
PixelBuffer CLookAhead::TakeFromPool(const unsigned char* which) {
    const auto at = std::find_if(m_pool.begin(), m_pool.end(),
                                 [which](const PixelBuffer& b) { return b.bytes.get() == which; });
    if (at == m_pool.end())
        return PixelBuffer();
    PixelBuffer buffer = std::move(*at);
    m_pool.erase(at);
    m_nHeld -= Bytes(buffer);
    return buffer;
}

std::int64_t CLookAhead::PoolBytes() const {
    std::int64_t nBytes = 0;
    for (const PixelBuffer& b : m_pool)
        nBytes += Bytes(b);
    return nBytes;
}

// Lets kept buffers go, the smallest first, until nBytes are freed, sparing
// the one given. False when they were not enough. Called with the lock held.
bool CLookAhead::Evict(const unsigned char* spare, std::int64_t nBytes,
                       std::vector<PixelBuffer>& dropped) {
    std::int64_t nFreed = 0;
    for (std::size_t i = 0; i < m_pool.size() && nFreed < nBytes;) {
        if (m_pool[i].bytes.get() == spare) {
            ++i;
            continue;
        }
        nFreed += Bytes(m_pool[i]);
        dropped.push_back(TakeFromPool(m_pool[i].bytes.get()));
    }
    return nFreed >= nBytes;
}

std::int64_t CLookAhead::BudgetFor(const ImageNeed& need) const {
    const std::int64_t nLarge = std::max(m_limits.nBudgetBytes, m_limits.nLargeBudgetBytes);
    return std::clamp(need.Total() * m_limits.nLargeRowsAtOnce, m_limits.nBudgetBytes, nLarge);
}

// A buffer back from an engine joins the pool, in order of size, while the
// budget has room for it. Called with the lock held.
void CLookAhead::KeepBuffer(PixelBuffer buffer, std::int64_t nBudget,
                            std::vector<PixelBuffer>& dropped) {
    if (!buffer.bytes)
        return;
    if (Ended() || m_nHeld + Bytes(buffer) > nBudget) {
        dropped.push_back(std::move(buffer));
        return;
    }
    m_nHeld += Bytes(buffer);
    const auto at = std::find_if(m_pool.begin(), m_pool.end(), [&](const PixelBuffer& b) {
        return b.capacity >= buffer.capacity;
    });
    m_pool.insert(at, std::move(buffer));
}

// Gives the row its room when it fits beside what is held: into the
// smallest kept buffer large enough for its pixels, else with room for a new
// one; kept buffers give way, the smallest first. Called with the lock held.
CLookAhead::Fit CLookAhead::TryFit(const ImageNeed& need, Room& room,
                                   std::vector<PixelBuffer>& dropped) {
    const std::int64_t nBudget = BudgetFor(need);
    const unsigned char* chosen = nullptr;
    std::int64_t nChosen = 0;
    for (const PixelBuffer& b : m_pool) {
        if (need.nPixelBytes > 0 && Bytes(b) >= need.nPixelBytes) {
            chosen = b.bytes.get();
            nChosen = Bytes(b);
            break;
        }
    }
    const std::int64_t nNew = need.nOtherBytes + (chosen != nullptr ? 0 : need.nPixelBytes);
    // Kept buffers give way only when that makes the room.
    if (m_nHeld + nNew > nBudget) {
        if (m_nHeld - (PoolBytes() - nChosen) + nNew > nBudget)
            return Fit::Wait;
        Evict(chosen, m_nHeld + nNew - nBudget, dropped);
    }
    if (!FitsUnderLimit(nNew)) {
        // Short under the memory limit: the other kept buffers go at once.
        Evict(chosen, std::numeric_limits<std::int64_t>::max(), dropped);
        dropped.clear();
        if (!FitsUnderLimit(nNew))
            return m_nHeld == nChosen && m_nUnallocated == 0 ? Fit::Alone : Fit::Wait;
    }
    room.buffer = TakeFromPool(chosen);
    room.nNew = nNew;
    room.nBytes = nNew + Bytes(room.buffer);
    m_nHeld += room.nBytes;
    m_nUnallocated += nNew;
    ++m_nNextRoom;
    Notify();
    return Fit::Granted;
}

// Leaves the row to the worker once nothing but kept buffers is held; the
// largest of them goes to the worker's engine. Called with the lock held.
bool CLookAhead::TryAlone(int nRow, std::vector<PixelBuffer>& dropped) {
    if (m_nHeld != PoolBytes())
        return false;
    const unsigned char* largest = m_pool.empty() ? nullptr : m_pool.back().bytes.get();
    Evict(largest, std::numeric_limits<std::int64_t>::max(), dropped);
    m_aloneBuffer = TakeFromPool(largest);
    m_nAloneRow = nRow;
    SlotOf(nRow) = Slot{Stage::Ready, PreparedImage(), 0};
    Notify();
    return true;
}

// Waits for the row's room, in row order. Called with the lock held; false
// when the look-ahead ended first.
bool CLookAhead::GetRoom(int nRow, const ImageNeed& need, Room& room,
                         std::unique_lock<std::mutex>& lock) {
    bool bAlone = need.reader == ImageNeed::Reader::Unknown || need.Total() > BudgetFor(need);
    std::vector<PixelBuffer> dropped;
    const auto letGo = [&] {
        if (!dropped.empty()) {
            lock.unlock();
            dropped.clear();
            lock.lock();
        }
    };
    while (!Ended()) {
        if (m_nNextRoom == nRow && m_nAloneRow < 0) {
            if (!bAlone) {
                const Fit fit = TryFit(need, room, dropped);
                if (fit == Fit::Granted) {
                    letGo();
                    return true;
                }
                bAlone = fit == Fit::Alone;
            }
            if (bAlone && TryAlone(nRow, dropped)) {
                room.bAlone = true;
                letGo();
                return true;
            }
        }
        if (!dropped.empty()) {
            letGo();
            continue;
        }
        Wait(lock);
    }
    return false;
}

// Whether Qt's image readers are loaded, asking the worker to load them and
// waiting for it. Called with the lock held.
bool CLookAhead::ReadersLoaded(std::unique_lock<std::mutex>& lock) {
    while (!m_bReadersLoaded && !m_bReadersFailed && !Ended()) {
        if (!m_bReadersWanted) {
            m_bReadersWanted = true;
            Notify();
        }
        Wait(lock);
    }
    return m_bReadersLoaded && !Ended();
}

// On the worker, with the lock held.
void CLookAhead::LoadReadersForHelpers(std::unique_lock<std::mutex>& lock) {
    m_bReadersWanted = false;
    lock.unlock();
    bool bLoaded = false;
    try {
        if (m_hooks.loadReaders)
            m_hooks.loadReaders();
        bLoaded = true;
    } catch (...) {
        // No memory even for that: the helpers decode nothing through Qt.
    }
    lock.lock();
    m_bReadersLoaded = bLoaded;
    m_bReadersFailed = !bLoaded;
    Notify();
}

// Called with the lock held.
void CLookAhead::Deposit(int nRow, PreparedImage result) {
    // A stopped look-ahead keeps nothing, nor does a row already taken, nor
    // one after the row where the look-ahead gave up.
    if (StopRequested() || (m_bGaveUp && nRow >= m_nGaveUpRow)) {
        SetStage(nRow, Stage::Over);
    } else if (nRow >= m_nTaken) {
        // The bytes written: the rest of the room reserved for them was
        // never touched.
        const std::int64_t nHeld = std::int64_t(result.jpeg.size());
        m_nHeld += nHeld;
        SlotOf(nRow) = Slot{Stage::Ready, std::move(result), nHeld};
    }
    Notify();
}

// Memory ran short preparing the row: it and every later row are left to
// the worker, after the helpers have let everything go and ended. Called
// with the lock held.
void CLookAhead::GiveUp(int nRow, std::vector<PixelBuffer>& dropped) {
    if (!m_bGaveUp || nRow < m_nGaveUpRow)
        m_nGaveUpRow = nRow;
    m_bGaveUp = true;
    SetStage(nRow, Stage::Over);
    for (int n = std::max(m_nGaveUpRow, m_nTaken); n < m_nNextStart; ++n) {
        Slot& slot = SlotOf(n);
        if (slot.stage == Stage::Ready) {
            m_nHeld -= slot.nHeld;
            slot = Slot{Stage::Over, PreparedImage(), 0};
        } else if (slot.stage != Stage::Preparing) {
            slot.stage = Stage::Over;
        }
    }
    Evict(nullptr, std::numeric_limits<std::int64_t>::max(), dropped);
    dropped.push_back(std::move(m_aloneBuffer));
    Notify();
}

void CLookAhead::HelperMain() {
    std::unique_lock lock(m_mutex);
    int nInHand = -1;       // the row this helper has taken up
    std::int64_t nRoom = 0; // its room, while it is being prepared
    std::int64_t nNew = 0;
    std::vector<PixelBuffer> dropped;
    try {
        CAxImage engine;
        Help(engine, lock, nInHand, nRoom, nNew);
    } catch (...) {
        // Nothing is expected here but an engine that could not be made (no
        // memory): the look-ahead gives up.
        if (!lock.owns_lock())
            lock.lock();
        m_nHeld -= nRoom;
        m_nUnallocated -= nNew;
        if (nInHand >= 0)
            GiveUp(nInHand, dropped);
    }
    --m_nHelpersLive;
    Notify();
    lock.unlock();
}

void CLookAhead::Help(CAxImage& engine, std::unique_lock<std::mutex>& lock, int& nInHand,
                      std::int64_t& nRoom, std::int64_t& nNew) {
    const int nRows = int(m_paths.size());
    std::vector<PixelBuffer> dropped;
    for (;;) {
        while (!Ended() && m_nNextStart < nRows && !MayStartAnother())
            Wait(lock);
        if (Ended() || m_nNextStart >= nRows)
            break;
        const int nRow = m_nNextStart++;
        nInHand = nRow;
        SlotOf(nRow) = Slot{Stage::Started, PreparedImage(), 0};

        lock.unlock();
        const ImageNeed need = NeedOf(nRow);
        lock.lock();

        Room room;
        if (!GetRoom(nRow, need, room, lock)) {
            Deposit(nRow, PreparedImage());
            nInHand = -1;
            break;
        }
        if (room.bAlone) {
            nInHand = -1;
            continue;
        }
        nRoom = room.nBytes;
        nNew = room.nNew;
        bool bQt = need.reader == ImageNeed::Reader::Qt;
        PreparedImage result;
        PixelBuffer buffer;
        if (!bQt || ReadersLoaded(lock)) {
            SetStage(nRow, Stage::Preparing);
            const unsigned char* given = room.buffer.bytes.get();
            lock.unlock();
            engine.AdoptBuffer(std::move(room.buffer));
            engine.SetQtReaders(bQt);
            result = PrepareRow(engine, nRow);
            // The header promised a JPEG the engine decodes itself, yet it
            // needs Qt's reader after all: that reader's way, with room.
            if (!bQt && result.state == PreparedImage::State::NotPrepared && !result.bNoMemory &&
                engine.GetErrorText() == CAxImage::QtReadersOffText()) {
                lock.lock();
                bQt = ReadersLoaded(lock) && FitsUnderLimit(2 * need.nPixelBytes);
                lock.unlock();
                engine.SetQtReaders(bQt);
                if (bQt)
                    result = PrepareRow(engine, nRow);
                else
                    result.bNoMemory = true;
            }
            buffer = engine.GiveUpBuffer();
            lock.lock();
            if (buffer.bytes && buffer.bytes.get() != given)
                ++m_nBuffersMade;
        } else {
            result.bNoMemory = !Ended(); // the readers could not be loaded
        }
        m_nHeld -= nRoom;
        m_nUnallocated -= nNew;
        nRoom = nNew = 0;
        if (result.bNoMemory) {
            dropped.push_back(std::move(buffer));
            GiveUp(nRow, dropped);
        } else {
            // The result first: the buffer is kept only where room is left.
            Deposit(nRow, std::move(result));
            KeepBuffer(std::move(buffer), BudgetFor(need), dropped);
        }
        nInHand = -1;
        if (!dropped.empty()) {
            lock.unlock();
            dropped.clear();
            lock.lock();
        }
    }
}

PreparedImage CLookAhead::Take(int nRow, CAxImage* pWorker) {
    // The worker's image of the row before is no longer needed: its buffer
    // joins the pool.
    PixelBuffer fromWorker = pWorker != nullptr ? pWorker->GiveUpBuffer() : PixelBuffer();
    std::vector<PixelBuffer> dropped;
    std::unique_lock lock(m_mutex);
    KeepBuffer(std::move(fromWorker), m_limits.nBudgetBytes, dropped);
    if (m_nAloneRow >= 0 && m_nAloneRow < nRow) {
        // The worker is done with the row it converted alone.
        m_nNextRoom = std::max(m_nNextRoom, m_nAloneRow + 1);
        m_nAloneRow = -1;
        Notify();
    }
    // Only the next row in order has anything to take; for any other the
    // worker does the row itself.
    if (nRow != m_nTaken || nRow >= int(m_paths.size()))
        return PreparedImage();
    for (;;) {
        if (m_bReadersWanted)
            LoadReadersForHelpers(lock);
        const Stage stage = StageOf(nRow);
        const bool bStop = StopRequested();
        // No helper is left to start the row or to hold memory.
        const bool bNobody = m_nHelpersLive == 0;
        bool bDone = false;
        if (stage == Stage::Ready) {
            // After giving up, a row the worker converts is its own only
            // once every helper has ended.
            const bool bWorkers = SlotOf(nRow).result.state == PreparedImage::State::NotPrepared;
            bDone = !m_bGaveUp || !bWorkers || bNobody || bStop;
        } else if (bStop) {
            bDone = true; // handed back at once, even while it is being prepared
        } else if (m_bGaveUp) {
            bDone = bNobody;
        } else {
            bDone = stage == Stage::Over || (stage == Stage::Waiting && bNobody);
        }
        if (bDone) {
            PreparedImage result;
            if (stage == Stage::Ready) {
                Slot& slot = SlotOf(nRow);
                m_nHeld -= slot.nHeld;
                result = std::move(slot.result);
                slot = Slot{Stage::Over, PreparedImage(), 0};
                if (result.state != PreparedImage::State::NotPrepared)
                    ++m_nHandedOver;
            }
            if (nRow == m_nAloneRow && pWorker != nullptr)
                pWorker->AdoptBuffer(std::move(m_aloneBuffer));
            ++m_nTaken;
            if (m_nNextStart < m_nTaken) {
                // Never started: no helper may start it any more.
                m_nNextStart = m_nTaken;
                m_nNextRoom = std::max(m_nNextRoom, m_nTaken);
            }
            Notify();
            lock.unlock();
            return result;
        }
        m_changed.wait_for(lock, kStopPoll);
    }
}

CLookAhead::Snapshot CLookAhead::Look() const {
    std::lock_guard lock(m_mutex);
    Snapshot s;
    s.nHelpersWaiting = m_nHelpersWaiting;
    s.nHelpersEnded = m_nHelpers - m_nHelpersLive;
    for (int nRow = m_nTaken; nRow < m_nNextStart; ++nRow) {
        if (StageOf(nRow) == Stage::Preparing)
            s.preparing.push_back(nRow);
        else if (StageOf(nRow) == Stage::Ready)
            s.ready.push_back(nRow);
    }
    s.nBytesHeld = m_nHeld;
    for (const PixelBuffer& b : m_pool)
        s.pool.push_back(b.capacity);
    s.nHandedOver = m_nHandedOver;
    s.nBuffersMade = m_nBuffersMade;
    s.bGaveUp = m_bGaveUp;
    return s;
}
