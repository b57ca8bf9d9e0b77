/*
 * Turns the zephyra-convert argument list into a ConvertCommand and then into a ready conversion
 * run. ParseConvertCommand checks every option, resolves the output folder to its canonical path
 * and writes the command out only on success or --help. HeadlessRun then uses it in a fixed order.
 * SplitFiles fills the image lists that the settings holder points at. WriteSettings fills the
 * holder. Only after that does CopySettings move the holder into the run, so the holder has to be
 * complete before that call.
 */
#include "ConvertCommand.h"

#include "pdf/RunFiles.h"
#include "wizard/ConversionSettings.h"

#include <QDir>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Index of the word in the list, or -1.
int WordIndex(const QString& strWord, std::initializer_list<const char*> words) {
    // Positions count from 0 in the order the words are listed. For example, "stretch" in
    // {"best-fit", "stretch", "user"} gives 1. The match is exact and case-sensitive.
    int i = 0;
    for (const char* w : words) {
        if (strWord == QLatin1String(w))
            return i;
        ++i;
    }
    return -1;
}

// A whole decimal number within [lo, hi], or nothing.
std::optional<int> NumberIn(const QString& strText, int lo, int hi) {
    // At most nine digits are allowed, so toInt can never overflow: the largest is 999999999,
    // which is below 2^31. Only ASCII digits pass, so "+5", "-1" and " 5" are rejected. Leading
    // zeros are accepted, so "0150" gives 150.
    if (strText.isEmpty() || strText.size() > 9)
        return std::nullopt;
    for (const QChar c : strText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int n = strText.toInt();
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

// An instant as a whole, non-negative count of seconds since 1970, or nothing.
std::optional<std::time_t> SecondsSinceEpoch(const QString& strText) {
    // Twelve digits at most keeps toLongLong well inside its range. A sign or any other non-digit
    // character is rejected, so the result is never negative.
    if (strText.isEmpty() || strText.size() > 12)
        return std::nullopt;
    for (const QChar c : strText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return static_cast<std::time_t>(strText.toLongLong());
}

QString Quoted(const QString& s) {
    // The text is wrapped as it stands and nothing inside it is escaped.
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The path with every link and every "." and ".." resolved; empty when it
// does not lead to a folder.
QString CanonicalFolder(const QString& strPath) {
    const QByteArray native = NativeName(strPath);
    struct stat st {};
    // stat follows links, so a link to a folder passes this check. A path that is missing,
    // unreadable or not a folder gives an empty result.
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // With a null buffer, realpath allocates the result itself. That is why the memory is freed
    // with std::free once the bytes have been copied into a QString.
    char* resolved = ::realpath(native.constData(), nullptr);
    if (resolved == nullptr)
        return {};
    const QString strResolved = NameFromNative(QByteArray(resolved));
    std::free(resolved);
    return strResolved;
}

} // namespace

QString ConvertUsage() {
    return QStringLiteral(
        "usage: zephyra-convert --out DIR [--single] [--default]\n"
        "    [--layout best-fit|stretch|user] [--fit best-fit|portrait|landscape|auto]\n"
        "    [--stretch N] [--width image|page|N] [--height image|page|N]\n"
        "    [--vert top|center|bottom] [--horz left|center|right]\n"
        "    [--page-width TEXT] [--page-height TEXT] [--quality TEXT]\n"
        "    [--title T] [--author A] [--subject S] [--pdf-date SECONDS]\n"
        "    [--one-at-a-time] FILE...\n"
        "       zephyra-convert --help\n");
}

QString ParseConvertCommand(const QStringList& args, ConvertCommand* pCommand) {
    ConvertCommand cmd;
    bool haveOut = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Everything after "--", anything not starting with '-', and a lone "-" is kept as a file,
        // in its given order.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            cmd.files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --help wins over every later argument, and the rest of the command is discarded. An
        // error found in an earlier option still returns first.
        if (arg == QLatin1String("--help")) {
            *pCommand = ConvertCommand();
            pCommand->bHelp = true;
            return {};
        }
        if (arg == QLatin1String("--single")) {
            cmd.bIndividualPdf = false;
            continue;
        }
        if (arg == QLatin1String("--default")) {
            cmd.bUseDefault = true;
            continue;
        }
        if (arg == QLatin1String("--one-at-a-time")) {
            cmd.bOneAtATime = true;
            continue;
        }

        static const QStringList valued{
            QStringLiteral("--out"),        QStringLiteral("--layout"),
            QStringLiteral("--fit"),        QStringLiteral("--stretch"),
            QStringLiteral("--width"),      QStringLiteral("--height"),
            QStringLiteral("--vert"),       QStringLiteral("--horz"),
            QStringLiteral("--page-width"), QStringLiteral("--page-height"),
            QStringLiteral("--quality"),    QStringLiteral("--title"),
            QStringLiteral("--author"),     QStringLiteral("--subject"),
            QStringLiteral("--pdf-date")};
        // Each option repeated on the command line simply overwrites its earlier value.
        if (!valued.contains(arg))
            return QStringLiteral("unknown option ") + Quoted(arg);
        if (i + 1 >= args.size())
            return QStringLiteral("option ") + Quoted(arg) + QStringLiteral(" needs a value");
        const QString& value = args.at(++i);
        const QString bad =
            QStringLiteral("invalid value ") + Quoted(value) + QStringLiteral(" for ") + arg;

        if (arg == QLatin1String("--out")) {
            cmd.strOutDir = value;
            haveOut = true;
        } else if (arg == QLatin1String("--layout")) {
            const int n = WordIndex(value, {"best-fit", "stretch", "user"});
            if (n < 0)
                return bad;
            // The shift by one matches the 1-based layout numbering: best-fit gives 1, stretch
            // gives 2 and user gives 3.
            cmd.nLayoutMode = n + 1;
        } else if (arg == QLatin1String("--fit")) {
            const int n = WordIndex(value, {"best-fit", "portrait", "landscape", "auto"});
            if (n < 0)
                return bad;
            cmd.nFitChoice = n;
        } else if (arg == QLatin1String("--stretch")) {
            const auto n = NumberIn(value, 1, 300);
            if (!n)
                return bad + QStringLiteral(" (a whole number from 1 to 300)");
            cmd.nStretch = *n;
        } else if (arg == QLatin1String("--width") || arg == QLatin1String("--height")) {
            const bool width = arg == QLatin1String("--width");
            int& list = width ? cmd.nWidthList : cmd.nHeightList;
            int& custom = width ? cmd.nCustomWidth : cmd.nCustomHeight;
            const int n = WordIndex(value, {"image", "page"});
            // "image" gives 0 and "page" gives 1. A number such as 250 gives list 2 and a custom
            // size of 250, and any custom size set before is kept otherwise.
            if (n >= 0) {
                list = n;
            } else if (const auto size = NumberIn(value, 1, 999)) {
                list = 2;
                custom = *size;
            } else {
                return bad + QStringLiteral(" (image, page or a whole number from 1 to 999)");
            }
        } else if (arg == QLatin1String("--vert")) {
            const int n = WordIndex(value, {"top", "center", "bottom"});
            if (n < 0)
                return bad;
            cmd.nVertPos = n;
        } else if (arg == QLatin1String("--horz")) {
            const int n = WordIndex(value, {"left", "center", "right"});
            if (n < 0)
                return bad;
            cmd.nHorzPos = n;
        } else if (arg == QLatin1String("--page-width")) {
            cmd.strPageWidth = value;
        } else if (arg == QLatin1String("--page-height")) {
            cmd.strPageHeight = value;
        } else if (arg == QLatin1String("--quality")) {
            cmd.strQuality = value;
        } else if (arg == QLatin1String("--title")) {
            cmd.strTitle = value;
        } else if (arg == QLatin1String("--author")) {
            cmd.strAuthor = value;
        } else if (arg == QLatin1String("--subject")) {
            cmd.strSubject = value;
        } else if (arg == QLatin1String("--pdf-date")) {
            const auto seconds = SecondsSinceEpoch(value);
            if (!seconds)
                return bad + QStringLiteral(" (seconds since 1970, a whole number)");
            cmd.tPdfDate = *seconds;
        }
    }

    // "--out" with an empty value sets haveOut. It then fails below as "not an existing folder",
    // because CanonicalFolder is never called with an empty name.
    if (!haveOut)
        return QStringLiteral("--out DIR is required");
    // The folder the user named, links resolved: the run writes only into
    // a folder that is itself no link.
    const QString strOut = cmd.strOutDir.isEmpty() ? QString() : CanonicalFolder(cmd.strOutDir);
    if (strOut.isEmpty())
        return QStringLiteral("not an existing folder: ") + Quoted(cmd.strOutDir);
    // The folder is checked before the file list, so a command with both problems reports the
    // folder.
    if (cmd.files.isEmpty())
        return QStringLiteral("no image file given");

    cmd.strOutDir = strOut;
    // Trailing slashes are chopped, but a lone "/" keeps its one character because of the size
    // check.
    while (cmd.strOutDir.size() > 1 && cmd.strOutDir.endsWith(QLatin1Char('/')))
        cmd.strOutDir.chop(1);
    *pCommand = std::move(cmd);
    return {};
}

void ConvertCommand::WriteSettings(CSettingsHolder& sheet) const {
    sheet.SetUseDefault(bUseDefault);
    // With bUseDefault set, only the default flag and bIndividualPdf reach the holder, and every
    // other field is left as the holder had it.
    if (!bUseDefault) {
        sheet.SetLayoutMode(nLayoutMode);
        // Only the controls of the chosen layout are written. Any mode other than 1 or 2 takes the
        // user-defined branch.
        if (nLayoutMode == 1) {
            sheet.SetFitChoice(nFitChoice);
        } else if (nLayoutMode == 2) {
            sheet.SetStretchPercent(nStretch);
        } else {
            // The value 2 means a custom size: the list is switched off and the number is used.
            // The values 0 and 1 pick the list entry instead.
            if (nWidthList == 2) {
                sheet.SetWidthFromList(false);
                sheet.SetCustomWidth(nCustomWidth);
            } else {
                sheet.SetWidthFromList(true);
                sheet.SetWidthChoice(nWidthList);
            }
            if (nHeightList == 2) {
                sheet.SetHeightFromList(false);
                sheet.SetCustomHeight(nCustomHeight);
            } else {
                sheet.SetHeightFromList(true);
                sheet.SetHeightChoice(nHeightList);
            }
        }
        sheet.SetVertPos(nVertPos);
        sheet.SetHorzPos(nHorzPos);
        sheet.SetPageWidth(strPageWidth);
        sheet.SetPageHeight(strPageHeight);
        sheet.SetTitle(strTitle);
        sheet.SetAuthor(strAuthor);
        sheet.SetSubject(strSubject);
        sheet.SetQuality(strQuality);
    }
    sheet.SetIndividualPdf(bIndividualPdf);
}

void ConvertCommand::SplitFiles(QStringList* pFileNames, QStringList* pFolders) const {
    pFileNames->clear();
    pFolders->clear();
    // By the texts alone, so that each name keeps the bytes it was given.
    QString strCurrent = CurrentFolder();
    if (strCurrent.isEmpty())
        strCurrent = QDir::currentPath();
    for (const QString& file : files) {
        const QString strPath =
            QDir::cleanPath(file.startsWith(QLatin1Char('/')) ? file : strCurrent + u'/' + file);
        // For example, a current folder of "/home/u" and a file "a/../b.png" give "/home/u/b.png":
        // the name is "b.png" and the folder is "/home/u". For "/x.png", the slash is at 0, so the
        // folder becomes "/".
        const qsizetype slash = strPath.lastIndexOf(QLatin1Char('/'));
        pFileNames->append(strPath.mid(slash + 1));
        pFolders->append(slash == 0 ? QStringLiteral("/") : strPath.left(slash));
    }
}

HeadlessRun::HeadlessRun(const ConvertCommand& cmd, IResultList& list) {
    // The holder keeps pointers to these two lists, so they must be filled first and must live as
    // long as this object.
    cmd.SplitFiles(&fileNames, &folders);
    sheet.SetImageLists(&fileNames, &folders);
    // The output folder is handed over with one trailing slash. "/" already ends in one and is
    // passed on unchanged.
    sheet.SetOutputFolder(cmd.strOutDir.endsWith(QLatin1Char('/'))
                              ? cmd.strOutDir
                              : cmd.strOutDir + QLatin1Char('/'));
    cmd.WriteSettings(sheet);
    run.m_strSaveFolder = cmd.strOutDir;
    // The user chose the folder: the run writes into it whoever the file
    // system says owns it, as long as the name leads to this very folder.
    run.m_saveFolderId = IdentifyChosenFolder(cmd.strOutDir);
    // This copies the holder filled by WriteSettings above, so that call has to come first.
    run.CopySettings(sheet);
    run.m_tFixedPdfDate = cmd.tPdfDate;
    // Images are prepared ahead unless --one-at-a-time was given.
    run.m_bPrepareAhead = !cmd.bOneAtATime;
    run.m_pListResult = &list;
}
