/*
 * Tests the command-line conversion command: parsing options into a ConvertCommand, writing them
 * into a settings holder the way the settings page does, refusing bad command lines, resolving the
 * output folder and input files, and handing a fixed PDF date to a headless run. The settings test
 * fills two holders with the same markers. The command writes into one and the case's expectation
 * into the other, and then the two are compared field by field. Any field the command should leave
 * alone must therefore still hold its marker.
 */
#include "ConvertCommand.h"

#include "convert/ResultList.h"
#include "readers/QtPrint.h"
#include "support/TestFiles.h"
#include "wizard/ConversionSettings.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every field of the record as one line per field, so that a mismatch shows
// which fields differ.
QStringList Fields(const ConversionSettings& s) {
    // Each value becomes text, so the two records compare as string lists and gtest prints the
    // differing "Name=value" lines side by side.
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    const auto n = [](int v) { return QString::number(v); };
    return {QStringLiteral("UseDefault=") + b(s.m_bUseDefault),
            QStringLiteral("IndividualPdf=") + b(s.m_bIndividualPdf),
            QStringLiteral("LayoutMode=") + n(s.m_nLayoutMode),
            QStringLiteral("FitChoice=") + n(s.m_nFitChoice),
            QStringLiteral("WidthFromList=") + b(s.m_bWidthFromList),
            QStringLiteral("HeightFromList=") + b(s.m_bHeightFromList),
            QStringLiteral("StretchPercent=") + n(s.m_nStretchPercent),
            QStringLiteral("WidthChoice=") + n(s.m_nWidthChoice),
            QStringLiteral("HeightChoice=") + n(s.m_nHeightChoice),
            QStringLiteral("CustomWidth=") + n(s.m_nCustomWidth),
            QStringLiteral("CustomHeight=") + n(s.m_nCustomHeight),
            QStringLiteral("VertPos=") + n(s.m_nVertPos),
            QStringLiteral("HorzPos=") + n(s.m_nHorzPos),
            QStringLiteral("PageWidth=") + s.m_strPageWidth,
            QStringLiteral("PageHeight=") + s.m_strPageHeight,
            QStringLiteral("Title=") + s.m_strTitle,
            QStringLiteral("Author=") + s.m_strAuthor,
            QStringLiteral("Subject=") + s.m_strSubject,
            QStringLiteral("Quality=") + s.m_strQuality};
}

// A holder whose every field holds a value no option produces, so that the
// fields a command line leaves alone stand out.
void FillWithMarkers(CSettingsHolder& sheet) {
    // Integers get 77 and texts get "marker", values no option yields; booleans have only two
    // values, so a written flag shows only when the case sets the opposite value.
    sheet.SetUseDefault(true);
    sheet.SetIndividualPdf(false);
    sheet.SetLayoutMode(77);
    sheet.SetFitChoice(77);
    sheet.SetWidthFromList(false);
    sheet.SetHeightFromList(false);
    sheet.SetStretchPercent(77);
    sheet.SetWidthChoice(77);
    sheet.SetHeightChoice(77);
    sheet.SetCustomWidth(77);
    sheet.SetCustomHeight(77);
    sheet.SetVertPos(77);
    sheet.SetHorzPos(77);
    // Member-function pointers to the six text setters, so each one receives the same marker
    // through a single call site.
    for (auto set : {&CSettingsHolder::SetPageWidth, &CSettingsHolder::SetPageHeight,
                     &CSettingsHolder::SetTitle, &CSettingsHolder::SetAuthor,
                     &CSettingsHolder::SetSubject, &CSettingsHolder::SetQuality})
        (sheet.*set)(QStringLiteral("marker"));
}

// What every state but "Use Default Settings" writes after the mode's own
// fields, with the page's starting values.
void StartingTail(CSettingsHolder& s) {
    s.SetUseDefault(false);
    s.SetVertPos(0);
    s.SetHorzPos(0);
    s.SetPageWidth(QStringLiteral("8.27"));
    s.SetPageHeight(QStringLiteral("11.69"));
    s.SetTitle(QString());
    s.SetAuthor(QString());
    s.SetSubject(QString());
    s.SetQuality(QStringLiteral("Medium"));
    s.SetIndividualPdf(true);
}

// expect starts from a marker-filled holder, so every field it does not set asserts that the
// command leaves that field untouched.
struct SettingsCase {
    const char* name;
    QStringList options;
    std::function<void(CSettingsHolder&)> expect; // applied to a marker-filled holder
};

} // namespace

