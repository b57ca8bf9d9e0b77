// Conversion under an address-space limit: each run in a child process of
// its own, whose limit is what it maps when it starts plus a headroom in
// proportion to the images, under a watchdog that kills a run that does not
// end. On all cores, every image that one image at a time converts under a
// limit converts too, and no run hangs.
#include "ConvertCommand.h"
#include "ImageSamples.h"
#include "convert/ConversionRun.h"
#include "convert/LookAhead.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWatchdogSeconds = 120;

// Big photos (with noise, so that they take a photo's time) between small
// images of every kind, and one that is no image.
struct Images {
    TempFolder folder;
    QStringList files;
    std::int64_t nPhotoBytes = 0; // one photo's decoded pixels

    Images() {
        // A 24-megapixel photo: with the program's own memory, helpers that
        // each hold one take several hundred megabytes.
        const int width = 6000, height = 4000;
        nPhotoBytes = std::int64_t(width) * height * 3;
        QImage photo = samples::Quadrants(width, height);
        std::uint32_t noise = 7;
        for (int y = 0; y < height; ++y) {
            uchar* row = photo.scanLine(y);
            for (int x = 0; x < width * 3; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                row[x] = uchar(row[x] ^ (noise & 15));
            }
        }
        const QByteArray jpeg = samples::Jpeg(photo, 85);
        const QImage small = samples::Quadrants(300, 200);
        const QByteArray others[] = {
            samples::Encode(small, "png"),
            samples::Encode(small, "bmp"),
            samples::Tiff({small}),
            samples::Ico({samples::Quadrants(64, 64)}),
            samples::Jpeg(small.convertToFormat(QImage::Format_Grayscale8)),
            QByteArray("no image"),
            samples::Encode(small.transformed(QTransform().rotate(90)), "png"),
            samples::Jpeg(small, 60),
        };
        const char* suffixes[] = {"png", "bmp", "tif", "ico", "jpg", "jpg", "png", "jpg"};
        for (int i = 0; i < 8; ++i) {
            files << folder.Write(QStringLiteral("photo%1.jpg").arg(i), jpeg);
            files << folder.Write(QStringLiteral("small%1.%2").arg(i).arg(suffixes[i]), others[i]);
        }
    }
};

struct Outcome {
    bool bEnded = false; // within the watchdog's bound, and not by a signal
    QStringList rows;    // each row's result and error
};

// In the child: limits the address space to what it maps now plus the
// headroom, converts the images into one PDF and writes each row's result
// and error into the pipe.
[[noreturn]] void ConvertInChild(int fd, const Images& images, const QString& strOut, bool bAhead,
                                 std::int64_t nHeadroom) {
    long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlimit limit{rlim_t(pages * ::sysconf(_SC_PAGESIZE) + nHeadroom),
                       rlim_t(pages * ::sysconf(_SC_PAGESIZE) + nHeadroom)};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        ::_exit(3);
    ConvertCommand cmd;
    if (!ParseConvertCommand(
             QStringList{"--out", strOut, "--single", "--quality", "Medium"} + images.files, &cmd)
             .isEmpty())
        ::_exit(4);
    cmd.bOneAtATime = !bAhead;
    CMemoryResultList list;
    HeadlessRun headless(cmd, list);
    // Eight helpers, whatever else the machine is doing.
    CLookAhead::Limits limits;
    limits.nHelpers = 8;
    limits.nMaxAhead = 16;
    headless.run.m_lookAheadLimits = limits;
    headless.run.SetBusy(true);
    RunConversionRows(headless.run);
    QByteArray report;
    for (int i = 0; i < list.GetItemCount(); ++i)
        report += (list.GetItemText(i, kColResult) + u'|' + list.GetItemText(i, kColError) + u'\n')
                      .toUtf8();
    const bool bWritten =
        ::write(fd, report.constData(), std::size_t(report.size())) == report.size();
    ::_exit(bWritten ? 0 : 5);
}

Outcome ConvertUnderLimit(const Images& images, bool bAhead, std::int64_t nHeadroom) {
    TempFolder out;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ConvertInChild(fds[1], images, out.File(QStringLiteral(".")), bAhead, nHeadroom);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "no child";
        return {};
    }
    // Reads the report until the child closes the pipe, or until the
    // watchdog's bound has passed: then the child is killed.
    QByteArray report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
    bool bTimedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            bTimedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        report.append(buffer, got);
    }
    ::close(fds[0]);
    if (bTimedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome outcome;
    outcome.bEnded = !bTimedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.rows = QString::fromUtf8(report).split(u'\n', Qt::SkipEmptyParts);
    return outcome;
}

} // namespace

TEST(MemoryLimit, AllCoresConvertWhatOneImageAtATimeConvertsAndNeverHang) {
    const Images images;
    // Headrooms of a few photos: enough for one image at a time, not for
    // every helper to hold a photo at once.
    for (const double photos : {2.2, 4.4, 8.7}) {
        const auto nHeadroom = std::int64_t(photos * double(images.nPhotoBytes));
        SCOPED_TRACE(QStringLiteral("headroom %1 MiB").arg(nHeadroom >> 20).toStdString());
        const Outcome alone = ConvertUnderLimit(images, false, nHeadroom);
        const Outcome ahead = ConvertUnderLimit(images, true, nHeadroom);
        ASSERT_TRUE(alone.bEnded);
        EXPECT_TRUE(ahead.bEnded);
        ASSERT_EQ(alone.rows.size(), images.files.size());
        ASSERT_EQ(ahead.rows.size(), images.files.size());
        for (int i = 0; i < alone.rows.size(); ++i) {
            SCOPED_TRACE(images.files[i].toStdString());
            if (alone.rows[i].startsWith(kResultComplete)) {
                EXPECT_EQ(ahead.rows[i].toStdString(), alone.rows[i].toStdString());
            }
        }
        // One image at a time has room for every image under these limits.
        EXPECT_EQ(alone.rows.filter(kResultComplete).size(), images.files.size() - 1);
    }
}
