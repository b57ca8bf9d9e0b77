// The placement operations of a conversion run: they size and position the
// image in hand on its page and either measure or write the content stream
// line that places it.

#include "convert/ConversionRun.h"
#include "pdf/PageGeometry.h"
#include "pdf/PdfText.h"

namespace {

// Finishes a placement once the drawn size and the page box are known: the
// length pass leaves the content length in the run, the write pass writes the
// placement line without a line end.
void FinishPlacement(CConversionRun& run, BufferedFile* pFile, bool bLengthPass, int nWidth,
                     int nHeight, int nPageWidth, int nPageHeight) {
    int nX = nWidth;
    int nY = nHeight;
    run.ComputeImagePosition(&nX, &nY, nPageWidth, nPageHeight);
    if (bLengthPass)
        run.m_strContentLength = ContentLengthText(nWidth, nHeight, nX, nY);
    else
        WritePdfText(pFile, PlacementLine(nWidth, nHeight, nX, nY));
}

} // namespace

void CConversionRun::ComputeImagePosition(int* pWidth, int* pHeight, int nPageWidth,
                                          int nPageHeight) const {
    const ImageCorner corner =
        ImagePosition(*pWidth, *pHeight, nPageWidth, nPageHeight, m_nVertPos, m_nHorzPos);
    *pWidth = corner.nX;
    *pHeight = corner.nY;
}

void CConversionRun::PlaceBestFit(BufferedFile* pFile, bool bLengthPass) {
    int nWidth = ImageWidth();
    int nHeight = ImageHeight();
    int nPageWidth = WholePoints(InchesToPoints(m_strPageWidth));
    int nPageHeight = WholePoints(InchesToPoints(m_strPageHeight));
    BestFitSize(&nWidth, &nHeight, &nPageWidth, &nPageHeight, m_nFitChoice);
    FinishPlacement(*this, pFile, bLengthPass, nWidth, nHeight, nPageWidth, nPageHeight);
}

void CConversionRun::PlaceStretched(BufferedFile* pFile, bool bLengthPass) {
    int nWidth = ImageWidth();
    int nHeight = ImageHeight();
    const int nPageWidth = WholePoints(InchesToPoints(m_strPageWidth));
    const int nPageHeight = WholePoints(InchesToPoints(m_strPageHeight));
    StretchSize(&nWidth, &nHeight, m_nStretchPercent);
    FinishPlacement(*this, pFile, bLengthPass, nWidth, nHeight, nPageWidth, nPageHeight);
}

void CConversionRun::PlaceUserSize(BufferedFile* pFile, bool bLengthPass) {
    const int nImageWidth = ImageWidth();
    const int nImageHeight = ImageHeight();
    const int nPageWidth = WholePoints(InchesToPoints(m_strPageWidth));
    const int nPageHeight = WholePoints(InchesToPoints(m_strPageHeight));
    const int nWidth =
        UserSizeSide(nImageWidth, nPageWidth, m_nWidthChoice, m_bWidthFromList, m_nCustomWidth);
    const int nHeight = UserSizeSide(nImageHeight, nPageHeight, m_nHeightChoice, m_bHeightFromList,
                                     m_nCustomHeight);
    FinishPlacement(*this, pFile, bLengthPass, nWidth, nHeight, nPageWidth, nPageHeight);
}
