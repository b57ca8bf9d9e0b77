// A run folder that holds, before or during a run, what a user on a shared
// machine could meet there (or another user could prepare in a shared output
// location such as /tmp): links to files elsewhere, files with the names the
// run uses, named pipes, or no folder at all any more. The run writes nothing
// outside the folder, destroys nothing it did not make, never waits on a pipe
// and claims no PDF that is not there. Most cases run tools/zephyra-convert,
// under a watchdog: a run that hangs is ended and reported.
#include "pdf/FileTexts.h"
#include "readers/PdfReaders.h"
#include "readers/QtPrint.h"
#include "support/HookedResultList.h"
#include "support/OtherOwnerMount.h"
#include "support/TestFiles.h"
#include "support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a guard: a run of these tiny images ends in a fraction of a second.
constexpr int kGuardMs = 60000;

// The content of a file outside the run folder that a link leads to.
const QByteArray kPrecious = "precious bytes that no run may touch\n";

// Runs zephyra-convert. The watchdog waits for the process to end; should it
// still run when the guard is up, it is killed and the test fails: the run
// hangs.
ToolRun RunGuarded(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZEPHYRA_CONVERT_TOOL), args);
    ToolRun r;
    if (!p.waitForStarted(kGuardMs)) {
        ADD_FAILURE() << "zephyra-convert did not start";
        return r;
    }
    if (!p.waitForFinished(kGuardMs)) {
        p.kill();
        p.waitForFinished(kGuardMs);
        ADD_FAILURE() << "zephyra-convert hangs: still running after " << kGuardMs << " ms";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r.rows << line.split(QLatin1Char('\t'));
    return r;
}

// An input folder, the run folder and a folder elsewhere.
struct Folders {
    TempFolder tmp;
    QString in = tmp.File(QStringLiteral("in"));
    QString out = tmp.File(QStringLiteral("out"));
    QString elsewhere = tmp.File(QStringLiteral("elsewhere"));
    Folders() {
        for (const QString& dir : {in, out, elsewhere})
            QDir().mkpath(dir);
    }
    QString In(const QString& name) const { return in + QLatin1Char('/') + name; }
    QString Out(const QString& name) const { return out + QLatin1Char('/') + name; }
    QString Elsewhere(const QString& name) const { return elsewhere + QLatin1Char('/') + name; }
    // Every entry of a folder, links and pipes included.
    static QStringList Entries(const QString& dir) {
        return QDir(dir).entryList(
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

QStringList Args(const Folders& f, bool single, const QStringList& images) {
    QStringList args{QStringLiteral("--out"), f.out};
    if (single)
        args << QStringLiteral("--single");
    return args + images;
}

bool IsFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool MakeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A one-page PDF with the image of the given size, checked by real readers.
void ExpectGoodPdf(const QString& pdf, int width, int height) {
    SCOPED_TRACE(pdf.toStdString());
    EXPECT_FALSE(QFileInfo(pdf).isSymLink());
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    const QList<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].width, width);
    EXPECT_EQ(images[0].height, height);
}

} // namespace

