// The PDF writers of a conversion run: one PDF per image, and one PDF that
// holds every image of the run, each with the user's settings or the
// built-in defaults. They take each image through the run's engine into a
// temporary JPEG file in the run folder and copy its bytes unchanged into an
// image object under /DCTDecode.

#include "convert/ConversionRun.h"
#include "convert/Interaction.h"
#include "convert/ResultList.h"
#include "pdf/PageGeometry.h"
#include "pdf/PdfWriter.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PlaceFn = void (CConversionRun::*)(BufferedFile*, bool);

const QString kJpegFormat = QStringLiteral("jpeg");
const QString kLowDiskSpace = QStringLiteral("Low Disk Space");
const QString kUnableToOpenFile = QStringLiteral("Unable to Open File");
const QString kUnableToCreatePdf = QStringLiteral("Unable to create PDF");
const QString kDefaultPageWidth = QStringLiteral("595.44");
const QString kDefaultPageHeight = QStringLiteral("841.68");
const QString kDefaultMediaBox = QStringLiteral("/MediaBox [0 0 595.44 841.68 ]");

// Any entry at the path, a dangling link included, counts as taken.
bool PathExists(const QString& strPath) {
    struct stat st {};
    const QByteArray native = strPath.toLocal8Bit();
    return ::lstat(native.constData(), &st) == 0;
}

void DeleteFile(const QString& strPath) {
    const QByteArray native = strPath.toLocal8Bit();
    ::unlink(native.constData());
}

void EnsureTrailingSeparator(QString* pFolder) {
    if (!pFolder->endsWith(u'/'))
        *pFolder += u'/';
}

// The placement operation of the run's layout mode.
PlaceFn PlacementFor(int nLayoutMode) {
    switch (nLayoutMode) {
    case 1:
        return &CConversionRun::PlaceBestFit;
    case 2:
        return &CConversionRun::PlaceStretched;
    default:
        return &CConversionRun::PlaceUserSize;
    }
}

// With the user's settings: Best Fit with the "Best Fit" choice stands a
// wider-than-tall image upright before it is saved.
void TurnIfAsked(CConversionRun& run) {
    CAxImage& image = run.m_axImage;
    if (run.m_nLayoutMode == 1 && run.m_nFitChoice == 0 &&
        image.GetImageWidth() > image.GetImageHeight())
        image.Rotate();
}

// The quality words, compared exactly; any other text leaves the engine's
// quality as it is.
void ApplyQualityWord(CConversionRun& run) {
    if (run.m_strQuality == QLatin1String("Low"))
        run.m_axImage.SetJpegQuality(10);
    else if (run.m_strQuality == QLatin1String("Medium"))
        run.m_axImage.SetJpegQuality(45);
    else if (run.m_strQuality == QLatin1String("Best"))
        run.m_axImage.SetJpegQuality(100);
}

// The page's media box with the user's settings; the page size texts are
// already in points.
QString CustomMediaBox(const CConversionRun& run, const QString& strWidthPoints,
                       const QString& strHeightPoints, int nImageWidth, int nImageHeight) {
    QString x = strWidthPoints;
    QString y = strHeightPoints;
    if (run.m_nLayoutMode == 1 && run.m_nFitChoice == 2) {
        x = strHeightPoints;
        y = strWidthPoints;
    } else if (run.m_nLayoutMode == 1 && run.m_nFitChoice == 3) {
        x = QString::number(nImageWidth);
        y = QString::number(nImageHeight);
    }
    return QStringLiteral("/MediaBox [0 0 ") + x + u' ' + y + QStringLiteral(" ]");
}

// The default settings draw every image at its pixel size in the top-left
// corner of an A4 page.
void UseDefaultPlacement(CConversionRun& run) {
    run.m_strPageWidth = kDefaultPageWidth;
    run.m_strPageHeight = kDefaultPageHeight;
    run.m_nVertPos = 0;
    run.m_nHorzPos = 0;
}

