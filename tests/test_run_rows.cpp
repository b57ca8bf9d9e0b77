#include "ConvertCommand.h"
#include "convert/ConversionRun.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "readers/QtPrint.h"
#include "support/TestFiles.h"
#include "wizard/ConversionSettings.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

ConvertCommand Parse(const QString& out, const QStringList& options, const QStringList& files) {
    QDir().mkpath(out);
    ConvertCommand cmd;
    EXPECT_EQ(ParseConvertCommand(QStringList{"--out", out} + options + files, &cmd), QString());
    return cmd;
}

// A run set up as zephyra-convert sets it up, on an in-memory list.
struct RowsRun {
    TempFolder tmp;
    QString out = tmp.File(QStringLiteral("out"));
    CMemoryResultList list;
    HeadlessRun headless;
    CConversionRun& run = headless.run;

    RowsRun(const QStringList& options, const QStringList& files)
        : headless(Parse(out, options, files), list) {}
    QStringList Column(int nCol) const {
        QStringList texts;
        for (const auto& row : list.Rows())
            texts << row.text[static_cast<std::size_t>(nCol)];
        return texts;
    }
    QStringList OutFiles() const {
        return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

TEST(RunRows, BaseNameIsTheNameUpToItsFirstDot) {
    EXPECT_EQ(ImageBaseName(QStringLiteral("holiday.beach.jpg")), QStringLiteral("holiday"));
    EXPECT_EQ(ImageBaseName(QStringLiteral("a.png")), QStringLiteral("a"));
    EXPECT_EQ(ImageBaseName(QStringLiteral("README")), QString());
    EXPECT_EQ(ImageBaseName(QStringLiteral(".hidden.png")), QString());
}

TEST(RunRows, EachImageGetsItsRowItsPdfNameAndItsResult) {
    // Created before the run so that the fixture can write the images.
    TempFolder images;
    const auto write = [&](const QString& name) {
        const QString path = images.File(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(30, 40, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    };
    const QString holiday = write(QStringLiteral("holiday.beach.png"));
    const QString readme = write(QStringLiteral("README"));
    const QString a = write(QStringLiteral("a.png"));
    const QString a2 = write(QStringLiteral("sub/a.jpg.png"));
    // In the root folder, whose name already ends with the separator.
    const QString missing = QStringLiteral("/zephyra-missing.png");

    RowsRun r({}, {holiday, readme, a, a2, missing});
    RunConversionRows(r.run,
                      [](const QString& s) { return s.endsWith(QLatin1String(".pdf")) ? 7 : 3; });

    EXPECT_EQ(r.Column(0), (QStringList{holiday, readme, a, a2, missing}));
    EXPECT_EQ(r.Column(1),
              (QStringList{"holiday.pdf", ".pdf", "a.pdf", "a(1).pdf", "zephyra-missing.pdf"}));
    EXPECT_EQ(r.Column(2),
              (QStringList{"Complete", "Complete", "Complete", "Complete", "Unable to Convert"}));
    EXPECT_FALSE(r.Column(3).last().isEmpty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.list.GetItemIcon(i, 0), 3);
        EXPECT_EQ(r.list.GetItemIcon(i, 1), 7);
        EXPECT_EQ(r.list.GetItemIcon(i, 2), IResultList::kNoIcon);
    }
    EXPECT_TRUE(r.run.m_bAnyConverted.load());
    EXPECT_EQ(r.OutFiles(), (QStringList{".pdf", "a(1).pdf", "a.pdf", "holiday.pdf"}));
}

TEST(RunRows, OneFileForAllNamesEveryRowAfterIt) {
    TempFolder images;
    QImage img(30, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString one = images.File(QStringLiteral("one.png"));
    const QString two = images.File(QStringLiteral("two.png"));
    ASSERT_TRUE(img.save(one) && img.save(two));

    RowsRun r({"--single", "--default"}, {one, two});
    RunConversionRows(r.run);
    EXPECT_EQ(r.Column(1), (QStringList{"Zephyra.pdf", "Zephyra.pdf"}));
    EXPECT_EQ(r.Column(2), (QStringList{"Complete", "Complete"}));
    EXPECT_EQ(r.list.GetItemIcon(0, 1), IResultList::kNoIcon);
    EXPECT_TRUE(r.run.m_bAnyConverted.load());
    EXPECT_EQ(r.OutFiles(), QStringList{"Zephyra.pdf"});
}

TEST(RunRows, AStopBeforeTheFirstImageLeavesEveryRowPending) {
    TempFolder images;
    QImage img(30, 40, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString one = images.File(QStringLiteral("one.png"));
    ASSERT_TRUE(img.save(one));
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        RowsRun r(single ? QStringList{"--single"} : QStringList{}, {one, one});
        r.run.m_bStopRequested.store(true);
        RunConversionRows(r.run);
        EXPECT_EQ(r.Column(2), (QStringList{"Pending", "Pending"}));
        EXPECT_FALSE(r.run.m_bAnyConverted.load());
        if (single) {
            // The combined writer is still called: it writes a file without pages.
            EXPECT_EQ(r.OutFiles(), QStringList{"Zephyra.pdf"});
            EXPECT_TRUE(ReadAll(r.out + QStringLiteral("/Zephyra.pdf")).contains("/Count 0\r\n"));
        } else {
            EXPECT_EQ(r.OutFiles(), QStringList{});
        }
    }
}

TEST(RunRows, AnEmptyImageListMakesNoRows) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        RowsRun r(single ? QStringList{"--single"} : QStringList{}, {"unused.png"});
        r.headless.fileNames.clear();
        r.headless.folders.clear();
        RunConversionRows(r.run);
        EXPECT_EQ(r.list.GetItemCount(), 0);
        EXPECT_FALSE(r.run.m_bAnyConverted.load());
        EXPECT_EQ(r.OutFiles(), single ? QStringList{"Zephyra.pdf"} : QStringList{});
    }
}
