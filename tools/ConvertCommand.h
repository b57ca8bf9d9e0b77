#pragma once

#include "convert/ConversionRun.h"
#include "wizard/ConversionSettings.h"

#include <QString>
#include <QStringList>

#include <ctime>
#include <optional>

class IResultList;

// The command line of zephyra-convert:
//
//   zephyra-convert --out DIR [--single] [--default]
//       [--layout best-fit|stretch|user] [--fit best-fit|portrait|landscape|auto]
//       [--stretch N] [--width image|page|N] [--height image|page|N]
//       [--vert top|center|bottom] [--horz left|center|right]
//       [--page-width TEXT] [--page-height TEXT] [--quality TEXT]
//       [--title T] [--author A] [--subject S] [--pdf-date SECONDS]
//       [--one-at-a-time] FILE...
//   zephyra-convert --help
//
// The options stand for the controls of the output settings page; without
// any, they hold the page's starting state. --pdf-date, for tests, dates the
// PDF files with that instant (seconds since 1970-01-01 UTC) instead of their
// creation time, so that two runs make the same bytes. --one-at-a-time, for
// tests and benchmarks, converts each image only when its row's turn comes,
// on the worker alone, instead of preparing later images ahead on the other
// cores; the program itself always prepares ahead.
struct ConvertCommand {
    QString strOutDir; // absolute, without a trailing separator (but "/" stays "/")
    QStringList files; // as given

    bool bUseDefault = false;
    bool bIndividualPdf = true;
    int nLayoutMode = 1;  // 1 Best Fit, 2 Stretch, 3 User Defined
    int nFitChoice = 0;   // 0 Best Fit, 1 Portrait, 2 Landscape, 3 Auto
    int nStretch = 100;   // 1 to 300
    int nWidthList = 0;   // 0 image width, 1 page width, 2 custom
    int nCustomWidth = 0; // 1 to 999 when nWidthList is 2
    int nHeightList = 0;
    int nCustomHeight = 0;
    int nVertPos = 0; // 0 top, 1 center, 2 bottom
    int nHorzPos = 0; // 0 left, 1 center, 2 right
    QString strPageWidth = QStringLiteral("8.27");
    QString strPageHeight = QStringLiteral("11.69");
    QString strQuality = QStringLiteral("Medium");
    QString strTitle;
    QString strAuthor;
    QString strSubject;
    std::optional<std::time_t> tPdfDate;
    bool bOneAtATime = false;
    bool bHelp = false; // --help: only the usage is asked for

    // Writes into the holder what the output settings page writes on Next in
    // the state these options describe: only the fields of that state.
    void WriteSettings(CSettingsHolder& sheet) const;

    // Splits every file into its absolute folder and its file name, as the
    // image list page hands the images over.
    void SplitFiles(QStringList* pFileNames, QStringList* pFolders) const;
};

// Parses the arguments (without the program name). Returns an empty text on
// success, otherwise the reason the command line is wrong. --help among the
// options gives success with bHelp set and nothing else.
QString ParseConvertCommand(const QStringList& args, ConvertCommand* pCommand);

// The usage text, ending with a line end.
QString ConvertUsage();

// A run set up from the command as the two wizard pages and the conversion
// page would set it up, on the given result list, with the output folder
// itself as the run folder. The image lists the run points at live here.
struct HeadlessRun {
    HeadlessRun(const ConvertCommand& cmd, IResultList& list);

    QStringList fileNames;
    QStringList folders;
    CSettingsHolder sheet;
    CConversionRun run;
};