TEST(ConvertCommand, WritesWhatTheSettingsPageWritesInEachState) {
    const QString dir = QDir::tempPath();
    const std::vector<SettingsCase> cases = {
        {"starting state",
         {},
         [](CSettingsHolder& s) {
             // With no options the layout mode is 1 and the fit choice is 0; stretch, the size
             // choices and the custom sizes keep their markers because this state does not write
             // them.
             StartingTail(s);
             s.SetLayoutMode(1);
             s.SetFitChoice(0);
         }},
        {"use default: only the two flags",
         {"--default", "--title", "T", "--stretch", "5", "--layout", "user"},
         [](CSettingsHolder& s) {
             // With --default only these two flags change; the title, stretch and layout given
             // alongside are ignored and every other field keeps 77 or "marker".
             s.SetUseDefault(true);
             s.SetIndividualPdf(true);
         }},
        {"use default, one file",
         {"--default", "--single"},
         [](CSettingsHolder& s) {
             s.SetUseDefault(true);
             s.SetIndividualPdf(false);
         }},
        {"best fit landscape, stretch and sizes not written",
         {"--fit", "landscape", "--stretch", "50", "--width", "page", "--height", "12"},
         [](CSettingsHolder& s) {
             StartingTail(s);
             s.SetLayoutMode(1);
             // "landscape" maps to fit choice 2; the stretch, width and height options are parsed
             // but mode 1 writes none of them.
             s.SetFitChoice(2);
         }},
        {"stretch; fit choice not written",
         {"--layout", "stretch", "--stretch", "300", "--fit", "auto", "--vert", "bottom", "--horz",
          "center", "--single"},
         [](CSettingsHolder& s) {
             StartingTail(s);
             s.SetLayoutMode(2);
             // 300 is the top of the range the parser accepts; "bottom" maps to 2 and "center" to
             // 1 on both axes.
             s.SetStretchPercent(300);
             s.SetVertPos(2);
             s.SetHorzPos(1);
             s.SetIndividualPdf(false);
         }},
        {"stretch keeps the page's 100 when not given",
         {"--layout", "stretch"},
         [](CSettingsHolder& s) {
             StartingTail(s);
             s.SetLayoutMode(2);
             // The stretch value is written even when the option is absent, as 100 rather than the
             // marker.
             s.SetStretchPercent(100);
         }},
        {"user defined: page width from the list, custom height",
         {"--layout", "user", "--width", "page", "--height", "72"},
         [](CSettingsHolder& s) {
             StartingTail(s);
             s.SetLayoutMode(3);
             // "page" is a list entry (width choice 1), while a number sets the custom size and
             // the list flag to false; HeightChoice and CustomWidth keep their markers.
             s.SetWidthFromList(true);
             s.SetWidthChoice(1);
             s.SetHeightFromList(false);
             s.SetCustomHeight(72);
         }},
        {"user defined: custom width, image height",
         {"--layout", "user", "--width", "999", "--height", "image", "--vert", "center"},
         [](CSettingsHolder& s) {
             StartingTail(s);
             s.SetLayoutMode(3);
             s.SetWidthFromList(false);
             s.SetCustomWidth(999);
             s.SetHeightFromList(true);
             // "image" is list entry 0, and 999 is the largest custom size accepted.
             s.SetHeightChoice(0);
             s.SetVertPos(1);
         }},
        {"texts as given, the last of a repeated option wins",
         {"--page-width", "8.5", "--page-height", "14", "--quality", "medium", "--title",
          "(T) \\ x", "--author", "", "--subject", "S\xc3\xa9", "--fit", "auto", "--fit",
          "portrait", "--horz", "right"},
         [](CSettingsHolder& s) {
             // Texts are passed through unchanged, including the lowercase "medium" and the
             // escaped characters; the empty author equals the tail's empty value, and the second
             // --fit, "portrait" (1), replaces "auto".
             StartingTail(s);
             s.SetLayoutMode(1);
             s.SetFitChoice(1);
             s.SetHorzPos(2);
             s.SetPageWidth(QStringLiteral("8.5"));
             s.SetPageHeight(QStringLiteral("14"));
             s.SetQuality(QStringLiteral("medium"));
             s.SetTitle(QStringLiteral("(T) \\ x"));
             s.SetSubject(QString::fromUtf8("S\xc3\xa9"));
         }},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertCommand cmd;
        // Every case gets a valid output folder and one image, so a parse error can come only from
        // the options under test.
        const QStringList args = QStringList{QStringLiteral("--out"), dir} + c.options +
                                 QStringList{QStringLiteral("a.png")};
        // An empty string means success; any other value is the error message.
        ASSERT_EQ(ParseConvertCommand(args, &cmd), QString());
        CSettingsHolder got, want;
        FillWithMarkers(got);
        FillWithMarkers(want);
        cmd.WriteSettings(got);
        c.expect(want);
        EXPECT_EQ(Fields(got.Settings()), Fields(want.Settings()));
    }
}

