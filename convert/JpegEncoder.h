#pragma once

#include "convert/ImagePixels.h"

#include <cstddef>
#include <functional>

// Takes the encoded bytes piece by piece; false when a piece could not be
// taken (the encoder then hands over nothing more). It must not throw.
using JpegSink = std::function<bool(const unsigned char* data, std::size_t size)>;

// Packed 8-bit pixels to encode, and how to turn them on the way.
struct JpegSource {
    const unsigned char* data = nullptr;
    int width = 0; // as stored
    int height = 0;
    std::ptrdiff_t pitch = 0;
    PixelLayout layout = PixelLayout::Rgb;
    int orientation = 1; // an EXIF orientation value; 1 keeps the pixels as stored
};

enum class JpegResult { Written, EncoderFailed, SinkFailed };

// Encodes the source, turned as its orientation asks, as a baseline JPEG with
// 8-bit samples: one grey component for the Grey layout, YCbCr otherwise,
// with the colour at full resolution from quality 90 up and halved in both
// directions below. Turned pixels are made a strip of rows at a time, just
// before the encoder takes them, so no turned copy of the whole image is
// ever held.
JpegResult EncodeJpeg(const JpegSource& source, int quality, const JpegSink& sink);
