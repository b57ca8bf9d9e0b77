/*
 * Sets up a conversion run that reports into an in-memory result list and writes into a fresh
 * output folder. It offers helpers that make repeatable test images, run the per-image writer one
 * row at a time, and inspect what the run wrote. A helper that fails reports through a gtest
 * expectation and still returns, so the test carries on.
 */
#include "support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cstdint>

WriterFixture::WriterFixture() {
    // m_list is declared before m_run, so the list exists before the run points at it and is
    // destroyed after the run.
    m_run.m_pListResult = &m_list;
    m_run.m_strSaveFolder = m_out.Path();
    m_run.m_saveFolderId = IdentifyChosenFolder(m_out.Path());
    m_run.m_tFixedPdfDate = kFixedDate;
    m_run.m_bUseDefault = false;
    m_run.m_nLayoutMode = 1;
    m_run.m_nFitChoice = 0;
    m_run.m_nStretchPercent = 100;
    m_run.m_bWidthFromList = true;
    m_run.m_bHeightFromList = true;
    m_run.m_nVertPos = 0;
    m_run.m_nHorzPos = 0;
    m_run.m_strPageWidth = QStringLiteral("8.27");
    m_run.m_strPageHeight = QStringLiteral("11.69");
    m_run.m_strQuality = QStringLiteral("Medium");
}

QString WriterFixture::MakeImage(const QString& name, int width, int height, Kind kind) {
    const QImage::Format format = kind == Kind::Grey    ? QImage::Format_Grayscale8
                                  : kind == Kind::Alpha ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32;
    QImage image(width, height, format);
    // The seed depends only on width and height, not on kind or name, so two images of the same
    // size get the same noise. For example, a 4 x 3 image starts from 12345 + 127 = 12472.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 27); // 0..31
            // For width 4, x = 3 gives 255 before noise, and a noise of 5 wraps it to 260 & 0xFF =
            // 4. The max(1, …) keeps a one-pixel-wide image from dividing by zero.
            const int r = (x * 255 / std::max(1, width - 1) + noise) & 0xFF;
            const int g = (y * 255 / std::max(1, height - 1) + noise) & 0xFF;
            const int b = ((x + y) * 4 + noise) & 0xFF;
            // Grey images store the mean of red and green straight into the 8-bit row. Alpha
            // images vary alpha across columns, for example x = 37 gives 259 & 0xFF = 3.
            if (kind == Kind::Grey)
                image.scanLine(y)[x] = static_cast<uchar>((r + g) / 2);
            else
                image.setPixel(x, y, qRgba(r, g, b, kind == Kind::Alpha ? (x * 7) & 0xFF : 255));
        }
    }
    const QString path = m_images.File(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

int WriterFixture::ConvertOne(const QString& imagePath, bool bDefault, QString base) {
    if (base.isNull()) {
        const QString fileName = imagePath.section(u'/', -1);
        // With no dot, indexOf returns -1 and left(-1) keeps the whole name, so "noext" stays
        // "noext", while "a.b.png" gives "a".
        base = fileName.left(fileName.indexOf(u'.'));
    }
    const int row = m_list.InsertItem(m_list.GetItemCount(), imagePath, IResultList::kNoIcon);
    m_list.SetItemText(row, 1, base + QStringLiteral(".pdf"));
    m_list.SetItemText(row, 2, QStringLiteral("Currently converting"));
    // Any nonzero result counts as Complete and is returned unchanged.
    const int result = bDefault ? m_run.WritePdfPerImageDefault(imagePath, base, row)
                                : m_run.WritePdfPerImage(imagePath, base, row);
    m_list.SetItemText(row, 2,
                       result ? QStringLiteral("Complete") : QStringLiteral("Unable to Convert"));
    return result;
}

void WriterFixture::AddCombinedRow(const QString& imagePath) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), imagePath, IResultList::kNoIcon);
    m_list.SetItemText(row, 1, QStringLiteral("Zephyra.pdf"));
    m_list.SetItemText(row, 2, QStringLiteral("Pending"));
}

QByteArray WriterFixture::ReferenceJpeg(const QString& imagePath, int quality) {
    CAxImage engine;
    engine.Refresh();
    EXPECT_NE(engine.LoadImage(imagePath, engine.GetFormatCode(QStringLiteral("jpeg"))), 0);
    engine.SetJpegQuality(quality);
    // A fixed name, removed after reading, so each call overwrites the last one and leaves nothing
    // behind.
    const QString out = m_images.File(QStringLiteral("reference.jpeg"));
    EXPECT_NE(engine.SaveImage(out, engine.GetFormatCode(QStringLiteral("jpeg"))), 0);
    const QByteArray bytes = ReadAll(out);
    QFile::remove(out);
    return bytes;
}

QString WriterFixture::EngineErrorFor(const QString& imagePath) {
    CAxImage engine;
    EXPECT_EQ(engine.LoadImage(imagePath, engine.GetFormatCode(QStringLiteral("jpeg"))), 0);
    return engine.GetErrorText();
}

QStringList WriterFixture::OutEntries() const {
    QStringList names =
        QDir(m_out.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorting by UTF-8 bytes gives code-point order, not QString's UTF-16 order. Hidden lets dot
    // files show up too.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

bool QPdfCheck(const QString& path) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // A start failure or a run longer than 60 seconds returns false without a gtest failure. Only
    // a finished run that crashed or exited nonzero adds a failure, together with qpdf's output.
    if (!qpdf.waitForFinished(60000))
        return false;
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) {
        ADD_FAILURE() << "qpdf --check " << path.toStdString() << ":\n"
                      << qpdf.readAllStandardOutput().toStdString()
                      << qpdf.readAllStandardError().toStdString();
        return false;
    }
    return true;
}
