// One PDF file compared byte for byte with the one kept in tests/data.
//
// After an intended change of the file layout, write a new golden file with
//   ZEPHYRA_REGENERATE_GOLDEN=1 build/test/tests/test_readers --gtest_filter='Golden.*'
// check it (qpdf --check, a viewer) and commit it with the change. The test
// never skips: a missing golden file fails it, and a run that writes one
// still compares against what it wrote.
#include "ConvertCommand.h"
#include "convert/ConversionRun.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "readers/PdfReaders.h"
#include "readers/QtPrint.h"
#include "support/TestFiles.h"
#include "wizard/ConversionSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/ZoneScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

const QString kData = QStringLiteral(ZEPHYRA_SOURCE_DIR "/tests/data/");

} // namespace

TEST(Golden, OnePdfPerImageMatchesTheKeptFileByteForByte) {
    const ZoneScope zone("UTC");
    TempFolder tmp;
    const QString fixture = kData + QStringLiteral("golden-fixture.png");
    ConvertCommand cmd;
    // A wide image under Best Fit: turned, then centred; texts that need escaping.
    ASSERT_EQ(ParseConvertCommand({"--out", tmp.Path(), "--vert", "center", "--horz", "center",
                                   "--title", "Golden (fixture)", "--author", "Zephyra tests",
                                   "--subject", "One small image", fixture},
                                  &cmd),
              QString());
    CMemoryResultList list;
    HeadlessRun headless(cmd, list);
    CConversionRun& run = headless.run;
    run.m_tFixedPdfDate = std::time_t{1715572805}; // 2024-05-13 04:00:05 UTC
    RunConversionRows(run);
    ASSERT_EQ(list.GetItemText(0, 2), QStringLiteral("Complete"))
        << list.GetItemText(0, 3).toStdString();

    const QString pdf = tmp.File(QStringLiteral("golden-fixture.pdf"));
    const QByteArray written = ReadAll(pdf);
    const QString golden = kData + QStringLiteral("golden-fixture.pdf");
    if (std::getenv("ZEPHYRA_REGENERATE_GOLDEN") != nullptr) {
        QFile::remove(golden);
        ASSERT_TRUE(QFile::copy(pdf, golden));
        std::cout << "wrote " << golden.toStdString() << '\n';
    }
    ASSERT_TRUE(QFileInfo::exists(golden)) << "missing " << golden.toStdString();
    EXPECT_TRUE(QpdfCheckPasses(golden));
    const QByteArray expected = ReadAll(golden);
    ASSERT_FALSE(expected.isEmpty()) << "empty " << golden.toStdString();
    if (written != expected) {
        qsizetype at = 0;
        while (at < written.size() && at < expected.size() && written[at] == expected[at])
            ++at;
        FAIL() << "differs from byte " << at << " on (" << written.size() << " bytes written, "
               << expected.size() << " kept)\nwritten: "
               << written.mid(std::max<qsizetype>(0, at - 40), 80).toStdString()
               << "\nkept:    " << expected.mid(std::max<qsizetype>(0, at - 40), 80).toStdString();
    }
}
