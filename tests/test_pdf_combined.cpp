/*
 * Tests the writer that packs every pending row's image into one combined PDF. Most cases run
 * twice through a bool parameter that picks the default-settings entry point or the user-settings
 * one. Each test fills the fixture's result list and calls Write, then checks row statuses in
 * column 2, reasons in column 3 and the file's bytes through ParsePdf, PdfObject and
 * PdfStreamData. Objects 1 to 4 are the catalog, info, font and page tree. Each converted row then
 * adds a page n, its content stream n+1 and its image n+2.
 */
#include "pdf/PdfText.h"
#include "support/HookedResultList.h"
#include "support/PdfParse.h"
#include "support/WriterFixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray Latin1(const QString& s) {
    return s.toLatin1();
}

const QString kZephyraPdf = QStringLiteral("Zephyra.pdf");

// Builds the exact page object the combined writer emits for page n, pointing at contents n+1 and
// at image n+2 under the XObject key "/ ". For n = 8 this gives /Contents [9 0 R ] and "/ 10 0 R".
QByteArray ExpectedPage(int n, const QByteArray& mediaBox) {
    return QByteArray::number(n) +
           " 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 4 0 R\r\n/MediaBox [0 0 " + mediaBox +
           " ]\r\n/Resources <<\r\n/Font <<\r\n/F0 3 0 R\r\n>>\r\n/XObject <<\r\n/ " +
           QByteArray::number(n + 2) +
           " 0 R\r\n>>\r\n/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\r\n>>\r\n/Contents [" +
           QByteArray::number(n + 1) + " 0 R ]\r\n>>\r\nendobj\r\n";
}

} // namespace

class CombinedTest : public WriterFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool Default() const { return GetParam(); }
    // True runs WriteCombinedPdfDefault, which the tests below show ignores the run's layout and
    // document texts; false runs the user-settings writer.
    int Write() { return Default() ? m_run.WriteCombinedPdfDefault() : m_run.WriteCombinedPdf(); }
    // Collects the status column of every row in order, so a whole run's outcome compares as one
    // list.
    QStringList Results() const {
        QStringList out;
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            out << m_list.GetItemText(row, 2);
        return out;
    }
};

// Instantiates each TEST_P once per writer; the name generator labels the runs Default and User.
INSTANTIATE_TEST_SUITE_P(Settings, CombinedTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Default" : "User"; });

// With no rows, both writers still produce a complete file with an empty page tree and return 1.
// Only the user writer fills in the title and author, and it escapes the author's parentheses.
TEST_P(CombinedTest, EmptyFileByteForByte) {
    m_run.m_strTitle = QStringLiteral("Album");
    m_run.m_strAuthor = QStringLiteral("Me (again)");
    ASSERT_EQ(Write(), 1);

    const QByteArray date = Latin1(FormatPdfDate(kFixedDate, false));
    const QByteArray author = Default() ? "()" : "(Me \\(again\\))";
    const QByteArray title = Default() ? "()" : "(Album)";
    QByteArray expected =
        "%PDF-1.2 \r\n"
        "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 4 0 R\r\n/PageMode /UseOutlines\r\n"
        "/PageLayout /SinglePage\r\n>>\r\nendobj\r\n"
        "2 0 obj\r\n<<\r\n/Producer (Brantiq Software Pvt. Ltd.)\r\n/Author " +
        author + "\r\n/CreationDate (D:" + date +
        ")\r\n/Creator ()\r\n/Keywords ()\r\n/Subject ()\r\n"
        "/Title " +
        title + "\r\n/ModDate (D:" + date +
        ")\r\n>>\r\nendobj\r\n"
        "3 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n/Encoding /WinAnsiEncoding\r\n"
        "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Helvetica\r\n/Name /F0\r\n>>\r\nendobj\r\n"
        "4 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids []\r\n/Count 0\r\n>>\r\nendobj\r\n";
    // The cross-reference table starts right after the last object, so its offset is the length
    // built so far; startxref repeats this number at the end.
    const qsizetype xref = expected.size();
    expected += "xref\r\n0 5\r\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 4; ++n) {
        // Each entry's offset is where "n 0 obj" first occurs in the expected bytes, passed
        // through PadXrefOffset before it is appended.
        QString offset = QString::number(expected.indexOf(QByteArray::number(n) + " 0 obj\r\n"));
        PadXrefOffset(&offset);
        expected += Latin1(offset) + " 00000 n\r\n";
    }
    expected += "trailer\r\n<<\r\n/Size 5\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" +
                QByteArray::number(xref) + "\r\n%%EOF\r\n";

    const QByteArray written = ReadAll(OutFile(kZephyraPdf));
    EXPECT_EQ(written, expected);
    // Object 2 starts at byte 115: the 11-byte header, then the catalog with /PageMode
    // /UseOutlines.
    EXPECT_EQ(ParsePdf(written, 5).offsets[2], 115);
    EXPECT_TRUE(m_run.m_strSaveFolder.endsWith(u'/'));
    // No row was converted, so the run records no success even though the file was written.
    EXPECT_FALSE(m_run.m_bAnyConverted);
}