// The content stream of one page: length pass, dictionary, placement line.
// Leaves the image's width and height texts for its image object.
void WriteContentStream(PdfWriter& pdf, CConversionRun& run, int nObject, PlaceFn place,
                        QString* pStrWidth, QString* pStrHeight) {
    pdf.BeginContentStream(nObject);
    (run.*place)(pdf.File(), true);
    pdf.ContentStreamHead(run.m_strContentLength);
    *pStrWidth = QString::number(run.m_axImage.GetImageWidth());
    *pStrHeight = QString::number(run.m_axImage.GetImageHeight());
    (run.*place)(pdf.File(), false);
    pdf.ContentStreamTail();
}

// Reads an open file whole into a buffer of its length; a short read throws.
std::unique_ptr<char[]> ReadWhole(BufferedFile& file, std::int64_t* pLength) {
    const std::int64_t nLength = file.GetLength();
    if (nLength < 0 || static_cast<std::uint64_t>(nLength) > SIZE_MAX)
        throw std::bad_alloc();
    const auto size = static_cast<std::size_t>(nLength);
    auto buffer = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    if (file.Read(buffer.get(), size) != size)
        throw FileException("the file is shorter than its length", EIO);
    *pLength = nLength;
    return buffer;
}

// The first free PDF path for the base name: base.pdf, else base(1).pdf,
// base(2).pdf, ...; a changed name goes into the row's PDF column.
QString ChoosePdfPath(CConversionRun& run, const QString& strBaseName, int nRow) {
    const QString first = run.m_strSaveFolder + strBaseName + QStringLiteral(".pdf");
    if (!PathExists(first))
        return first;
    for (int n = 1;; ++n) {
        const QString name = strBaseName + QStringLiteral("(%1)").arg(n) + QStringLiteral(".pdf");
        const QString candidate = run.m_strSaveFolder + name;
        if (!PathExists(candidate)) {
            run.m_pListResult->SetItemText(nRow, kColPdf, name);
            return candidate;
        }
    }
}

int WritePdfForImage(CConversionRun& run, bool bDefault, const QString& strImagePath,
                     const QString& strBaseName, int nRow) {
    CAxImage& image = run.m_axImage;
    IResultList& list = *run.m_pListResult;

    image.Refresh();
    EnsureTrailingSeparator(&run.m_strSaveFolder);

    if (!image.LoadImage(strImagePath, image.GetFormatCode(kJpegFormat))) {
        list.SetItemText(nRow, kColError, image.GetErrorText());
        return 0;
    }
    if (bDefault) {
        image.SetJpegQuality(100);
    } else {
        TurnIfAsked(run);
        ApplyQualityWord(run);
    }
    const bool bGray = image.GetBitsPerPixel() == 8;

    const QString strTempPath = run.m_strSaveFolder + strBaseName + QStringLiteral(".jpeg");
    if (!image.SaveImage(strTempPath, image.GetFormatCode(kJpegFormat))) {
        const QString strError = image.GetErrorText();
        DeleteFile(strTempPath);
        list.SetItemText(nRow, kColError, strError);
        return 0;
    }

    std::int64_t nJpegLength = 0;
    {
        BufferedFile temp;
        if (!temp.Open(strTempPath, BufferedFile::Mode::ReadOnly)) {
            DeleteFile(strTempPath);
            list.SetItemText(nRow, kColError, kUnableToOpenFile);
            return 0;
        }
        nJpegLength = temp.GetLength();
    }

    const QString strPdfPath = ChoosePdfPath(run, strBaseName, nRow);
    PdfWriter pdf;
    if (!pdf.Create(strPdfPath)) {
        DeleteFile(strTempPath);
        Interaction().ShowMessage(kUnableToCreatePdf, MsgKind::Plain);
        return 0;
    }

    BufferedFile temp;
    try {
        pdf.WriteHeader();
        pdf.WriteCatalog(1, 3, !bDefault);
        if (bDefault)
            pdf.WriteInfo(2, QString(), QString(), QString(), run.m_tFixedPdfDate);
        else
            pdf.WriteInfo(2, run.m_strAuthor, run.m_strSubject, run.m_strTitle,
                          run.m_tFixedPdfDate);
        pdf.WritePageTree(3, QStringList{QStringLiteral("4")});

        const int nImageWidth = image.GetImageWidth();
        const int nImageHeight = image.GetImageHeight();
        if (bDefault)
            pdf.WritePage(4, 3, kDefaultMediaBox, 6, 7, QStringLiteral("5 0 R "));
        else
            pdf.WritePage(4, 3,
                          CustomMediaBox(run, InchesToPoints(run.m_strPageWidth),
                                         InchesToPoints(run.m_strPageHeight), nImageWidth,
                                         nImageHeight),
                          6, 7, QStringLiteral(" 5 0 R "));

        PlaceFn place = PlacementFor(run.m_nLayoutMode);
        if (bDefault) {
            UseDefaultPlacement(run);
            place = &CConversionRun::PlaceUserSize;
        }
        QString strWidth, strHeight;
        WriteContentStream(pdf, run, 5, place, &strWidth, &strHeight);
        pdf.WriteFont(6);

        pdf.BeginImage(7, QString::number(nJpegLength), bGray, strWidth, strHeight);
        if (!temp.Open(strTempPath, BufferedFile::Mode::ReadOnly)) {
            DeleteFile(strTempPath);
            pdf.Abort();
            list.SetItemText(nRow, kColError, kUnableToOpenFile);
            return 0;
        }
        {
            std::int64_t nCopied = 0;
            const std::unique_ptr<char[]> data = ReadWhole(temp, &nCopied);
            // The /Length already written must describe the bytes that follow.
            if (nCopied != nJpegLength)
                throw FileException("the temporary JPEG changed while it was copied", EIO);
            pdf.WriteBytes(data.get(), static_cast<std::size_t>(nCopied));
        }
        temp.Abort();
        pdf.EndImageStream();
        DeleteFile(strTempPath);

        pdf.WriteXrefAndTrailer(7);
        pdf.Close();
        return 1;
    } catch (const std::exception&) {
        temp.Abort();
        DeleteFile(strTempPath);
        pdf.Abort();
        list.SetItemText(nRow, kColResult, kResultFailed);
        list.SetItemText(nRow, kColError, kLowDiskSpace);
        return 0;
    }
}

