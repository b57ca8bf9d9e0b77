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

// Lists the run's images in its result list and converts them, as one
// conversion run does between its start and its end:
//  - one row per image of m_pFileNames/m_pFolders: column 0 the full path,
//    column 1 the base name with ".pdf" (or "Zephyra.pdf" for a single
//    file), column 2 "Pending";
//  - one PDF per image: for each row, while no stop is requested, the
//    per-image writer of the run's settings; the row ends "Complete" or
//    "Unable to Convert";
//  - one PDF for all: one call of the combined writer, which walks the rows.
// Expects the run's settings, save folder and result list to be in place and
// the flags to be reset. Neither reports the end of the run nor removes
// anything.
void RunConversionRows(CConversionRun& run, const IconLookup& iconOf = {});