// The middle row holds bytes no engine can read. It must fail alone and use no object numbers, so
// rows 1 and 3 become pages 5 and 8.
TEST_P(CombinedTest, WorkedNumberingWithAFailingMiddleRow) {
    const QString first = MakeImage(QStringLiteral("first.png"), 30, 40, Kind::Colour);
    const QString broken =
        m_images.Write(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8 garbage"));
    const QString third = MakeImage(QStringLiteral("third.png"), 20, 10, Kind::Grey);
    for (const QString& path : {first, broken, third})
        AddCombinedRow(path);
    m_run.m_nFitChoice = 1; // Portrait: nothing turned
    m_run.m_strQuality = QStringLiteral("Low");
    ASSERT_EQ(Write(), 1);

    EXPECT_EQ(Results(),
              (QStringList{QStringLiteral("Complete"), QStringLiteral("Unable to Convert"),
                           QStringLiteral("Complete")}));
    EXPECT_EQ(m_list.GetItemText(1, 3), EngineErrorFor(broken));
    EXPECT_TRUE(m_run.m_bAnyConverted);

    // Ten objects plus the free entry 0 give an xref size of 11.
    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 11);
    ASSERT_TRUE(pdf.ok);
    // The page tree is written last but listed fourth.
    for (int n = 1; n <= 10; ++n)
        EXPECT_LE(pdf.offsets[static_cast<std::size_t>(n)], pdf.offsets[4]) << n;
    EXPECT_EQ(PdfObject(pdf, 4), QByteArray("4 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [5 0 R 8 0 R "
                                            "]\r\n/Count 2\r\n>>\r\nendobj\r\n"));
    EXPECT_TRUE(PdfObject(pdf, 1).contains("\r\n/Pages 4 0 R\r\n/PageMode /UseOutlines\r\n"));
    EXPECT_EQ(PdfObject(pdf, 5), ExpectedPage(5, "595.44 841.68"));
    EXPECT_EQ(PdfObject(pdf, 8), ExpectedPage(8, "595.44 841.68"));

    // The default writer ignores the "Low" word and keeps quality 100; the user writer's reference
    // JPEG for "Low" is quality 10.
    const int quality = Default() ? 100 : 10;
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 7)), ReferenceJpeg(first, quality));
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 10)), ReferenceJpeg(third, quality));
    EXPECT_TRUE(
        PdfObject(pdf, 7).contains("/ColorSpace /DeviceRGB\r\n/Width 30\r\n/Height 40\r\n"));
    EXPECT_TRUE(
        PdfObject(pdf, 10).contains("/ColorSpace /DeviceGray\r\n/Width 20\r\n/Height 10\r\n"));
    // Top-left on A4 in both cases: drawn at pixel size.
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 6)),
              QByteArray("/F0 10 Tf\nq\n30 0 0 40 0 801 cm\n/ Do\nQ\n"));
    // The lower edge sits at 841 minus the image height: 841 - 40 = 801 for the first image and
    // 841 - 10 = 831 here, with x at 0 in both.
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 9)),
              QByteArray("/F0 10 Tf\nq\n20 0 0 10 0 831 cm\n/ Do\nQ\n"));

    EXPECT_TRUE(QPdfCheck(OutFile(kZephyraPdf)));
    EXPECT_EQ(OutEntries(), QStringList{kZephyraPdf}); // no Zephyra.jpeg left
}