// Rows of a combined file that cannot be finished: no row may claim success.
void FailCombinedFile(CConversionRun& run, PdfWriter& pdf) {
    pdf.Abort();
    IResultList& list = *run.m_pListResult;
    const int nRows = list.GetItemCount();
    for (int nRow = 0; nRow < nRows; ++nRow) {
        if (list.GetItemText(nRow, kColResult) == kResultComplete) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
        }
    }
    run.m_bAnyConverted = false;
}

int WriteCombined(CConversionRun& run, bool bDefault) {
    CAxImage& image = run.m_axImage;
    IResultList& list = *run.m_pListResult;

    EnsureTrailingSeparator(&run.m_strSaveFolder);
    PdfWriter pdf;
    if (!pdf.Create(run.m_strSaveFolder + QStringLiteral("Zephyra.pdf"))) {
        Interaction().ShowMessage(kUnableToCreatePdf, MsgKind::Plain);
        return 0;
    }

    try {
        pdf.WriteHeader();
        pdf.WriteCatalog(1, 4, true);
        if (bDefault)
            pdf.WriteInfo(2, QString(), QString(), QString(), run.m_tFixedPdfDate);
        else
            pdf.WriteInfo(2, run.m_strAuthor, run.m_strSubject, run.m_strTitle,
                          run.m_tFixedPdfDate);
        pdf.WriteFont(3);
    } catch (const std::exception&) {
        FailCombinedFile(run, pdf);
        return 0;
    }

    QString strWidthPoints, strHeightPoints;
    if (!bDefault) {
        strWidthPoints = InchesToPoints(run.m_strPageWidth);
        strHeightPoints = InchesToPoints(run.m_strPageHeight);
    }

    int nLastObject = 4;
    bool bFileBroken = false;
    for (int nRow = 0; nRow < list.GetItemCount() && !run.m_bStopRequested.load(); ++nRow) {
        list.SetItemText(nRow, kColResult, kResultConverting);
        const QString strImagePath = list.GetItemText(nRow, kColImage);

        image.Refresh();
        if (!image.LoadImage(strImagePath, image.GetFormatCode(kJpegFormat))) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, image.GetErrorText());
            continue;
        }
        if (bDefault) {
            image.Refresh();
            image.SetJpegQuality(100);
        } else {
            TurnIfAsked(run);
            ApplyQualityWord(run);
            image.Refresh();
        }

        QString strTempName = list.GetItemText(nRow, kColPdf);
        strTempName.remove(QStringLiteral(".pdf"));
        const QString strTempPath = run.m_strSaveFolder + strTempName + QStringLiteral(".jpeg");
        const bool bGray = image.GetBitsPerPixel() == 8;
        if (!image.SaveImage(strTempPath, image.GetFormatCode(kJpegFormat))) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, image.GetErrorText());
            DeleteFile(strTempPath);
            continue;
        }

        BufferedFile temp;
        if (!temp.Open(strTempPath, BufferedFile::Mode::ReadOnly)) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kUnableToOpenFile);
            DeleteFile(strTempPath);
            continue;
        }

        // The JPEG is read whole before its page begins, so that a failed
        // read or allocation leaves nothing of the row in the file.
        std::unique_ptr<char[]> data;
        std::int64_t nJpegLength = 0;
        try {
            data = ReadWhole(temp, &nJpegLength);
            temp.Abort();
        } catch (const std::exception&) {
            temp.Abort();
            DeleteFile(strTempPath);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            break;
        }

        const int nPage = nLastObject + 1;
        const qsizetype nPagesBefore = pdf.m_pageNumbers.size();
        try {
            pdf.m_pageNumbers.append(QString::number(nPage));
            const int nImageWidth = image.GetImageWidth();
            const int nImageHeight = image.GetImageHeight();
            const QString strMediaBox = bDefault
                                            ? kDefaultMediaBox
                                            : CustomMediaBox(run, strWidthPoints, strHeightPoints,
                                                             nImageWidth, nImageHeight);
            pdf.WritePage(nPage, 4, strMediaBox, 3, nPage + 2,
                          QString::number(nPage + 1) + QStringLiteral(" 0 R "));

            PlaceFn place = PlacementFor(run.m_nLayoutMode);
            if (bDefault) {
                UseDefaultPlacement(run);
                place = &CConversionRun::PlaceUserSize;
            }
            QString strWidth, strHeight;
            WriteContentStream(pdf, run, nPage + 1, place, &strWidth, &strHeight);

            pdf.BeginImage(nPage + 2, QString::number(nJpegLength), bGray, strWidth, strHeight);
            pdf.WriteBytes(data.get(), static_cast<std::size_t>(nJpegLength));
            data.reset();
            pdf.EndImageStream();
            DeleteFile(strTempPath);

            list.SetItemText(nRow, kColResult, kResultComplete);
            nLastObject = nPage + 2;
            run.m_bAnyConverted = true;
        } catch (const FileException&) {
            // Bytes that did not reach the file are lost, earlier objects'
            // among them: the file cannot be finished soundly.
            DeleteFile(strTempPath);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            bFileBroken = true;
            break;
        } catch (const std::exception&) {
            // Nothing was lost: the row's page is left out of the page tree
            // and its objects out of the table, and the file is finished.
            DeleteFile(strTempPath);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            pdf.m_pageNumbers.resize(nPagesBefore);
            pdf.ForgetObjectsAbove(nLastObject);
            break;
        }
    }

    if (!bFileBroken) {
        try {
            pdf.WritePageTree(4, pdf.m_pageNumbers);
            pdf.WriteXrefAndTrailer(nLastObject);
            pdf.Close();
            return 1;
        } catch (const std::exception&) {
        }
    }
    FailCombinedFile(run, pdf);
    return 0;
}

} // namespace

int CConversionRun::WritePdfPerImage(QString strImagePath, QString strBaseName, int nRow) {
    return WritePdfForImage(*this, false, strImagePath, strBaseName, nRow);
}

int CConversionRun::WritePdfPerImageDefault(QString strImagePath, QString strBaseName, int nRow) {
    return WritePdfForImage(*this, true, strImagePath, strBaseName, nRow);
}

int CConversionRun::WriteCombinedPdf() {
    return WriteCombined(*this, false);
}

int CConversionRun::WriteCombinedPdfDefault() {
    return WriteCombined(*this, true);
}
