#include "convert/AxImage.h"

// Placeholder until the image engine lands: every load fails.
struct CAxImage::Impl {
    QString error = QStringLiteral("No image engine");
};

CAxImage::CAxImage() : m_d(std::make_unique<Impl>()) {}
CAxImage::~CAxImage() = default;
void CAxImage::Refresh() {}
int CAxImage::GetFormatCode(const QString&) { return 0; }
int CAxImage::LoadImage(const QString&, int) { return 0; }
int CAxImage::SaveImage(const QString&, int) { return 0; }
bool CAxImage::Rotate() { return false; }
int CAxImage::GetImageWidth() { return 0; }
int CAxImage::GetImageHeight() { return 0; }
int CAxImage::GetBitsPerPixel() { return 0; }
QString CAxImage::GetErrorText() { return m_d->error; }
void CAxImage::SetJpegQuality(int) {}