TEST(ConvertCommand, RefusesWrongCommandLines) {
    TempFolder tmp;
    // A plain file, used below to show that an existing path must also be a folder.
    const QString file = tmp.Write(QStringLiteral("file.txt"), "x");
    const QString out = tmp.Path();
    struct Case {
        QStringList args;
        const char* reason; // part of the message
    };
    const std::vector<Case> cases = {
        {{"a.png"}, "--out"},
        {{"--out", out}, "no image file"},
        {{"--out", tmp.File("missing"), "a.png"}, "not an existing folder"},
        {{"--out", file, "a.png"}, "not an existing folder"},
        {{"--out", "", "a.png"}, "not an existing folder"},
        {{"--out", out, "--bogus", "a.png"}, "unknown option '--bogus'"},
        {{"--out", out, "-x", "a.png"}, "unknown option"},
        {{"--out", out, "a.png", "--title"}, "needs a value"},
        {{"--out"}, "needs a value"},
        {{"--out", out, "--stretch", "0", "a.png"}, "1 to 300"},
        {{"--out", out, "--stretch", "301", "a.png"}, "1 to 300"},
        {{"--out", out, "--stretch", "-5", "a.png"}, "1 to 300"},
        {{"--out", out, "--stretch", "5x", "a.png"}, "1 to 300"},
        {{"--out", out, "--stretch", "", "a.png"}, "1 to 300"},
        {{"--out", out, "--width", "0", "a.png"}, "1 to 999"},
        {{"--out", out, "--height", "1000", "a.png"}, "1 to 999"},
        {{"--out", out, "--width", "Page", "a.png"}, "1 to 999"},
        {{"--out", out, "--height", " 12", "a.png"}, "1 to 999"},
        {{"--out", out, "--layout", "fit", "a.png"}, "--layout"},
        {{"--out", out, "--fit", "Auto", "a.png"}, "--fit"},
        {{"--out", out, "--vert", "middle", "a.png"}, "--vert"},
        {{"--out", out, "--horz", "top", "a.png"}, "--horz"},
        {{"--out", out, "--pdf-date", "-1", "a.png"}, "seconds since 1970"},
        {{"--out", out, "--pdf-date", "1.5e9", "a.png"}, "seconds since 1970"},
        {{"--out", out, "--pdf-date", "", "a.png"}, "seconds since 1970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        ConvertCommand cmd;
        const QString error = ParseConvertCommand(c.args, &cmd);
        // Only a part of the message is matched; a command line that parses gives an empty error,
        // which contains no reason, so the check fails.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(ConvertCommand, OutputFolderAndFilesAreHandedOverLikeThePagesDo) {
    TempFolder tmp;
    // The output folder and the first image are relative, so they are resolved against the current
    // directory set next.
    ASSERT_TRUE(QDir(tmp.Path()).mkpath(QStringLiteral("run/sub")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.Path()));
    ConvertCommand cmd;
    const QString error = ParseConvertCommand(
        {"--out", "run/sub//", "pics/holiday.beach.jpg", "/abs/README", "--", "--title"}, &cmd);
    QStringList names, folders;
    cmd.SplitFiles(&names, &folders);
    // The working directory is restored before any ASSERT can return early from the test.
    QDir::setCurrent(previous);

    ASSERT_EQ(error, QString());
    // canonicalPath resolves any symbolic links in the temporary path, matching the resolved form
    // expected for strOutDir, without the trailing slashes.
    const QString base = QDir(tmp.Path()).canonicalPath();
    EXPECT_EQ(cmd.strOutDir, base + QStringLiteral("/run/sub"));
    // "--" ends the options, so "--title" becomes a file name; names are split at the last slash
    // and keep every dot.
    EXPECT_EQ(names, (QStringList{"holiday.beach.jpg", "README", "--title"}));
    // A name without a folder gets the current directory, and an absolute folder stays as given.
    EXPECT_EQ(folders, (QStringList{base + QStringLiteral("/pics"), "/abs", base}));
}

TEST(ConvertCommand, PdfDateFixesTheDateOfTheRunsFiles) {
    TempFolder tmp;
    // One result list serves both runs.
    CMemoryResultList list;
    ConvertCommand dated;
    ASSERT_EQ(
        ParseConvertCommand({"--out", tmp.Path(), "--pdf-date", "1715572805", "a.png"}, &dated),
        QString());
    // The value given on the command line reaches the run as its fixed date.
    EXPECT_EQ(HeadlessRun(dated, list).run.m_tFixedPdfDate, std::optional<std::time_t>(1715572805));

    // Without it the files take their creation time.
    ConvertCommand undated;
    ASSERT_EQ(ParseConvertCommand({"--out", tmp.Path(), "a.png"}, &undated), QString());
    EXPECT_FALSE(HeadlessRun(undated, list).run.m_tFixedPdfDate.has_value());
}
