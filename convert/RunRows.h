#pragma once

#include <QString>

#include <functional>

class CConversionRun;

// The part of a file name before its first dot; empty when the name has no dot
// or starts with one. "holiday.beach.jpg" gives "holiday".
QString ImageBaseName(const QString& strFileName);

// Gives the small-icon index of a file name by its type; an empty lookup
// leaves every icon unset.
using IconLookup = std::function<int(const QString&)>;

// The two messages that end a run, blanks included.
inline const QString kRunCompleted = QStringLiteral(" Process completed                     ");
inline const QString kRunWithoutResult =
    QStringLiteral("Either Process aborted or No Images could be converted       ");

// What a run changes on its window besides the result list: the conversion
// page is one. Each call returns once the window has carried it out.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;

    // The start of a run: the whole page is drawn anew.
    virtual void Repaint() = 0;
    // The end of a run: the wizard's Back button shows again.
    virtual void ShowBackButton() = 0;
    // The end of a run: the wizard's Next button reads "&Finish".
    virtual void SetFinishText() = 0;
    // The end of a run that converted something: the link to the run folder
    // gets its address, then the link and its label show.
    virtual void ShowFolderLink(const QString& strFolder) = 0;
};

// Lists the run's images in its result list and converts them, as one
// conversion run does between its start and its end:
//  - one row per image of m_pFileNames/m_pFolders: column 0 the full path,
//    column 1 the base name with ".pdf" (or "Zephyra.pdf" for a single
//    file), column 2 "Pending";
//  - one PDF per image: for each row, while no stop is requested, the
//    per-image writer of the run's settings; the row ends "Complete" or
//    "Unable to Convert";
//  - one PDF for all: one call of the combined writer, which walks the rows;
//  - unless the run converts one image at a time (m_bPrepareAhead), the
//    images of later rows are prepared on the other cores while a row is
//    written (CLookAhead); each row still begins, takes its temporary JPEG
//    and ends at its turn, and the rows and files are the same either way.
// An error that escapes a writer fails the row in hand (one PDF per image)
// or every row that claimed a page of the single file, with the error's
// text, and the run goes on. Expects the run's settings, save folder and
// result list to be in place and the flags to be reset. Neither reports the
// end of the run nor removes anything.
void RunConversionRows(CConversionRun& run, const IconLookup& iconOf = {});

// The end of a run, in this order: the busy flag cleared, Back shown, Next
// reading "&Finish"; then, when an image was converted, kRunCompleted and the
// link to the run folder; otherwise kRunWithoutResult and the clean-up:
// DeleteSingleFileWithoutResult, and the run folder is removed when it is
// then empty (the save folder loses its trailing separator). The messages go
// through the interaction in force.
void EndConversionRun(CConversionRun& run, IRunWindow& window);

// The clean-up of a run without result in the one-PDF-for-all mode: its
// "Zephyra.pdf", which holds no image (or cannot be finished), is deleted;
// only the file the run made, and only while it lies in the run folder.
void DeleteSingleFileWithoutResult(CConversionRun& run);

// The whole of one run's worker: the start, RunConversionRows, the end. Never
// lets an exception out. Returns 1, the worker's exit code.
unsigned RunConversionWorker(CConversionRun& run, IRunWindow& window, const IconLookup& iconOf);
