#pragma once

#include <QString>

// Page sizes, drawn image sizes and positions, in PDF points (1/72 inch) with
// the origin at the page's lower-left corner. An image's pixel counts are used
// as points. These functions know nothing of files or of a conversion run.

// Maps one of the page-size list's inch texts ("8.27") to its point text
// ("595.44"); any other text comes back unchanged.
QString InchesToPoints(QString strInches);

// Shrinks *pWidth and *pHeight to fit the box, keeping their ratio; never
// enlarges. The height is tested first; each step divides in double precision
// and truncates toward zero.
void FitWithin(int* pWidth, int* pHeight, int nBoxWidth, int nBoxHeight);

// The whole points of a point text as the page geometry reads it: leading
// blanks skipped, an optional sign, then decimal digits up to the first
// character that is not one; no digits give 0. "841.68" gives 841. A value
// beyond the int range saturates at INT_MAX or INT_MIN.
int WholePoints(const QString& strPoints);

// The image's lower-left corner on a page of nPageWidth x nPageHeight for a
// drawn size and the position settings (vertical: 0 top, 1 center, 2 bottom;
// horizontal: 0 left, 1 center, 2 right). Halving truncates toward zero; the
// corner is negative when the image is larger than the page.
struct ImageCorner {
    int nX = 0;
    int nY = 0;
};
ImageCorner ImagePosition(int nWidth, int nHeight, int nPageWidth, int nPageHeight, int nVertPos,
                          int nHorzPos);

// Drawn size under Best Fit. On entry *pPageWidth and *pPageHeight hold the
// page as set; on return they hold the box the position is computed in:
// turned for a wider-than-tall image under choice 0 and always under
// choice 2 (Landscape), the image's own size under choice 3 (Auto).
void BestFitSize(int* pWidth, int* pHeight, int* pPageWidth, int* pPageHeight, int nFitChoice);

// Drawn size under Stretch: each side times nPercent / 100, truncated toward
// zero, as 32-bit integers. Results beyond the int range saturate.
void StretchSize(int* pWidth, int* pHeight, int nPercent);

// Drawn size of one axis under User Defined: choice 0 keeps the image's side,
// 1 takes the page's side, any other choice takes the custom size unless the
// axis is marked as coming from the list (then the image's side stays).
int UserSizeSide(int nImageSide, int nPageSide, int nChoice, bool bFromList, int nCustomSide);

// The content stream line that places the image:
// "<w> 0 0 <h> <x> <y> cm", without a line end.
QString PlacementLine(int nWidth, int nHeight, int nX, int nY);

// The /Length text of a page's content stream whose placement line carries
// these numbers: their decimal lengths plus the 30 other bytes of the stream.
QString ContentLengthText(int nWidth, int nHeight, int nX, int nY);