// Links at the names the run writes, pointing outside the run folder: the
// temporary JPEG's name (each mode), a PDF's name, and "Zephyra.pdf", whose
// directory entry the one-file mode replaces (the link itself, or a second
// name of a file elsewhere, never the file behind it).
TEST(SafeWriting, LinksInTheRunFolderAreNeverWrittenThrough) {
    struct Case {
        const char* name;
        bool single;
        const char* linkName;
        bool hardLink;
        bool dangling;     // the link leads to a name that does not exist
        const char* pdf;   // column 1 of the row
        QStringList after; // the run folder afterwards
    };
    const Case cases[] = {
        {"temporary JPEG, one PDF per image",
         false,
         "small.jpeg",
         false,
         false,
         "small.pdf",
         {"small.jpeg", "small.pdf"}},
        {"dangling link at the temporary JPEG",
         false,
         "small.jpeg",
         false,
         true,
         "small.pdf",
         {"small.jpeg", "small.pdf"}},
        {"PDF per image",
         false,
         "small.pdf",
         false,
         false,
         "small(1).pdf",
         {"small(1).pdf", "small.pdf"}},
        {"temporary JPEG, one PDF for all",
         true,
         "Zephyra.jpeg",
         false,
         false,
         "Zephyra.pdf",
         {"Zephyra.jpeg", "Zephyra.pdf"}},
        {"Zephyra.pdf", true, "Zephyra.pdf", false, false, "Zephyra.pdf", {"Zephyra.pdf"}},
        {"Zephyra.pdf as a second name",
         true,
         "Zephyra.pdf",
         true,
         false,
         "Zephyra.pdf",
         {"Zephyra.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const QString image = f.In(QStringLiteral("small.png"));
        WriteSolidImage(image, 30, 40, Qt::darkCyan);
        const QString target = f.Elsewhere(QStringLiteral("target"));
        if (!c.dangling)
            f.tmp.Write(QStringLiteral("elsewhere/target"), kPrecious);
        const QString link = f.Out(QString::fromLatin1(c.linkName));
        ASSERT_TRUE(c.hardLink ? ::link(QFile::encodeName(target).constData(),
                                        QFile::encodeName(link).constData()) == 0
                               : QFile::link(target, link));

        const ToolRun run = RunGuarded(Args(f, c.single, {image}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (run.exitCode != 0)
            continue;
        EXPECT_EQ(run.rows, QList<QStringList>{Row(image, c.pdf, "Complete")});
        if (c.dangling)
            EXPECT_FALSE(QFileInfo::exists(target)) << "a file was made outside the run folder";
        else
            EXPECT_TRUE(ReadAll(target) == kPrecious) << "the file behind the link was changed";
        EXPECT_EQ(Folders::Entries(f.out), c.after);
        EXPECT_EQ(Folders::Entries(f.elsewhere),
                  c.dangling ? QStringList() : QStringList{"target"});
        ExpectGoodPdf(f.Out(QString::fromLatin1(c.pdf)), 30, 40);
    }
}

// A file that already has the temporary JPEG's name, the image being
// converted among them, is neither overwritten nor deleted: the temporary
// JPEG takes a free name of its own and goes again.
TEST(SafeWriting, FilesWithTheTemporaryNameStayAsTheyAre) {
    struct Case {
        const char* name;
        bool single;
        const char* present; // already in the run folder
        bool isTheImage;     // it is the image converted
        const char* pdf;
    };
    const Case cases[] = {
        {"the image itself", false, "photo.jpeg", true, "photo.pdf"},
        {"an unrelated file, one PDF per image", false, "photo.jpeg", false, "photo.pdf"},
        {"an unrelated file, one PDF for all", true, "Zephyra.jpeg", false, "Zephyra.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const QString present = f.Out(QString::fromLatin1(c.present));
        QString image = f.In(QStringLiteral("photo.png"));
        if (c.isTheImage)
            image = present;
        WriteSolidImage(image, 32, 48, Qt::darkYellow);
        if (!c.isTheImage)
            f.tmp.Write(QStringLiteral("out/") + QString::fromLatin1(c.present), kPrecious);
        const QByteArray before = ReadAll(present);

        const ToolRun run = RunGuarded(Args(f, c.single, {image}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (run.exitCode != 0)
            continue;
        EXPECT_EQ(run.rows, QList<QStringList>{Row(image, c.pdf, "Complete")});
        EXPECT_TRUE(ReadAll(present) == before) << "the file was changed";
        EXPECT_EQ(Folders::Entries(f.out),
                  (QStringList{QString::fromLatin1(c.present), QString::fromLatin1(c.pdf)}));
        ExpectGoodPdf(f.Out(QString::fromLatin1(c.pdf)), 32, 48);
    }
}

// Named pipes as the image, at the temporary JPEG's name and at
// "Zephyra.pdf": the run ends without waiting on any of them, writes nothing
// into them, and no row claims a PDF that is not there.
TEST(SafeWriting, NamedPipesNeitherHoldTheRunUpNorTakeItsBytes) {
    using namespace FileTexts;
    const QStringList complete{"Complete", ""};
    struct Case {
        const char* name;
        bool single;
        const char* pipe;           // in the input folder (in/...) or the run folder (out/...)
        QList<QStringList> results; // columns 2 and 3 of the rows: the pipe (if an image), good.png
    };
    const QStringList notRegular{"Unable to Convert", kImageNotRegular};
    const QStringList pdfNotRegular{"Unable to Convert", kPdfNameNotRegular};
    const std::vector<Case> cases = {
        {"image, one PDF per image", false, "in/pipe.png", {notRegular, complete}},
        {"image, one PDF for all", true, "in/pipe.png", {notRegular, complete}},
        {"temporary JPEG, one PDF per image", false, "out/good.jpeg", {complete}},
        {"temporary JPEG, one PDF for all", true, "out/Zephyra.jpeg", {complete}},
        {"Zephyra.pdf", true, "out/Zephyra.pdf", {pdfNotRegular}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const QString pipe = f.tmp.File(QString::fromLatin1(c.pipe));
        ASSERT_TRUE(MakeFifo(pipe));
        const QString good = f.In(QStringLiteral("good.png"));
        WriteSolidImage(good, 24, 24, Qt::darkRed);
        QStringList images{good};
        if (c.results.size() == 2)
            images.prepend(pipe);

        const ToolRun run = RunGuarded(Args(f, c.single, images));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (run.exitCode != 0)
            continue;
        EXPECT_EQ(run.rows.size(), images.size());
        if (run.rows.size() != images.size())
            continue;
        for (qsizetype k = 0; k < images.size(); ++k) {
            const QString pdf =
                c.single ? QStringLiteral("Zephyra.pdf") : QFileInfo(images[k]).baseName() + ".pdf";
            EXPECT_EQ(run.rows[k], Row(images[k], pdf, c.results[k][0], c.results[k][1])) << k;
        }
        EXPECT_TRUE(IsFifo(pipe)) << "the pipe is left as it was";
        if (c.results.last() == complete)
            ExpectGoodPdf(
                f.Out(c.single ? QStringLiteral("Zephyra.pdf") : QStringLiteral("good.pdf")), 24,
                24);
    }
}

// The folder the tool is given lies on a file system that reports another
// owner ("nobody") for everything in it: the user chose it, so the run
// writes into it, and a run without result cleans up there as anywhere.
TEST(SafeWriting, AFolderThatTheFileSystemSaysIsAnotherUsersIsWrittenInto) {
    struct Case {
        const char* name;
        bool single;
        bool broken;       // the image cannot be read
        QStringList after; // the folder afterwards
    };
    const Case cases[] = {
        {"one PDF per image", false, false, {"small.pdf"}},
        {"one PDF for all", true, false, {"Zephyra.pdf"}},
        {"one PDF for all, without result", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherOwnerMount mount;
        if (!mount.IsMounted())
            GTEST_SKIP() << mount.WhyNot().toStdString();
        Folders f;
        const QString image = f.In(QStringLiteral("small.png"));
        if (c.broken)
            f.tmp.Write(QStringLiteral("in/small.png"), "no image");
        else
            WriteSolidImage(image, 30, 40, Qt::darkCyan);

        const ToolRun run =
            RunGuarded(QStringList{"--out", mount.Path()} +
                       (c.single ? QStringList{"--single", image} : QStringList{image}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.rows.size(), 1);
        EXPECT_EQ(run.rows[0].value(2), c.broken ? "Unable to Convert" : "Complete")
            << run.rows[0].value(3).toStdString();
        EXPECT_EQ(Folders::Entries(mount.Path()), c.after);
        if (!c.broken)
            ExpectGoodPdf(mount.Path() + QLatin1Char('/') + c.after[0], 30, 40);
    }
}

class SafeWritingRun : public WriterFixture {};

// The run folder disappears while the one file is written: the file is
// finished unlinked, so no row may say "Complete".
TEST_F(SafeWritingRun, RunFolderRemovedDuringAOneFileRunClaimsNoImage) {
    AddCombinedRow(MakeImage(QStringLiteral("a.png"), 16, 16, Kind::Colour));
    AddCombinedRow(MakeImage(QStringLiteral("b.png"), 16, 16, Kind::Colour));
    // The run folder goes as soon as the first row is reported "Complete",
    // as a user (or a clean-up job) could remove it while a one-file run goes on.
    const QString folder = m_out.Path();
    HookedResultList list(m_list, HookedResultList::When::Before,
                          [folder](int nRow, int nCol, const QString& s) {
                              if (nRow == 0 && nCol == 2 && s == QLatin1String("Complete"))
                                  QDir(folder).removeRecursively();
                          });
    m_run.m_pListResult = &list;

    EXPECT_EQ(m_run.WriteCombinedPdf(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_out.Path()));
    EXPECT_EQ(m_list.GetItemText(0, 2), QStringLiteral("Unable to Convert"));
    EXPECT_EQ(m_list.GetItemText(0, 3), FileTexts::kPdfGone);
    EXPECT_EQ(m_list.GetItemText(1, 2), QStringLiteral("Unable to Convert"));
    EXPECT_EQ(m_list.GetItemText(1, 3), FileTexts::kTemporaryNotCreated);
    EXPECT_FALSE(m_run.m_bAnyConverted);
    EXPECT_TRUE(m_ui.Messages().empty());
}