// A stop after the first row leaves the later rows Pending but still closes the file. It holds one
// page (objects 5 to 7, xref size 8), and Write returns 1.
TEST_P(CombinedTest, StopBetweenRowsFinishesTheFile) {
    for (int i = 0; i < 3; ++i)
        AddCombinedRow(MakeImage(QStringLiteral("s%1.png").arg(i), 12, 12, Kind::Colour));
    // The stop request is set once the first row is marked complete, the way
    // a Stop confirmed while that row was converted takes effect.
    HookedResultList stopping(m_list, HookedResultList::When::Before,
                              [this](int, int nCol, const QString& strText) {
                                  if (nCol == 2 && strText == QStringLiteral("Complete"))
                                      m_run.m_bStopRequested = true;
                              });
    // The writer reports through the hooking list, and its texts still reach m_list, as Results
    // shows.
    m_run.m_pListResult = &stopping;
    ASSERT_EQ(Write(), 1);

    EXPECT_EQ(Results(), (QStringList{QStringLiteral("Complete"), QStringLiteral("Pending"),
                                      QStringLiteral("Pending")}));
    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 8);
    ASSERT_TRUE(pdf.ok);
    EXPECT_TRUE(PdfObject(pdf, 4).contains("\r\n/Kids [5 0 R ]\r\n/Count 1\r\n"));
    EXPECT_TRUE(QPdfCheck(OutFile(kZephyraPdf)));
    EXPECT_EQ(OutEntries(), QStringList{kZephyraPdf});
}

// A stop requested before Write converts nothing, yet the five-object empty file is still written
// and the call returns 1.
TEST_P(CombinedTest, StopBeforeTheFirstRowGivesTheEmptyFile) {
    AddCombinedRow(MakeImage(QStringLiteral("x.png"), 12, 12, Kind::Colour));
    m_run.m_bStopRequested = true;
    ASSERT_EQ(Write(), 1);
    EXPECT_EQ(Results(), QStringList{QStringLiteral("Pending")});
    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 5);
    ASSERT_TRUE(pdf.ok);
    EXPECT_TRUE(PdfObject(pdf, 4).contains("\r\n/Kids []\r\n/Count 0\r\n"));
    EXPECT_FALSE(m_run.m_bAnyConverted);
}

TEST_P(CombinedTest, FileThatCannotBeCreatedShowsAPlainBoxAndTouchesNoRow) {
    AddCombinedRow(MakeImage(QStringLiteral("x.png"), 12, 12, Kind::Colour));
    // A folder with the combined file's name makes creating the file fail.
    ASSERT_TRUE(QDir(m_out.Path()).mkdir(kZephyraPdf));
    // Failing to create the file returns 0 and is reported once as a plain message box, not on any
    // row.
    EXPECT_EQ(Write(), 0);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, QStringLiteral("Unable to create PDF"));
    EXPECT_EQ(m_ui.Messages()[0].kind, MsgKind::Plain);
    EXPECT_EQ(Results(), QStringList{QStringLiteral("Pending")});
    EXPECT_TRUE(m_run.m_strSaveFolder.endsWith(u'/'));
    EXPECT_EQ(OutEntries(), QStringList{kZephyraPdf});
}

TEST_P(CombinedTest, FileThatCannotBeFinishedClaimsNoSuccess) {
    // The process may write no file beyond a small size: the temporary JPEGs
    // of these tiny images fit, the combined file does not.
    const QString a = MakeImage(QStringLiteral("a.png"), 8, 8, Kind::Colour);
    const QString b = MakeImage(QStringLiteral("b.png"), 8, 8, Kind::Colour);
    ASSERT_LT(ReferenceJpeg(a, 100).size(), 1500);
    AddCombinedRow(a);
    AddCombinedRow(b);

    // Caps the size of any file this process writes at 1500 bytes. SIGXFSZ is ignored, so an
    // oversize write fails with an error instead of ending the test process.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = Write();
    // The limit and handler are restored straight after Write, before any assertion can return
    // early and leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // A failure while finishing the file takes back the rows' success. Both rows end failed with
    // the disk reason, m_bAnyConverted stays false and no message box appears.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Results(), (QStringList{QStringLiteral("Unable to Convert"),
                                      QStringLiteral("Unable to Convert")}));
    EXPECT_EQ(m_list.GetItemText(0, 3), QStringLiteral("Low Disk Space"));
    EXPECT_EQ(m_list.GetItemText(1, 3), QStringLiteral("Low Disk Space"));
    EXPECT_FALSE(m_run.m_bAnyConverted);
    EXPECT_TRUE(m_ui.Messages().empty());
    EXPECT_EQ(OutEntries(), QStringList{kZephyraPdf}); // the worker removes it; no temporary file
}

