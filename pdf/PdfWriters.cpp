// The PDF writers of a conversion run: one PDF per image, and one PDF that
// holds every image of the run, each with the user's settings or the
// built-in defaults. They take each image through the run's engine into a
// temporary JPEG file in the run folder and copy its bytes unchanged into an
// image object under /DCTDecode; when the run prepares its images ahead, the
// JPEG bytes of the row in hand are already made, and only written into the
// temporary file at the row's turn. Every file of the run folder is created
// and opened as pdf/RunFiles.h describes.

#include "convert/ConversionRun.h"
#include "convert/Interaction.h"
#include "convert/ResultList.h"
#include "pdf/FileTexts.h"
#include "pdf/PageGeometry.h"
#include "pdf/PdfWriter.h"
#include "pdf/RunFiles.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

namespace {

using PlaceFn = void (CConversionRun::*)(BufferedFile*, bool);

using namespace FileTexts;

const QString kJpegFormat = QStringLiteral("jpeg");
const QString kPdfSuffix = QStringLiteral(".pdf");
const QString kSingleFile = QStringLiteral("Zephyra.pdf");
const QString kDefaultPageWidth = QStringLiteral("595.44");
const QString kDefaultPageHeight = QStringLiteral("841.68");
const QString kDefaultMediaBox = QStringLiteral("/MediaBox [0 0 595.44 841.68 ]");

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
    *pStrWidth = QString::number(run.ImageWidth());
    *pStrHeight = QString::number(run.ImageHeight());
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

// The image of the row in hand, from its load to its saved JPEG bytes: taken
// from the run's look-ahead when it was prepared there, otherwise loaded,
// turned and given its quality by the run's engine, as the row's steps say.
// While it lives, the run's image in hand is the prepared one. The run's
// engine hands the look-ahead the pixel buffer of the row before.
class RowImage {
public:
    RowImage(CConversionRun& run, int nRow) : m_run(run) {
        if (run.m_pLookAhead != nullptr)
            m_prepared = run.m_pLookAhead->Take(nRow, &run.m_axImage);
    }
    ~RowImage() {
        if (m_run.m_pPreparedInHand == &m_prepared)
            m_run.m_pPreparedInHand = nullptr;
    }
    RowImage(const RowImage&) = delete;
    RowImage& operator=(const RowImage&) = delete;

    // Loads the image and applies the steps; false when it could not be
    // loaded, LoadError() says why.
    bool Load(const QString& strImagePath, bool bDefault) {
        CAxImage& image = m_run.m_axImage;
        const ImageSteps steps = m_run.ImageStepsFor(bDefault);
        // The look-ahead prepares by the run's settings; a writer asked for
        // others does the row itself.
        if (steps != m_run.ImageStepsFor(m_run.m_bUseDefault))
            m_prepared = PreparedImage();
        switch (m_prepared.state) {
        case PreparedImage::State::Ready:
            // The run's engine keeps the quality the row set, as it does when
            // it saves the image itself.
            if (steps.nQuality)
                image.SetJpegQuality(*steps.nQuality);
            m_run.m_pPreparedInHand = &m_prepared;
            return true;
        case PreparedImage::State::NotLoaded:
            m_strLoadError = m_prepared.strLoadError;
            return false;
        case PreparedImage::State::NotPrepared:
            break;
        }
        if (!image.LoadImage(strImagePath, image.GetFormatCode(kJpegFormat))) {
            m_strLoadError = image.GetErrorText();
            return false;
        }
        ApplyImageSteps(image, steps);
        return true;
    }
    const QString& LoadError() const { return m_strLoadError; }

    int GetBitsPerPixel() {
        return Prepared() ? m_prepared.nBitsPerPixel : m_run.m_axImage.GetBitsPerPixel();
    }

    // Writes the JPEG bytes into a new file: the prepared ones, or the
    // engine's save of its current image.
    FileFiller Save() {
        if (Prepared()) {
            return [this](int fd) {
                const bool bWritten =
                    WriteWhole(fd, m_prepared.jpeg.data(), m_prepared.jpeg.size());
                m_prepared.jpeg = std::vector<unsigned char>(); // no longer needed
                return bWritten;
            };
        }
        return [&image = m_run.m_axImage](int fd) {
            const JpegSink sink = [fd](const unsigned char* data, std::size_t size) {
                return WriteWhole(fd, data, size);
            };
            return image.SaveImageTo(sink, image.GetFormatCode(kJpegFormat)) != 0;
        };
    }
    // Why Save() failed.
    QString SaveError() { return Prepared() ? kJpegNotWritten : m_run.m_axImage.GetErrorText(); }

private:
    bool Prepared() const { return m_run.m_pPreparedInHand == &m_prepared; }

