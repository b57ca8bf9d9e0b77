#pragma once

#include "convert/AxImage.h"
#include "convert/LookAhead.h"
#include "pdf/RunFiles.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <ctime>
#include <memory>
#include <optional>

class BufferedFile;
class CSettingsHolder;
class IResultList;

// Everything one conversion run works from: the image list, the run folder,
// the run's own copy of the settings, the flags shared between the interface
// thread and the worker, the content length of the page being written, the
// result list and the image engine. The conversion page holds one and fills
// it when a run begins; the placement operations and the PDF writers are
// operations of the run. Nothing here knows about widgets.
class CConversionRun {
public:
    CConversionRun() = default;
    CConversionRun(const CConversionRun&) = delete;
    CConversionRun& operator=(const CConversionRun&) = delete;
    virtual ~CConversionRun() = default;

    void SetBusy(bool bBusy) { m_bBusy.store(bBusy); }
    bool IsBusy() const { return m_bBusy.load(); }

    // Takes the image list and the settings from the holder, in the order and
    // by the cases the conversion page uses when a run begins.
    void CopySettings(CSettingsHolder& sheet);

    // Placement of the current image on its page, one operation per layout
    // mode. The length pass (bLengthPass true) sets m_strContentLength and
    // writes nothing; the write pass writes the placement line.
    void ComputeImagePosition(int* pWidth, int* pHeight, int nPageWidth, int nPageHeight) const;
    void PlaceBestFit(BufferedFile* pFile, bool bLengthPass);
    void PlaceStretched(BufferedFile* pFile, bool bLengthPass);
    void PlaceUserSize(BufferedFile* pFile, bool bLengthPass);
    // The size of the image in hand, as turned: the one prepared ahead for
    // the row being written, otherwise the engine's current image.
    int ImageWidth();
    int ImageHeight();

    // What a row does to its image between the load and the save, with the
    // default settings or by the run's copy of the user's.
    ImageSteps ImageStepsFor(bool bDefaultSettings) const;

    // One PDF per image; 1 when the file was written completely, else 0 with
    // the reason in the row.
    int WritePdfPerImage(QString strImagePath, QString strBaseName, int nRow);
    int WritePdfPerImageDefault(QString strImagePath, QString strBaseName, int nRow);
    // One PDF for every row of the result list.
    int WriteCombinedPdf();
    int WriteCombinedPdfDefault();

    // The run state, in declaration order.
    QStringList* m_pFileNames = nullptr; // not owned
    QStringList* m_pFolders = nullptr;   // not owned
    QString m_strSaveFolder;
    std::atomic<bool> m_bBusy{false};
    bool m_bUseDefault = false;
    int m_nLayoutMode = 0;
    bool m_bWidthFromList = false;
    bool m_bHeightFromList = false;
    std::atomic<bool> m_bStopRequested{false};
    std::unique_ptr<QThread> m_hWorkerThread;
    int m_nStretchPercent = 0;
    int m_nWidthChoice = 0;
    int m_nHeightChoice = 0;
    int m_nCustomWidth = 0;
    int m_nCustomHeight = 0;
    int m_nVertPos = 0;
    int m_nHorzPos = 0;
    int m_nFitChoice = 0;
    QString m_strPageWidth;
    QString m_strPageHeight;
    QString m_strTitle;
    QString m_strAuthor;
    QString m_strSubject;
    QString m_strQuality;
    bool m_bIndividualPdf = false;
    std::atomic<bool> m_bAnyConverted{false};
    QString m_strContentLength;

    // How the run holds its run folder (pdf/RunFiles.h): by the identity
    // taken when the conversion page made it, or when the folder was named
    // as the run folder; unset, the run makes no file.
    RunFolderId m_saveFolderId;
    // The one file for all images, as the combined writer made it: the file
    // that a run without result deletes.
    MadeFile m_singleFile;

    // The run's result list (not owned) and image engine.
    IResultList* m_pListResult = nullptr;
    CAxImage m_axImage;
    // Whether the images of later rows are prepared on the other cores while
    // the worker writes the row in hand (the program always does); false
    // converts each image only at its row's turn.
    bool m_bPrepareAhead = true;
    // While the rows are converted: the look-ahead that prepares their
    // images, and the image it prepared for the row being written.
    CLookAhead* m_pLookAhead = nullptr;
    const PreparedImage* m_pPreparedInHand = nullptr;
    // The look-ahead's helpers and bounds; the machine's own when unset.
    std::optional<CLookAhead::Limits> m_lookAheadLimits;

    // When set, the PDF writers date their documents with this instant
    // instead of the new file's creation time (for reproducible files).
    std::optional<std::time_t> m_tFixedPdfDate;
    // When set, a run's folder is stamped with this instant instead of the
    // time the run begins.
    std::optional<std::time_t> m_tFixedRunTime;
};
