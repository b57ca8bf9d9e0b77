/*
 * Runs command-line tools as child processes for the tests and reads back what they report. Run
 * starts a program, waits for it and collects its exit code and both output streams; each tool
 * helper here goes through it. RunConvert splits the converter's output into tab-separated rows,
 * while the pdfinfo, pdfimages and pdftoppm wrappers parse those tools' text or load the rendered
 * PPM. StandsAt then compares such a rendering with an expected coloured rectangle on a white
 * page. The two image writers make test inputs with Qt's own encoders, the format following the
 * path's suffix.
 */
#include "readers/PdfReaders.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

namespace {

// exitCode stays -1 when the program never starts or does not end with a normal exit, so neither
// case can be taken for a status the program returned.
struct Output {
    int exitCode = -1;
    QString out;
    QString err;
};

Output Run(const QString& program, const QStringList& args,
           const std::function<void()>& childSetup = {}) {
    QProcess p;
    // The modifier runs in the child between fork and exec; it is only installed when a setup is
    // given.
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.start(program, args);
    Output o;
    // Starting may take up to 30 seconds; on failure err holds a note naming the program and out
    // stays empty.
    if (!p.waitForStarted(30000)) {
        o.err = program + QStringLiteral(" did not start");
        return o;
    }
    // Finishing may take up to five minutes; the result of the wait is not checked, and whatever
    // output has arrived is read below.
    p.waitForFinished(300000);
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return o;
}

} // namespace

ToolRun RunConvert(const QStringList& args, const std::function<void()>& childSetup) {
    const Output o = Run(QStringLiteral(ZEPHYRA_CONVERT_TOOL), args, childSetup);
    ToolRun r;
    r.exitCode = o.exitCode;
    r.out = o.out;
    r.err = o.err;
    // Empty lines are dropped; within a line, empty columns are kept, so a row whose error column
    // is empty still has that cell.
    for (const QString& line : o.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r.rows << line.split(QLatin1Char('\t'));
    return r;
}

QStringList Row(const QString& path, const QString& pdf, const QString& result,
                const QString& error) {
    // The columns come in the order path, pdf, result, error, matching the rows RunConvert splits
    // out.
    return {path, pdf, result, error};
}

void WriteSolidImage(const QString& path, int w, int h, QColor colour, bool bGray) {
    // RGB32 for colour and Grayscale8 for grey; in the grey case fill turns the colour into a grey
    // level.
    QImage img(w, h, bGray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    img.fill(colour);
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on
    // unless it checks for a fatal failure.
    ASSERT_TRUE(img.save(path)) << path.toStdString();
}

void WriteNoiseImage(const QString& path, int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator gen(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (gen.generate() & 0xffffffu);
    }
    ASSERT_TRUE(img.save(path)) << path.toStdString();
}

::testing::AssertionResult QpdfCheckPasses(const QString& pdf) {
    const Output o = Run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    // Only exit code 0 passes; otherwise qpdf's stdout and stderr are appended to the failure
    // message.
    if (o.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "qpdf --check " << pdf.toStdString() << " exited " << o.exitCode << "\n"
           << o.out.toStdString() << o.err.toStdString();
}

int PageCount(const QString& pdf) {
    const Output o = Run(QStringLiteral("pdfinfo"), {pdf});
    if (o.exitCode != 0)
        return -1;
    for (const QString& line : o.out.split(QLatin1Char('\n'))) {
        // "Pages:" is 6 characters, so mid(6) leaves the number: "Pages:   3" gives 3. Text that
        // does not parse gives 0.
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QList<double> MediaBox(const QString& pdf, int page) {
    const QString n = QString::number(page);
    // Passing the same page to -f and -l limits the box report to that one page.
    const Output o = Run(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), QStringLiteral("-f"),
                                                     n, QStringLiteral("-l"), n, pdf});
    if (o.exitCode != 0)
        return {};
    for (const QString& line : o.out.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("MediaBox:"));
        if (at < 0)
            continue;
        QList<double> box;
        // "MediaBox:" is 9 characters; the rest is split on spaces, so "MediaBox:   0.00   0.00
        // 595.00  842.00" gives {0, 0, 595, 842}. Only the first matching line is used.
        for (const QString& v : line.mid(at + 9).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            box << v.toDouble();
        return box;
    }
    return {};
}

QList<ListedImage> ListImages(const QString& pdf) {
    const Output o = Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QList<ListedImage> images;
    if (o.exitCode != 0)
        return images;
    const QStringList lines = o.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two heading lines, then one line per image:
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with fewer than 9 fields are skipped; fields 0, 3, 4, 5 and 8 are page, width,
        // height, colour and encoding.
        if (f.size() < 9)
            continue;
        images.append({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[5], f[8]});
    }
    return images;
}

QImage RenderPage(const QString& pdf, int page, int dpi) {
    // The temporary folder is removed when the function returns, but the image is loaded into
    // memory before that.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString n = QString::number(page);
    const Output o = Run(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n,
                          QStringLiteral("-l"), n, QStringLiteral("-singlefile"), pdf, prefix});
    if (o.exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".ppm"));
}

::testing::AssertionResult StandsAt(const QImage& rendered, int dpi, double pageHeight,
                                    const QRectF& rect, QColor colour, double margin) {
    if (rendered.isNull())
        return ::testing::AssertionFailure() << "no rendering";
    // At 72 dpi one pixel spans one point; at 144 dpi, half a point.
    const double ptPerPx = 72.0 / dpi;
    // inner shrinks the rectangle by margin on each side and outer grows it; pixels whose centres
    // fall between the two are skipped.
    const QRectF inner = rect.adjusted(margin, margin, -margin, -margin);
    const QRectF outer = rect.adjusted(-margin, -margin, margin, margin);
    const QColor white(Qt::white);
    int inside = 0;
    auto close = [](QColor a, QColor b) {
        // Each of red, green and blue must lie within 40 of the expected value; alpha is not
        // compared.
        return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 &&
               std::abs(a.blue() - b.blue()) <= 40;
    };
    for (int py = 0; py < rendered.height(); ++py) {
        for (int px = 0; px < rendered.width(); ++px) {
            // Pixel centres are turned into points and y is flipped, since image rows run
            // downwards from the top while the page's origin is at the bottom left: at 72 dpi with
            // pageHeight 842, row 0 maps to y = 841.5.
            const QPointF pt((px + 0.5) * ptPerPx, pageHeight - (py + 0.5) * ptPerPx);
            const QColor got = rendered.pixelColor(px, py);
            QColor want;
            if (inner.contains(pt)) {
                want = colour;
                ++inside;
            } else if (!outer.contains(pt)) {
                want = white;
            } else {
                continue;
            }
            // The first pixel that misses its colour ends the check, reporting its pixel and point
            // coordinates.
            if (!close(got, want))
                return ::testing::AssertionFailure()
                       << "pixel " << px << "," << py << " (" << pt.x() << "," << pt.y()
                       << " pt) is " << got.name().toStdString() << ", expected "
                       << want.name().toStdString();
        }
    }
    // If the inner rectangle is valid and overlaps the rendered area but no pixel centre fell
    // inside it, the check fails rather than pass with only white judged. A rectangle lying wholly
    // outside the rendering still passes.
    if (inside == 0 && inner.isValid() &&
        inner.intersects(QRectF(0, 0, rendered.width() * ptPerPx, rendered.height() * ptPerPx)))
        return ::testing::AssertionFailure() << "no pixel inside the image was judged";
    return ::testing::AssertionSuccess();
}