    CConversionRun& m_run;
    PreparedImage m_prepared;
    QString m_strLoadError;
};

// The reason a row gives when writing its objects or finishing its file failed.
const QString& ReasonFor(const std::exception& e) {
    return dynamic_cast<const FileGoneException*>(&e) != nullptr ? kPdfGone : kLowDiskSpace;
}

// Creates the row's PDF file: base.pdf, else the first free of base(1).pdf,
// base(2).pdf, ... (anything at all that has a name counts as taken). A
// changed name goes into the row's PDF column, also when it cannot be created.
bool CreatePerImagePdf(CConversionRun& run, const QString& strBaseName, int nRow, PdfWriter* pPdf) {
    QString strName;
    const FileOpen out = CreateFirstFree(run.m_strSaveFolder, run.m_saveFolderId, strBaseName,
                                         kPdfSuffix, 0666, &strName);
    // Held by the writer first, so that the descriptor is closed whatever
    // the row's update below does.
    const bool bCreated = out.IsOpen() && pPdf->Attach(out.fd, run.m_strSaveFolder + strName);
    if (strName != strBaseName + kPdfSuffix)
        run.m_pListResult->SetItemText(nRow, kColPdf, strName);
    return bCreated;
}

int WritePdfForImage(CConversionRun& run, bool bDefault, const QString& strImagePath,
                     const QString& strBaseName, int nRow) {
    CAxImage& image = run.m_axImage;
    IResultList& list = *run.m_pListResult;

    image.Refresh();
    EnsureTrailingSeparator(&run.m_strSaveFolder);

    RowImage row(run, nRow);
    if (!row.Load(strImagePath, bDefault)) {
        list.SetItemText(nRow, kColError, row.LoadError());
        return 0;
    }
    const bool bGray = row.GetBitsPerPixel() == 8;

    TemporaryJpeg temp;
    switch (CreateTemporaryJpeg(run.m_strSaveFolder, run.m_saveFolderId, strBaseName, row.Save(),
                                &temp)) {
    case TemporaryOutcome::NotCreated:
        list.SetItemText(nRow, kColError, kTemporaryNotCreated);
        return 0;
    case TemporaryOutcome::NotFilled:
        list.SetItemText(nRow, kColError, row.SaveError());
        return 0;
    case TemporaryOutcome::Written:
        break;
    }
    const std::int64_t nJpegLength = temp.nLength;

    PdfWriter pdf;
    bool bCreated = false;
    try {
        bCreated = CreatePerImagePdf(run, strBaseName, nRow, &pdf);
    } catch (...) {
        // The temporary JPEG is ours to remove on every way out.
        DeleteTemporaryJpeg(&temp);
        throw;
    }
    if (!bCreated) {
        DeleteTemporaryJpeg(&temp);
        Interaction().ShowMessage(kUnableToCreatePdf, MsgKind::Plain);
        return 0;
    }

    BufferedFile tempFile;
    try {
        pdf.WriteHeader();
        pdf.WriteCatalog(1, 3, !bDefault);
        if (bDefault)
            pdf.WriteInfo(2, QString(), QString(), QString(), run.m_tFixedPdfDate);
        else
            pdf.WriteInfo(2, run.m_strAuthor, run.m_strSubject, run.m_strTitle,
                          run.m_tFixedPdfDate);
        pdf.WritePageTree(3, QStringList{QStringLiteral("4")});

        const int nImageWidth = run.ImageWidth();
        const int nImageHeight = run.ImageHeight();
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
        if (!OpenTemporaryJpeg(temp, &tempFile)) {
            DeleteTemporaryJpeg(&temp);
            pdf.Abort();
            list.SetItemText(nRow, kColError, kUnableToOpenFile);
            return 0;
        }
        {
            std::int64_t nCopied = 0;
            const std::unique_ptr<char[]> data = ReadWhole(tempFile, &nCopied);
            // The /Length already written must describe the bytes that follow.
            if (nCopied != nJpegLength)
                throw FileException("the temporary JPEG changed while it was copied", EIO);
            pdf.WriteBytes(data.get(), static_cast<std::size_t>(nCopied));
        }
        tempFile.Abort();
        pdf.EndImageStream();
        DeleteTemporaryJpeg(&temp);

        pdf.WriteXrefAndTrailer(7);
        pdf.Close();
        return 1;
    } catch (const std::exception& e) {
        tempFile.Abort();
        DeleteTemporaryJpeg(&temp);
        pdf.Abort();
        list.SetItemText(nRow, kColResult, kResultFailed);
        list.SetItemText(nRow, kColError, ReasonFor(e));
        return 0;
    }
}

// Rows of a combined file that cannot be finished: no row may claim success.
void FailCombinedFile(CConversionRun& run, PdfWriter& pdf, const QString& strReason) {
    pdf.Abort();
    IResultList& list = *run.m_pListResult;
    const int nRows = list.GetItemCount();
    for (int nRow = 0; nRow < nRows; ++nRow) {
        if (list.GetItemText(nRow, kColResult) == kResultComplete) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, strReason);
        }
    }
    run.m_bAnyConverted = false;
}

