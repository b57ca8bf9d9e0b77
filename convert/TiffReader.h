#pragma once

#include <cstdint>

class QIODevice;
struct tiff;

// The first page of a TIFF file read through libtiff, for the kinds Qt's
// reader refuses or shows wrongly: CMYK with 16-bit samples or with alpha,
// floating-point samples, grey of 2, 4, 12 or any other depth, grey with
// alpha, samples in planes, CIE Lab, log-coded luminance and colour, YCbCr
// outside JPEG and the other colour spaces libtiff turns into RGB, in every
// layout (strips or tiles) and compression libtiff decodes. The kinds Qt's
// reader shows correctly are left to it, so that their images stay as they
// were.
//
// The file is read through the caller's device, never mapped into memory, so
// a file that shrinks while it is read gives short reads (which the device
// notes), not invented pixels. Every error libtiff reports while the pixels
// are read makes the read fail; nothing goes to the standard error stream.
// All state lives in the reader, so readers on different threads do not
// meet. No allocation throws.
class TiffReader {
public:
    enum class Result { Read, Damaged, NoMemory };

    // Opens the first page from the random-access device, open for reading,
    // and reads its header. The device's position is left anywhere.
    explicit TiffReader(QIODevice& device);
    ~TiffReader();
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    // False when the file is left to Qt's reader: libtiff cannot open it
    // (Qt's reader, which reads through libtiff too, then gives the reason)
    // or it is of a kind Qt's reader shows correctly.
    bool Takes() const { return m_takes; }
    // Out of memory while opening (nothing else is known then).
    bool OutOfMemory() const { return m_outOfMemory; }

    int Width() const { return int(m_width); }
    int Height() const { return int(m_height); }
    // The pixels come as one grey byte each; otherwise as R, G, B bytes.
    bool Grey() const { return m_grey; }
    // 8 for grey; for colour the file's bits per pixel where that is 1, 4
    // or 32, and 24 otherwise.
    int BitsPerPixel() const;
    // The orientation tag, 1 to 8 (the values an EXIF orientation takes).
    int Orientation() const { return m_orientation; }

    // Decodes the page, as stored (not turned), into packed rows of Width()
    // bytes (grey) or 3 * Width() bytes (colour), transparency composed over
    // white. Only for a file the reader takes, once.
    Result Read(unsigned char* pixels);

    // The file as libtiff's input procedures see it, and what libtiff
    // reported to the handlers; public for those functions only.
    struct Source {
        QIODevice* device = nullptr;
        std::uint64_t pos = 0;
    };
    struct Log {
        bool failed = false;
        bool outOfMemory = false;
    };

private:
    Result ReadSamples(unsigned char* pixels);
    Result ReadRgba(unsigned char* pixels);
    Result Failure() const;

    Source m_source;
    Log m_log;
    tiff* m_tif = nullptr;
    bool m_takes = false;
    bool m_outOfMemory = false;
    bool m_rgba = false; // decoded through libtiff's RGBA interface
    bool m_grey = false;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    int m_orientation = 1;
    int m_bitsPerSample = 0;
    int m_samplesPerPixel = 0;
    int m_planar = 1;
    int m_photometric = 0;
    int m_sampleFormat = 1;
    int m_alpha = -1; // the sample that holds alpha, or -1
    bool m_premultiplied = false;
};
