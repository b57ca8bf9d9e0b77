#pragma once

#include <QString>

#include <memory>

// The image engine of a conversion run: loads an image file of any supported
// type, turns it, and saves it as a baseline JPEG. It keeps, between calls,
// the current image, the JPEG quality in force and the text of the last
// failure. It needs no window and is used from the conversion worker.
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
    // A quarter turn clockwise.
    bool Rotate();
    int GetImageWidth();
    int GetImageHeight();
    // 8 exactly when SaveImage writes a grey (single-component) JPEG.
    int GetBitsPerPixel();
    QString GetErrorText();
    void SetJpegQuality(int nQuality);

private:
    struct Impl;
    std::unique_ptr<Impl> m_d;
};
