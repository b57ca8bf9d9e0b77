/*
 * Encodes packed 8-bit pixels as a JPEG with libjpeg and passes the output to a sink in 64 KiB
 * pieces. EncodeJpeg checks the source, limits the orientation to 1 to 8 and allocates the output
 * chunk. For a turned image it also allocates a strip buffer. Run then sets up error recovery
 * through setjmp and longjmp, a destination manager that forwards each full chunk, and the
 * compression parameters. It feeds rows to the library in strips of up to kStripRows. Unturned
 * rows are pointers straight into the source, while turned rows are made into the strip just
 * before they are written.
 */
#include "convert/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>

namespace {

// Rows turned per strip: a multiple of the encoder's 16-row blocks that keeps
// the strip of a photo within the processor's second-level cache.
constexpr int kStripRows = 64;
// The encoder's output goes to the sink in pieces of this size.
constexpr std::size_t kOutChunk = std::size_t(1) << 16;

// mgr must stay the first member, because OnError casts the library's error pointer back to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Takes the place of the library's exit on error by jumping back to Run's setjmp, which then
// destroys the compressor and reports EncoderFailed.
[[noreturn]] void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Drops the library's warning and error text.
void Silent(j_common_ptr) {}

// mgr must stay first, because DestOf casts cinfo->dest back to this struct.
struct Destination {
    jpeg_destination_mgr mgr;
    unsigned char* buffer;
    const JpegSink* sink;
    bool failed;
};

Destination* DestOf(j_compress_ptr cinfo) {
    return reinterpret_cast<Destination*>(cinfo->dest);
}

// Hands size bytes to the sink unless an earlier piece failed or size is 0, and rewinds the buffer
// either way. After a failure the encoder keeps running, its bytes are dropped, and failed makes
// Run report SinkFailed.
void HandOver(Destination* d, std::size_t size) {
    if (!d->failed && size > 0 && !(*d->sink)(d->buffer, size))
        d->failed = true;
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = kOutChunk;
}

void InitDestination(j_compress_ptr cinfo) {
    Destination* d = DestOf(cinfo);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = kOutChunk;
}

// Called when the whole chunk is full; TRUE tells the library the buffer can be written again.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    HandOver(DestOf(cinfo), kOutChunk);
    return TRUE;
}

// Only the used part goes: with 1000 bytes still free, 65536 - 1000 = 64536 bytes are handed over.
void TermDestination(j_compress_ptr cinfo) {
    Destination* d = DestOf(cinfo);
    HandOver(d, kOutChunk - d->mgr.free_in_buffer);
}

J_COLOR_SPACE ColourSpace(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey:
        return JCS_GRAYSCALE;
    case PixelLayout::Rgb:
        return JCS_EXT_RGB;
    case PixelLayout::Bgr:
        return JCS_EXT_BGR;
    case PixelLayout::Bgrx:
        return JCS_EXT_BGRX;
    case PixelLayout::Rgbx:
        return JCS_EXT_RGBX;
    }
    // Kept for values outside the listed layouts.
    return JCS_EXT_RGB;
}

// The encoding itself. A library error jumps back here, so this function
// holds nothing that needs a destructor; the caller owns the buffers.
JpegResult Run(const JpegSource& in, int orientation, int quality, unsigned char* out,
               unsigned char* strip, const JpegSink& sink) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    err.mgr.output_message = Silent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return JpegResult::EncoderFailed;
    }
    jpeg_create_compress(&cinfo);

    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyOutputBuffer;
    dest.mgr.term_destination = TermDestination;
    dest.buffer = out;
    dest.sink = &sink;
    cinfo.dest = &dest.mgr;

    const bool grey = in.layout == PixelLayout::Grey;
    const bool asStored = orientation == 1;
    int width, height;
    OrientedSize(orientation, in.width, in.height, &width, &height);
    // Unturned rows are fed as they are. Quarter turns of colour pixels are
    // made in 4-byte pixels, which move through vector registers whole;
    // other turns only copy rows, packed in Grey or Rgb.
    const bool padded = orientation >= 5;
    const PixelLayout fed = asStored ? in.layout
                            : padded ? PaddedLayout(in.layout)
                                     : (grey ? PixelLayout::Grey : PixelLayout::Rgb);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.in_color_space = ColourSpace(fed);
    cinfo.input_components = BytesPerPixel(fed);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The accurate transform only where its precision shows.
    cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(&cinfo, grey ? JCS_GRAYSCALE : JCS_YCbCr);
    // Luma at 2x2 against chroma at 1x1 halves the colour both ways below quality 90; grey always
    // stays at 1x1.
    const int lumaFactor = grey || quality >= 90 ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = lumaFactor;
    cinfo.comp_info[0].v_samp_factor = lumaFactor;
    for (int c = 1; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);

    // Strip rows are packed, so a 1000-pixel padded row takes 4000 bytes.
    const std::size_t stripPitch = std::size_t(width) * std::size_t(BytesPerPixel(fed));
    JSAMPROW rows[kStripRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = int(cinfo.next_scanline);
        // The last strip may be short: 1000 rows give 15 strips of 64 and then one of 40.
        const int count = std::min(kStripRows, height - first);
        if (asStored) {
            for (int i = 0; i < count; ++i)
                rows[i] = const_cast<JSAMPROW>(in.data + std::ptrdiff_t(first + i) * in.pitch);
        } else {
            (padded ? OrientRowsPadded : OrientRows)(in.data, in.width, in.height, in.pitch,
                                                     in.layout, orientation, first, count, strip);
            for (int i = 0; i < count; ++i)
                rows[i] = strip + std::size_t(i) * stripPitch;
        }
        // Each call writes the whole strip, which advances next_scanline by count.
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The stream is finished even after a sink failure; only the flag decides the result.
    return dest.failed ? JpegResult::SinkFailed : JpegResult::Written;
}

} // namespace

JpegResult EncodeJpeg(const JpegSource& source, int quality, const JpegSink& sink) {
    if (!source.data || source.width <= 0 || source.height <= 0)
        return JpegResult::EncoderFailed;
    // Values outside 1 to 8 are encoded as stored.
    const int orientation =
        source.orientation >= 1 && source.orientation <= 8 ? source.orientation : 1;
    int width, height;
    OrientedSize(orientation, source.width, source.height, &width, &height);
    const std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[kOutChunk]);
    std::unique_ptr<unsigned char[]> strip;
    if (orientation != 1) {
        // Strip bytes per pixel match what Run feeds: 1 for grey, 4 for the padded quarter turns
        // (5 to 8), and 3 otherwise.
        const int outBytes = source.layout == PixelLayout::Grey ? 1 : orientation >= 5 ? 4 : 3;
        strip.reset(new (
            std::nothrow) unsigned char[std::size_t(kStripRows) * std::size_t(width) * outBytes]);
    }
    // Allocation failures come back as null pointers from nothrow new and are reported here
    // instead of thrown.
    if (!out || (orientation != 1 && !strip))
        return JpegResult::EncoderFailed;
    // Quality is clamped to 1 to 100 before it reaches the library.
    return Run(source, orientation, std::clamp(quality, 1, 100), out.get(), strip.get(), sink);
}
