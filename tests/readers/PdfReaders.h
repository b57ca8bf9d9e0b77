#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

// Runs zephyra-convert and the PDF readers (qpdf, poppler's tools) as child
// processes, and makes the images the tests convert.

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
    QList<QStringList> rows; // stdout split into lines and tab-separated columns
};

// Runs zephyra-convert with the arguments. The setup, when given, runs in the
// child between fork and exec (only async-signal-safe calls there).
ToolRun RunConvert(const QStringList& args, const std::function<void()>& childSetup = {});

// A row as the tool prints it.
QStringList Row(const QString& path, const QString& pdf, const QString& result,
                const QString& error = QString());

// Writes a w x h image of one colour (grey pixels when bGray) to the path;
// the format follows the suffix (png, jpg, ...).
void WriteSolidImage(const QString& path, int w, int h, QColor colour, bool bGray = false);
// Writes a w x h image of seeded noise, which compresses badly.
void WriteNoiseImage(const QString& path, int w, int h, unsigned seed);

// qpdf --check passes without errors or warnings.
::testing::AssertionResult QpdfCheckPasses(const QString& pdf);

// pdfinfo's page count; -1 when pdfinfo fails.
int PageCount(const QString& pdf);
// pdfinfo's media box of a page (1-based) as x0, y0, x1, y1; empty on failure.
QList<double> MediaBox(const QString& pdf, int page);

struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    QString color; // "gray", "rgb", ...
    QString enc;   // "jpeg", ...
};
// pdfimages -list.
QList<ListedImage> ListImages(const QString& pdf);

// pdftoppm's rendering of a page (1-based) at the resolution, in dots per inch.
QImage RenderPage(const QString& pdf, int page, int dpi);

// The page, rendered at dpi, shows the colour over the rectangle (in points,
// origin at the page's lower-left corner, page height pageHeight in points)
// and white elsewhere. Pixels within margin points of the rectangle's edges
// are not judged.
::testing::AssertionResult StandsAt(const QImage& rendered, int dpi, double pageHeight,
                                    const QRectF& rect, QColor colour, double margin = 4.0);