// A combined file whose name is held by a pipe, a device or a socket: every
// row fails with the reason, and nothing is written.
void RefuseCombinedFile(IResultList& list) {
    const int nRows = list.GetItemCount();
    for (int nRow = 0; nRow < nRows; ++nRow) {
        list.SetItemText(nRow, kColResult, kResultFailed);
        list.SetItemText(nRow, kColError, kPdfNameNotRegular);
    }
}

int WriteCombined(CConversionRun& run, bool bDefault) {
    CAxImage& image = run.m_axImage;
    IResultList& list = *run.m_pListResult;

    EnsureTrailingSeparator(&run.m_strSaveFolder);
    PdfWriter pdf;
    const QString strPdfPath = run.m_strSaveFolder + kSingleFile;
    run.m_singleFile = MadeFile();
    const FileOpen out = CreateReplacing(strPdfPath, run.m_saveFolderId);
    if (out.notRegular) {
        RefuseCombinedFile(list);
        return 0;
    }
    if (out.IsOpen())
        IdentifyMadeFile(out.fd, strPdfPath, &run.m_singleFile);
    if (!out.IsOpen() || !pdf.Attach(out.fd, strPdfPath)) {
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
        FailCombinedFile(run, pdf, kLowDiskSpace);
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
        RowImage row(run, nRow);
        if (!row.Load(strImagePath, bDefault)) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, row.LoadError());
            continue;
        }
        image.Refresh();

        QString strTempName = list.GetItemText(nRow, kColPdf);
        strTempName.remove(kPdfSuffix);
        const bool bGray = row.GetBitsPerPixel() == 8;
        TemporaryJpeg temp;
        const TemporaryOutcome saved = CreateTemporaryJpeg(run.m_strSaveFolder, run.m_saveFolderId,
                                                           strTempName, row.Save(), &temp);
        if (saved != TemporaryOutcome::Written) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError,
                             saved == TemporaryOutcome::NotFilled ? row.SaveError()
                                                                  : kTemporaryNotCreated);
            continue;
        }

        BufferedFile tempFile;
        if (!OpenTemporaryJpeg(temp, &tempFile)) {
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kUnableToOpenFile);
            DeleteTemporaryJpeg(&temp);
            continue;
        }

        // The JPEG is read whole before its page begins, so that a failed
        // read or allocation leaves nothing of the row in the file.
        std::unique_ptr<char[]> data;
        std::int64_t nJpegLength = 0;
        try {
            data = ReadWhole(tempFile, &nJpegLength);
            tempFile.Abort();
        } catch (const std::exception&) {
            tempFile.Abort();
            DeleteTemporaryJpeg(&temp);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            break;
        }

        const int nPage = nLastObject + 1;
        const qsizetype nPagesBefore = pdf.m_pageNumbers.size();
        try {
            pdf.m_pageNumbers.append(QString::number(nPage));
            const int nImageWidth = run.ImageWidth();
            const int nImageHeight = run.ImageHeight();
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
            DeleteTemporaryJpeg(&temp);

            list.SetItemText(nRow, kColResult, kResultComplete);
            nLastObject = nPage + 2;
            run.m_bAnyConverted = true;
        } catch (const FileException&) {
            // Bytes that did not reach the file are lost, earlier objects'
            // among them: the file cannot be finished soundly.
            DeleteTemporaryJpeg(&temp);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            bFileBroken = true;
            break;
        } catch (const std::exception&) {
            // Nothing was lost: the row's page is left out of the page tree
            // and its objects out of the table, and the file is finished.
            DeleteTemporaryJpeg(&temp);
            list.SetItemText(nRow, kColResult, kResultFailed);
            list.SetItemText(nRow, kColError, kLowDiskSpace);
            pdf.m_pageNumbers.resize(nPagesBefore);
            pdf.ForgetObjectsAbove(nLastObject);
            break;
        }
    }

    QString strReason = kLowDiskSpace;
    if (!bFileBroken) {
        try {
            pdf.WritePageTree(4, pdf.m_pageNumbers);
            pdf.WriteXrefAndTrailer(nLastObject);
            pdf.Close();
            return 1;
        } catch (const std::exception& e) {
            strReason = ReasonFor(e);
        }
    }
    FailCombinedFile(run, pdf, strReason);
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
