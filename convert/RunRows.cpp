#include "convert/RunRows.h"

#include "convert/ConversionRun.h"
#include "convert/Interaction.h"
#include "convert/ResultList.h"
#include "pdf/RunFiles.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <malloc.h>
#include <memory>
#include <new>
#include <sys/resource.h>

namespace {

const QString kSingleFile = QStringLiteral("Zephyra.pdf");
const QString kPdfSuffix = QStringLiteral(".pdf");
const QString kNoMemory = QStringLiteral("There is not enough memory to convert the image");
const QString kUnknownError = QStringLiteral("Unknown error");

// The text of the error being handled, for a row's error column. Called
// only from inside a catch block.
QString CurrentErrorText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (const std::exception& e) {
        const QString strText = QString::fromLocal8Bit(e.what());
        return strText.isEmpty() ? kUnknownError : strText;
    } catch (...) {
        return kUnknownError;
    }
}

int IconOf(const IconLookup& iconOf, const QString& strName) {
    return iconOf ? iconOf(strName) : IResultList::kNoIcon;
}

// Fills the list; pPaths gets each row's image path.
int FillRows(CConversionRun& run, IResultList& list, const IconLookup& iconOf,
             QStringList* pPaths) {
    const QStringList* names = run.m_pFileNames;
    const QStringList* folders = run.m_pFolders;
    if (names == nullptr || folders == nullptr)
        return 0;
    const int count = static_cast<int>(std::min(names->size(), folders->size()));
    for (int i = 0; i < count; ++i) {
        const QString& strFolder = folders->at(i);
        // A root folder already ends with the separator.
        const QString strPath = strFolder.endsWith(QLatin1Char('/'))
                                    ? strFolder + names->at(i)
                                    : strFolder + QLatin1Char('/') + names->at(i);
        const int nRow = list.InsertItem(i, strPath, IconOf(iconOf, strPath));
        pPaths->append(strPath);
        const QString strPdf =
            run.m_bIndividualPdf ? ImageBaseName(names->at(i)) + kPdfSuffix : kSingleFile;
        list.SetItemText(nRow, kColPdf, strPdf);
        list.SetItemIcon(nRow, kColPdf, IconOf(iconOf, strPdf));
        list.SetItemText(nRow, kColResult, kResultPending);
    }
    return count;
}

void ConvertEachRow(CConversionRun& run, IResultList& list, int count) {
    for (int i = 0; i < count && !run.m_bStopRequested.load(); ++i) {
        list.SetItemText(i, kColResult, kResultConverting);
        const QString strPath = list.GetItemText(i, kColImage);
        QString strBase = list.GetItemText(i, kColPdf);
        strBase.remove(kPdfSuffix);
        int nResult = 0;
        try {
            nResult = run.m_bUseDefault ? run.WritePdfPerImageDefault(strPath, strBase, i)
                                        : run.WritePdfPerImage(strPath, strBase, i);
        } catch (...) {
            // The writer guards its own file work; anything that still escapes
            // fails this image, with its text, and the run goes on.
            list.SetItemText(i, kColError, CurrentErrorText());
            nResult = 0;
        }
        if (nResult != 0) {
            run.m_bAnyConverted.store(true);
            list.SetItemText(i, kColResult, kResultComplete);
        } else {
            list.SetItemText(i, kColResult, kResultFailed);
        }
    }
}

void ConvertIntoOneFile(CConversionRun& run, IResultList& list) {
    try {
        if (run.m_bUseDefault)
            run.WriteCombinedPdfDefault();
        else
            run.WriteCombinedPdf();
    } catch (...) {
        // Nothing is known of the file once the writer gave up this way: no
        // row may claim it holds its image.
        run.m_bAnyConverted.store(false);
        const QString strError = CurrentErrorText();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const QString strResult = list.GetItemText(i, kColResult);
            if (strResult == kResultComplete || strResult == kResultConverting) {
                list.SetItemText(i, kColResult, kResultFailed);
                list.SetItemText(i, kColError, strError);
            }
        }
    }
}

} // namespace

QString ImageBaseName(const QString& strFileName) {
    const qsizetype dot = strFileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : strFileName.left(dot);
}

