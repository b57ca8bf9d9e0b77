#include "convert/RunRows.h"

#include "convert/ConversionRun.h"
#include "convert/ResultList.h"

#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

const QString kSingleFile = QStringLiteral("Zephyra.pdf");
const QString kPdfSuffix = QStringLiteral(".pdf");

int IconOf(const IconLookup& iconOf, const QString& strName) {
    return iconOf ? iconOf(strName) : IResultList::kNoIcon;
}

int FillRows(CConversionRun& run, IResultList& list, const IconLookup& iconOf) {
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
        } catch (const std::exception&) {
            // The writer guards its own file work; anything that still escapes
            // fails this image and the run goes on.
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
    } catch (const std::exception&) {
        // Nothing is known of the file once the writer gave up this way: no
        // row may claim it holds its image.
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const QString strResult = list.GetItemText(i, kColResult);
            if (strResult == kResultComplete || strResult == kResultConverting) {
                list.SetItemText(i, kColResult, kResultFailed);
                list.SetItemText(i, kColError, QStringLiteral("Low Disk Space"));
            }
        }
        run.m_bAnyConverted.store(false);
    }
}

} // namespace

QString ImageBaseName(const QString& strFileName) {
    const qsizetype dot = strFileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : strFileName.left(dot);
}

void RunConversionRows(CConversionRun& run, const IconLookup& iconOf) {
    if (run.m_pListResult == nullptr)
        return;
    IResultList& list = *run.m_pListResult;
    const int count = FillRows(run, list, iconOf);
    if (run.m_bIndividualPdf)
        ConvertEachRow(run, list, count);
    else
        ConvertIntoOneFile(run, list);
}
