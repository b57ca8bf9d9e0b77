#pragma once

#include "convert/JpegEncoder.h"

#include <QString>

#include <cstddef>
#include <memory>

// A pixel buffer an engine decodes JPEG images into, which can be handed from
// one engine to another.
struct PixelBuffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
};

// The image engine of a conversion run: loads an image file of any supported
// type, turns it, and saves it as a baseline JPEG. It keeps, between calls,
// the current image, the JPEG quality in force and the text of the last
// failure. It needs no window and is used from the conversion worker; one
// instance serves one thread at a time.
//
// - LoadImage reads BMP, JPEG, PNG, TIFF and ICO files; the file's content
//   decides how it is read, never its name or the format code. A photo's
//   EXIF orientation is applied, transparency is composed over white,
//   16-bit, floating-point, CMYK and Lab images become 8-bit grey or RGB,
//   an icon gives its largest picture and a TIFF its first page (read by
//   Qt's reader where that shows it correctly, through libtiff otherwise).
//   Images up to AxImageLimits::MaxPixels() (400 million pixels, e.g.
//   20000 x 20000) load where memory allows; larger ones (or ones with a
//   side beyond 65500 pixels), and empty, truncated, damaged or unknown
//   files, make it return 0 with the reason in GetErrorText, a reason true
//   of the file: a file whose size cannot be read or that holds no pixels
//   is damaged, not too large. A failed load leaves the current image as it
//   was.
// - A picture is never completed with pixels of a reader's own: a file that
//   loses bytes while it is read (another program truncates it), or a bitmap
//   whose reader wants more bytes than the file holds, fails as incomplete,
//   and so does a JPEG whose data runs out; a JPEG whose decoder stops on an
//   error, even after mere warnings, fails as damaged.
// - A load decodes one picture at most, and only one whose declared size is
//   within the bound: the largest picture of an icon is chosen by the sizes
//   its directory and its pictures' headers declare, and only that one is
//   decoded. A JPEG file holding fewer bytes of coded data than any encoder
//   spends on the blocks it claims (JpegCodedFloor) is refused as damaged
//   before it is decoded. So the work a file can cause is bounded, however
//   small the file.
// - Only regular files are read: a path that leads to a named pipe, a
//   device, a socket or a folder is refused at once, without waiting.
// - SaveImage writes a baseline JPEG with 8-bit samples: one component when
//   GetBitsPerPixel() is 8, three otherwise. Colour is kept at full
//   resolution from quality 90 up and halved in both directions below.
// - GetBitsPerPixel is 8 for grey images (grey of any depth, also with
//   alpha or floating point, a palette of greys); for colour it is the
//   file's depth where that is 1, 4 or 32 and 24 otherwise.
// - The JPEG quality runs from 1 to 100 (values outside are clamped) and
//   starts at 75.
// - ReleaseImage lets the current image go; with bKeepBuffer its pixel
//   buffer stays for the next JPEG to decode into (and is all the engine
//   keeps), without it the engine holds no pixel memory at all.
// - A JPEG decodes into the buffer kept from an earlier image whenever that
//   one is large enough, whatever its size; GiveUpBuffer and AdoptBuffer hand
//   such a buffer from one engine to another.
// - With SetQtReaders(false), an image that only Qt's image readers can
//   decode (every type but the JPEG files the engine decodes itself) is not
//   loaded: LoadImage returns 0 with QtReadersOffText() before any of Qt's
//   image readers is asked.
// - GetFormatCode gives one code for "jpeg" and "jpg" (any case) and another
//   for every other name; SaveImage refuses any code but the JPEG one.
class CAxImage {
public:
    CAxImage();
    ~CAxImage();
    CAxImage(const CAxImage&) = delete;
    CAxImage& operator=(const CAxImage&) = delete;

    void Refresh();
    int GetFormatCode(const QString& strFormat);
    // Nonzero when the file was read and is now the current image.
    int LoadImage(const QString& strPath, int nFormat);
    // Nonzero when the current image was written to the path as a JPEG file.
    int SaveImage(const QString& strPath, int nFormat);
    // As SaveImage, but the JPEG bytes go to the sink as they are made (into
    // a file the caller created, say, or into memory).
    int SaveImageTo(const JpegSink& sink, int nFormat);
    // A quarter turn clockwise. False when there is no image. The pixels
    // are turned as SaveImage encodes them, a strip at a time.
    bool Rotate();
    int GetImageWidth();
    int GetImageHeight();
    // 8 exactly when SaveImage writes a grey (single-component) JPEG.
    int GetBitsPerPixel();
    QString GetErrorText();
    void SetJpegQuality(int nQuality);
    // The quality the next save uses.
    int GetJpegQuality();
    void ReleaseImage(bool bKeepBuffer);
    // Lets the current image go and hands over the largest pixel buffer the
    // engine held (the others are let go); empty when it held none.
    PixelBuffer GiveUpBuffer();
    // The buffer the next JPEG decodes into when it is large enough; it
    // replaces the buffer the engine kept.
    void AdoptBuffer(PixelBuffer buffer);
    // Whether LoadImage may use Qt's image readers (it may by default).
    void SetQtReaders(bool bAllowed);

    // The text GetErrorText gives when an image could not be loaded or saved
    // for want of memory.
    static const QString& NoMemoryText();
    // The text GetErrorText gives when an image was not loaded because it
    // needs Qt's readers and SetQtReaders(false) is in force.
    static const QString& QtReadersOffText();

private:
    struct Impl;
    std::unique_ptr<Impl> m_d;
};