namespace {

// Prepares the images of a run's rows ahead, from the moment the rows are
// listed until they are converted or the run stops; the writers take the
// row in hand's image from it. Without it (one image at a time, or no
// memory for it) the writers load each image themselves.
class RowsPreparedAhead {
public:
    RowsPreparedAhead(CConversionRun& run, const QStringList& paths) : m_run(run) {
        if (!run.m_bPrepareAhead || paths.isEmpty())
            return;
        // Each helper's engine starts from the quality the run's engine has
        // now, which is the one in force for a row that sets none.
        const PrepareSettings settings{run.ImageStepsFor(run.m_bUseDefault),
                                       run.m_axImage.GetJpegQuality()};
        const CLookAhead::Limits limits =
            run.m_lookAheadLimits.value_or(CLookAhead::Limits::ForThisMachine(int(paths.size())));
        // Under an address-space limit the helpers share the process's
        // memory arenas: each arena of its own would take 64 MiB of address
        // space for good, which the worker may need to convert an image as
        // one image at a time does.
        rlimit as{};
        if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
            ::mallopt(M_ARENA_MAX, 1);
        try {
            m_ahead = std::make_unique<CLookAhead>(
                paths,
                [settings](CAxImage& engine, const QString& strPath) {
                    return PrepareImage(engine, strPath, settings);
                },
                &ImageNeedOf, limits, &run.m_bStopRequested);
        } catch (const std::exception&) {
            return;
        }
        run.m_pLookAhead = m_ahead.get();
    }
    // Results not taken are dropped; the helpers finish the image in hand.
    ~RowsPreparedAhead() { m_run.m_pLookAhead = nullptr; }
    RowsPreparedAhead(const RowsPreparedAhead&) = delete;
    RowsPreparedAhead& operator=(const RowsPreparedAhead&) = delete;

private:
    CConversionRun& m_run;
    std::unique_ptr<CLookAhead> m_ahead;
};

} // namespace

void RunConversionRows(CConversionRun& run, const IconLookup& iconOf) {
    // Only a file this run makes is this run's to delete.
    run.m_singleFile = MadeFile();
    if (run.m_pListResult == nullptr)
        return;
    IResultList& list = *run.m_pListResult;
    QStringList paths;
    const int count = FillRows(run, list, iconOf, &paths);
    const RowsPreparedAhead ahead(run, paths);
    if (run.m_bIndividualPdf)
        ConvertEachRow(run, list, count);
    else
        ConvertIntoOneFile(run, list);
}

namespace {

// What a run without result leaves: in the one-PDF-for-all mode its
// "Zephyra.pdf", and the run folder itself when nothing else is in it.
void RemoveRunLeftovers(CConversionRun& run) {
    DeleteSingleFileWithoutResult(run);
    if (run.m_strSaveFolder.endsWith(QLatin1Char('/')))
        run.m_strSaveFolder.chop(1);
    RemoveEmptyRunFolder(run.m_strSaveFolder, run.m_saveFolderId);
}

} // namespace

void DeleteSingleFileWithoutResult(CConversionRun& run) {
    // Nothing is removed from a link or a folder not the run's at that name.
    if (!run.m_bIndividualPdf && IsRunFolder(run.m_strSaveFolder, run.m_saveFolderId))
        DeleteMadeFile(&run.m_singleFile);
}

void EndConversionRun(CConversionRun& run, IRunWindow& window) {
    run.SetBusy(false);
    window.ShowBackButton();
    window.SetFinishText();
    if (run.m_bAnyConverted.load()) {
        Interaction().ShowMessage(kRunCompleted, MsgKind::Information);
        window.ShowFolderLink(run.m_strSaveFolder);
    } else {
        Interaction().ShowMessage(kRunWithoutResult, MsgKind::Information);
        RemoveRunLeftovers(run);
    }
}

unsigned RunConversionWorker(CConversionRun& run, IRunWindow& window, const IconLookup& iconOf) {
    try {
        window.Repaint();
        RunConversionRows(run, iconOf);
    } catch (...) {
        // Rows keep what they show; the run still ends as every run does.
    }
    try {
        EndConversionRun(run, window);
    } catch (...) {
        run.SetBusy(false);
    }
    return 1;
}