// ---------------------------------------------------------------------------
// Where the two writers differ

TEST_F(WriterFixture, CombinedDefaultsIgnoreTheUsersLayoutAndTexts) {
    // Under the defaults, an 80 x 60 image stays unturned and sits top-left at y = 841 - 60 = 781,
    // whatever fit, width and position the run holds.
    AddCombinedRow(MakeImage(QStringLiteral("w.png"), 80, 60, Kind::Colour));
    m_run.m_nFitChoice = 2; // Landscape, which the defaults do not use
    m_run.m_strPageWidth = QStringLiteral("14");
    m_run.m_nVertPos = 2;
    m_run.m_strTitle = QStringLiteral("not written");
    ASSERT_EQ(m_run.WriteCombinedPdfDefault(), 1);

    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 8);
    ASSERT_TRUE(pdf.ok);
    EXPECT_TRUE(PdfObject(pdf, 2).contains("\r\n/Title ()\r\n"));
    EXPECT_EQ(PdfObject(pdf, 5), ExpectedPage(5, "595.44 841.68"));
    EXPECT_TRUE(PdfObject(pdf, 7).contains("/Width 80\r\n/Height 60\r\n"));
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 6)),
              QByteArray("/F0 10 Tf\nq\n80 0 0 60 0 781 cm\n/ Do\nQ\n"));
    // The default writer leaves its own values in the run's settings, overwriting the page width
    // and vertical position set above.
    EXPECT_EQ(m_run.m_strPageWidth, QStringLiteral("595.44"));
    EXPECT_EQ(m_run.m_nVertPos, 0);
}

TEST_F(WriterFixture, CombinedUserSettingsTurnPlaceAndSizeEachPage) {
    // Best Fit with the "Best Fit" choice: the wide image is turned before it is saved.
    AddCombinedRow(MakeImage(QStringLiteral("wide.png"), 80, 60, Kind::Colour));
    AddCombinedRow(MakeImage(QStringLiteral("tall.png"), 60, 80, Kind::Colour));
    m_run.m_strPageWidth = QStringLiteral("8.5");
    m_run.m_strPageHeight = QStringLiteral("11");
    m_run.m_nVertPos = 1;
    m_run.m_nHorzPos = 1;
    // A subject outside Latin-1 is written as UTF-16 hex after a FEFF mark.
    m_run.m_strSubject = QString::fromUtf8("\u65e5\u672c");
    ASSERT_EQ(m_run.WriteCombinedPdf(), 1);

    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 11);
    ASSERT_TRUE(pdf.ok);
    EXPECT_TRUE(PdfObject(pdf, 2).contains("\r\n/Subject <FEFF65E5672C>\r\n"));
    // The wide image, turned by Best Fit, and the tall one both end as 60 x 80 on a "612 792"
    // page, centred at x = (612 - 60) / 2 = 276 and y = (792 - 80) / 2 = 356.
    for (int page : {5, 8}) {
        EXPECT_EQ(PdfObject(pdf, page), ExpectedPage(page, "612 792"));
        EXPECT_TRUE(PdfObject(pdf, page + 2).contains("/Width 60\r\n/Height 80\r\n")) << page;
        EXPECT_EQ(PdfStreamData(PdfObject(pdf, page + 1)),
                  QByteArray("/F0 10 Tf\nq\n60 0 0 80 276 356 cm\n/ Do\nQ\n"));
    }

    // "Landscape" turns each media box; "Auto" gives each page its image's size.
    const struct {
        int fit;
        QByteArray box1, box2;
    } boxes[] = {{2, "792 612", "792 612"}, {3, "80 60", "60 80"}};
    for (const auto& c : boxes) {
        m_run.m_nFitChoice = c.fit;
        // The statuses go back to Pending so each rerun starts from the same row state as the
        // first write.
        for (int row = 0; row < 2; ++row)
            m_list.SetItemText(row, 2, QStringLiteral("Pending"));
        ASSERT_EQ(m_run.WriteCombinedPdf(), 1);
        const ParsedPdf again = ParsePdf(ReadAll(OutFile(kZephyraPdf)), 11);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(PdfObject(again, 5), ExpectedPage(5, c.box1)) << "fit " << c.fit;
        EXPECT_EQ(PdfObject(again, 8), ExpectedPage(8, c.box2)) << "fit " << c.fit;
    }
}
