// A full disk, for real: zephyra-convert runs in a child process whose files
// may not grow beyond a limit (RLIMIT_FSIZE, with SIGXFSZ ignored so that a
// write past the limit fails with EFBIG instead of ending the process). The
// limit is placed from a first, unlimited run of the same images.
#include "readers/PdfReaders.h"
#include "readers/QtPrint.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The child's setup between fork and exec: async-signal-safe calls only.
std::function<void()> FileSizeLimit(rlim_t bytes) {
    return [bytes] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
        const struct rlimit limit { bytes, bytes };
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

struct ImageStream {
    qsizetype dataOffset; // first byte of the JPEG data
    qsizetype length;
};

// The image streams of a file the writers made, in file order.
QList<ImageStream> ImageStreams(const QByteArray& pdf) {
    static const QRegularExpression re(
        QStringLiteral("/Length (\\d+)\r\n/Filter \\[/DCTDecode \\]\r\n[^>]*>>\r\nstream\r\n"));
    QList<ImageStream> streams;
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = re.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        streams.append({m.capturedEnd(), m.captured(1).toLongLong()});
    }
    return streams;
}

QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every run dates its files with the same instant, so that the runs of one
// test make the same bytes whenever they run.
QStringList Dated(const QStringList& args) {
    return QStringList{QStringLiteral("--pdf-date"), QStringLiteral("1715572805")} + args;
}

} // namespace

TEST(DiskFull, PerImageFileFullWhileTheJpegIsCopied) {
    TempFolder tmp;
    const QString image = tmp.File(QStringLiteral("noise.png"));
    WriteNoiseImage(image, 500, 500, 1);
    const QString full = tmp.File(QStringLiteral("full"));
    const QString cut = tmp.File(QStringLiteral("cut"));
    QDir().mkpath(full);
    QDir().mkpath(cut);

    ASSERT_EQ(RunConvert(Dated({"--out", full, image})).exitCode, 0);
    const QByteArray whole = ReadAll(full + QStringLiteral("/noise.pdf"));
    const QList<ImageStream> streams = ImageStreams(whole);
    ASSERT_EQ(streams.size(), 1);
    // Larger than the write buffer, so that the copy itself meets the limit.
    ASSERT_GT(streams[0].length, 64 * 1024);
    // The temporary JPEG must fit under the limit, so the limit falls in the
    // last part of the copied data.
    const qsizetype limit = streams[0].length + streams[0].dataOffset / 2;

    const ToolRun run =
        RunConvert(Dated({"--out", cut, image}), FileSizeLimit(static_cast<rlim_t>(limit)));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.rows,
              (QList<QStringList>{Row(image, "noise.pdf", "Unable to Convert", "Low Disk Space")}));
    // The temporary JPEG is gone; the PDF stays as far as it got.
    EXPECT_EQ(FilesIn(cut), QStringList{"noise.pdf"});
    const QByteArray truncated = ReadAll(cut + QStringLiteral("/noise.pdf"));
    EXPECT_GT(truncated.size(), streams[0].dataOffset);
    EXPECT_LE(truncated.size(), limit);
    EXPECT_EQ(truncated, whole.left(truncated.size()));
}

TEST(DiskFull, OnePdfForAllClaimsNoImageOnceTheFileCannotBeFinished) {
    TempFolder tmp;
    QStringList images;
    for (int k = 0; k < 3; ++k) {
        images << tmp.File(QStringLiteral("n%1.png").arg(k));
        WriteNoiseImage(images.last(), 500, 500, 10 + k);
    }
    const QString full = tmp.File(QStringLiteral("full"));
    QDir().mkpath(full);
    ASSERT_EQ(RunConvert(Dated(QStringList{"--out", full, "--single"} + images)).exitCode, 0);
    const QByteArray whole = ReadAll(full + QStringLiteral("/Zephyra.pdf"));
    const QList<ImageStream> streams = ImageStreams(whole);
    ASSERT_EQ(streams.size(), 3);
    ASSERT_GT(streams[1].length, 64 * 1024);

    const QStringList failed{"Unable to Convert", "Low Disk Space"};
    struct Case {
        const char* name;
        qsizetype limit;
        QList<QStringList> results; // columns 2 and 3 of each row
    };
    const std::vector<Case> cases = {
        {"full in the finishing part", whole.size() - 40, {failed, failed, failed}},
        {"full in the second image",
         streams[1].dataOffset + streams[1].length / 2,
         {failed, failed, {"Pending", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut =
            tmp.File(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        QDir().mkpath(cut);
        const ToolRun run = RunConvert(Dated(QStringList{"--out", cut, "--single"} + images),
                                       FileSizeLimit(static_cast<rlim_t>(c.limit)));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.rows.size(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(run.rows[k], Row(images[k], "Zephyra.pdf", c.results[k][0], c.results[k][1]))
                << k;
        // Nothing converted: the unfinished file goes, as no temporary JPEG stays.
        EXPECT_EQ(FilesIn(cut), QStringList{});
    }
}
