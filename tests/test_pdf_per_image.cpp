/*
 * Tests the writer that turns one image into its own PDF. ConvertOne adds a row for the image and
 * converts it through a temporary JPEG in the run folder. It leaves behind the PDF plus the row's
 * name, status and reason. Checks cover the exact bytes, the cm placement line and media box for
 * each layout and fit, and which images get turned. They also cover colour space, JPEG quality,
 * numbered names, document texts and date, and each way the PDF or its temporary JPEG can fail.
 * Objects are numbered catalog, info, page tree, page, contents, font and image, so every image
 * checked here is object 7.
 */
#include "convert/ConversionRun.h"
#include "convert/ResultList.h"
#include "pdf/FileTexts.h"
#include "pdf/PdfText.h"
#include "pdf/PdfWriter.h"
#include "pdf/RunFiles.h"
#include "support/HookedResultList.h"
#include "support/PdfParse.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"
#include "support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray Latin1(const QString& s) {
    return s.toLatin1();
}

} // namespace

// ---------------------------------------------------------------------------
// The file, byte for byte

TEST_F(WriterFixture, PerImageFileWithUserSettingsByteForByte) {
    const QString image = MakeImage(QStringLiteral("photo.png"), 40, 30, Kind::Colour);
    m_run.m_nFitChoice = 1; // Portrait: no turn
    // Portrait fit with the fixture's default positions places the image top-left, unscaled
    // because it is smaller than the page.
    ASSERT_EQ(ConvertOne(image), 1);

    // The fixture's run quality matches the reference JPEG at 45, the same value "Medium" yields
    // in the quality test below.
    const QByteArray jpeg = ReferenceJpeg(image, 45);
    const QByteArray date = Latin1(FormatPdfDate(kFixedDate, false));
    // Contents /Length 38 is 12 bytes before the cm line, the 18 bytes of "40 0 0 30 0 811 cm" and
    // 8 after it; the newline before endstream is not counted. The image stream is the reference
    // JPEG itself, so its length is jpeg.size().
    QByteArray expected =
        "%PDF-1.2 \r\n"
        "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseOutlines\r\n"
        "/PageLayout /SinglePage\r\n>>\r\nendobj\r\n"
        "2 0 obj\r\n<<\r\n/Producer (Brantiq Software Pvt. Ltd.)\r\n/Author ()\r\n"
        "/CreationDate (D:" +
        date +
        ")\r\n/Creator ()\r\n/Keywords ()\r\n/Subject ()\r\n"
        "/Title ()\r\n/ModDate (D:" +
        date +
        ")\r\n>>\r\nendobj\r\n"
        "3 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [4 0 R ]\r\n/Count 1\r\n>>\r\nendobj\r\n"
        "4 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/MediaBox [0 0 595.44 841.68 ]\r\n"
        "/Resources <<\r\n/Font <<\r\n/F0 6 0 R\r\n>>\r\n/XObject <<\r\n/ 7 0 R\r\n>>\r\n"
        "/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\r\n>>\r\n/Contents [ 5 0 R ]\r\n>>\r\n"
        "endobj\r\n"
        "5 0 obj\r\n<<\r\n/Length 38\r\n/Filter []\r\n>>\r\nstream\r\n"
        "/F0 10 Tf\nq\n40 0 0 30 0 811 cm\n/ Do\nQ\n\nendstream\r\nendobj\r\n"
        "6 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n/Encoding /WinAnsiEncoding\r\n"
        "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Helvetica\r\n/Name /F0\r\n>>\r\nendobj\r\n"
        "7 0 obj\r\n<<\r\n/Length " +
        QByteArray::number(jpeg.size()) +
        "\r\n/Filter [/DCTDecode ]\r\n/Type /XObject\r\n/Subtype /Image\r\n"
        "/ColorSpace /DeviceRGB\r\n/Width 40\r\n/Height 30\r\n/BitsPerComponent 8\r\n"
        "/Name /\r\n>>\r\nstream\r\n" +
        jpeg + "\nendstream\r\nendobj\r\n";
    // The xref begins where the last object ends. Each entry is the first position of "n 0 obj" in
    // the expected bytes, padded by PadXrefOffset.
    const qsizetype xref = expected.size();
    expected += "xref\r\n0 8\r\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 7; ++n) {
        QString offset = QString::number(expected.indexOf(QByteArray::number(n) + " 0 obj\r\n"));
        PadXrefOffset(&offset);
        expected += Latin1(offset) + " 00000 n\r\n";
    }
    expected += "trailer\r\n<<\r\n/Size 8\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" +
                QByteArray::number(xref) + "\r\n%%EOF\r\n";

    const QByteArray written = ReadAll(OutFile(QStringLiteral("photo.pdf")));
    EXPECT_EQ(written, expected);
    const ParsedPdf pdf = ParsePdf(written, 8);
    // Offset 11 is the length of the "%PDF-1.2 \r\n" header; 115 follows from the user catalog's
    // fixed length.
    EXPECT_EQ(pdf.offsets[1], 11);
    EXPECT_EQ(pdf.offsets[2], 115);
    EXPECT_TRUE(QPdfCheck(OutFile(QStringLiteral("photo.pdf"))));
    // The run folder gained its separator and holds the PDF alone.
    EXPECT_TRUE(m_run.m_strSaveFolder.endsWith(u'/'));
    EXPECT_EQ(OutEntries(), QStringList{QStringLiteral("photo.pdf")});
}

// The default writer ignores each of these user settings; even with quality "Low", the image
// matches the reference JPEG at 100.
TEST_F(WriterFixture, PerImageFileWithDefaultSettings) {
    const QString image = MakeImage(QStringLiteral("tall.png"), 200, 300, Kind::Grey);
    // Settings that the defaults must ignore.
    m_run.m_strTitle = QStringLiteral("ignored");
    m_run.m_strAuthor = QStringLiteral("ignored");
    m_run.m_nLayoutMode = 1;
    m_run.m_nFitChoice = 0;
    m_run.m_strPageWidth = QStringLiteral("14");
    m_run.m_nVertPos = 2;
    m_run.m_nHorzPos = 2;
    m_run.m_strQuality = QStringLiteral("Low");
    ASSERT_EQ(ConvertOne(image, /*bDefault=*/true), 1);

    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(QStringLiteral("tall.pdf"))), 8);
    ASSERT_TRUE(pdf.ok);
    EXPECT_EQ(pdf.offsets[1], 11);
    // The default catalog uses /PageMode /UseNone, four bytes shorter than /UseOutlines, so object
    // 2 starts at 111 instead of 115.
    EXPECT_EQ(pdf.offsets[2], 111);
    EXPECT_TRUE(PdfObject(pdf, 1).contains("/PageMode /UseNone\r\n"));
    const QByteArray info = PdfObject(pdf, 2);
    for (const char* line : {"/Author ()\r\n", "/Subject ()\r\n", "/Title ()\r\n"})
        EXPECT_TRUE(info.contains(line)) << line;
    const QByteArray page = PdfObject(pdf, 4);
    EXPECT_TRUE(page.contains("\r\n/MediaBox [0 0 595.44 841.68 ]\r\n"));
    // The default writer writes the contents array without the space after "[" that the user
    // writer puts there.
    EXPECT_TRUE(page.contains("\r\n/Contents [5 0 R ]\r\n"));
    // A 200 x 300 image sits top-left at y = 841 - 300 = 541. Its cm line is 20 bytes, which gives
    // /Length 40.
    EXPECT_EQ(PdfStreamData(PdfObject(pdf, 5)),
              QByteArray("/F0 10 Tf\nq\n200 0 0 300 0 541 cm\n/ Do\nQ\n"));
    EXPECT_TRUE(PdfObject(pdf, 5).contains("/Length 40\r\n"));
    const QByteArray image7 = PdfObject(pdf, 7);
    EXPECT_TRUE(image7.contains("/ColorSpace /DeviceGray\r\n"));
    EXPECT_EQ(PdfStreamData(image7), ReferenceJpeg(image, 100));
    // The defaults stay in the run's copy of the settings.
    EXPECT_EQ(m_run.m_strPageWidth, QStringLiteral("595.44"));
    EXPECT_EQ(m_run.m_strPageHeight, QStringLiteral("841.68"));
    EXPECT_EQ(m_run.m_nVertPos, 0);
    EXPECT_EQ(m_run.m_nHorzPos, 0);
}

// ---------------------------------------------------------------------------
// Placement through the run's operations, on images of the worked sizes

struct PlacementCase {
    const char* name;
    // layout, fit and stretch go into m_nLayoutMode, m_nFitChoice and m_nStretchPercent. The next
    // four go into the width and height choices and the custom sizes.
    int layout, fit, stretch;
    int widthChoice, heightChoice, customWidth, customHeight;
    int vert, horz;
    int imageW, imageH;
    bool bDefault;
    // Holds the expected cm line, the content stream's /Length as text (20 more than the line's
    // length in every case) and the page's media box.
    const char* line;
    const char* length;
    const char* mediaBox;
};

// Lets gtest print a case by its name in test names and failure messages.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementTest : public WriterFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, LineLengthAndMediaBox) {
    const PlacementCase& c = GetParam();
    m_run.m_nLayoutMode = c.layout;
    m_run.m_nFitChoice = c.fit;
    m_run.m_nStretchPercent = c.stretch;
    m_run.m_nWidthChoice = c.widthChoice;
    m_run.m_nHeightChoice = c.heightChoice;
    // Choices 0 and 1 are marked as taken from the list; any other choice uses the custom size.
    m_run.m_bWidthFromList = c.widthChoice == 0 || c.widthChoice == 1;
    m_run.m_bHeightFromList = c.heightChoice == 0 || c.heightChoice == 1;
    m_run.m_nCustomWidth = c.customWidth;
    m_run.m_nCustomHeight = c.customHeight;
    m_run.m_nVertPos = c.vert;
    m_run.m_nHorzPos = c.horz;
    const QString image = MakeImage(QStringLiteral("i.png"), c.imageW, c.imageH, Kind::Colour);
    // With bDefault set, layout and positions are ignored: DefaultsTallerThanThePage draws 500 x
    // 1000 unscaled at x 0 and y = 841 - 1000 = -159.
    ASSERT_EQ(ConvertOne(image, c.bDefault), 1);

    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(QStringLiteral("i.pdf"))), 8);
    ASSERT_TRUE(pdf.ok);
    // WideningTruncates fills the page width: 595 * 859 / 1037 = 492.86 is written as 492, and the
    // top-left y is 841 - 492 = 349.
    const QByteArray content = PdfObject(pdf, 5);
    EXPECT_EQ(PdfStreamData(content), "/F0 10 Tf\nq\n" + QByteArray(c.line) + "\n/ Do\nQ\n");
    // The length is 20 fixed bytes plus the cm line: "560 0 0 841 0 0 cm" has 18, which gives 38.
    EXPECT_TRUE(content.contains("\r\n/Length " + QByteArray(c.length) + "\r\n"));
    // Landscape swaps the box to 841.68 by 595.44, so 1000 x 800 becomes 743 x 595 centred at x =
    // (841 - 743) / 2 = 49. Auto makes the box the image's own size, so the position has no
    // effect.
    EXPECT_TRUE(
        PdfObject(pdf, 4).contains("\r\n/MediaBox [0 0 " + QByteArray(c.mediaBox) + " ]\r\n"))
        << PdfObject(pdf, 4).toStdString();
}

// Sizes and offsets are truncated toward zero. PortraitTopLeft scales 600 x 900 to height 841 and
// width 841 * 600 / 900 = 560.67, written as 560; bottom-right puts x at 595 - 560 = 35 and
// centred at 17. NeverEnlarges centres 100 x 50 at (595 - 100) / 2 = 247 and (841 - 50) / 2 = 395.
// StretchPastTheEdges makes 400 into 1200 and centres it at (595 - 1200) / 2 = -302.5, written as
// -302.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PlacementTest,
    ::testing::Values(PlacementCase{"PortraitTopLeft", 1, 1, 0, 0, 0, 0, 0, 0, 0, 600, 900, false,
                                    "560 0 0 841 0 0 cm", "38", "595.44 841.68"},
                      PlacementCase{"PortraitBottomRight", 1, 1, 0, 0, 0, 0, 0, 2, 2, 600, 900,
                                    false, "560 0 0 841 35 0 cm", "39", "595.44 841.68"},
                      PlacementCase{"PortraitCentred", 1, 1, 0, 0, 0, 0, 0, 1, 1, 600, 900, false,
                                    "560 0 0 841 17 0 cm", "39", "595.44 841.68"},
                      PlacementCase{"NeverEnlarges", 1, 1, 0, 0, 0, 0, 0, 1, 1, 100, 50, false,
                                    "100 0 0 50 247 395 cm", "41", "595.44 841.68"},
                      PlacementCase{"WideningTruncates", 1, 1, 0, 0, 0, 0, 0, 0, 0, 1037, 859,
                                    false, "595 0 0 492 0 349 cm", "40", "595.44 841.68"},
                      PlacementCase{"Landscape", 1, 2, 0, 0, 0, 0, 0, 1, 1, 1000, 800, false,
                                    "743 0 0 595 49 0 cm", "39", "841.68 595.44"},
                      PlacementCase{"AutoCentred", 1, 3, 0, 0, 0, 0, 0, 1, 1, 640, 480, false,
                                    "640 0 0 480 0 0 cm", "38", "640 480"},
                      PlacementCase{"AutoBottomRight", 1, 3, 0, 0, 0, 0, 0, 2, 2, 640, 480, false,
                                    "640 0 0 480 0 0 cm", "38", "640 480"},
                      // Best Fit turns the wide image before saving: placed 480 x 640 upright.
                      PlacementCase{"BestFitTurnsWideImage", 1, 0, 0, 0, 0, 0, 0, 0, 0, 640, 480,
                                    false, "480 0 0 640 0 201 cm", "40", "595.44 841.68"},
                      PlacementCase{"StretchHalf", 2, 0, 50, 0, 0, 0, 0, 1, 1, 333, 201, false,
                                    "166 0 0 100 214 370 cm", "42", "595.44 841.68"},
                      PlacementCase{"StretchPastTheEdges", 2, 0, 300, 0, 0, 0, 0, 1, 1, 400, 400,
                                    false, "1200 0 0 1200 -302 -179 cm", "46", "595.44 841.68"},
                      PlacementCase{"UserPageWidthCustomHeight", 3, 0, 0, 1, 10, 0, 200, 0, 0, 64,
                                    48, false, "595 0 0 200 0 641 cm", "40", "595.44 841.68"},
                      PlacementCase{"UserImageSizeBottomRight", 3, 0, 0, 0, 0, 0, 0, 2, 2, 64, 48,
                                    false, "64 0 0 48 531 0 cm", "38", "595.44 841.68"},
                      PlacementCase{"DefaultsTallerThanThePage", 1, 2, 0, 0, 0, 0, 0, 2, 2, 500,
                                    1000, true, "500 0 0 1000 0 -159 cm", "42", "595.44 841.68"}));

// ---------------------------------------------------------------------------
// What the engine is asked for

TEST_F(WriterFixture, OnlyBestFitWithTheBestFitChoiceTurnsAWideImage) {
    // Only layout 1 with fit 0 on a user run turns an image, and only a wider one: 80 x 60 becomes
    // 60 x 80, while 60 x 80 and 50 x 50 stay as they are.
    const struct {
        int layout, fit, w, h;
        bool bDefault;
        int expectW, expectH;
    } cases[] = {
        {1, 0, 80, 60, false, 60, 80}, {1, 0, 60, 80, false, 60, 80}, {1, 0, 50, 50, false, 50, 50},
        {1, 1, 80, 60, false, 80, 60}, {1, 2, 80, 60, false, 80, 60}, {1, 3, 80, 60, false, 80, 60},
        {2, 0, 80, 60, false, 80, 60}, {3, 0, 80, 60, false, 80, 60}, {1, 0, 80, 60, true, 80, 60},
    };
    int i = 0;
    for (const auto& c : cases) {
        m_run.m_nLayoutMode = c.layout;
        m_run.m_nFitChoice = c.fit;
        // Fixes the stretch percentage for the layout 2 case, so the result does not rest on the
        // fixture's starting value.
        m_run.m_nStretchPercent = 100;
        // Each case gets its own name, so earlier PDFs do not push later ones to numbered names.
        const QString name = QStringLiteral("t%1").arg(i++);
        const QString image = MakeImage(name + QStringLiteral(".png"), c.w, c.h, Kind::Colour);
        ASSERT_EQ(ConvertOne(image, c.bDefault), 1);
        const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(name + QStringLiteral(".pdf"))), 8);
        ASSERT_TRUE(pdf.ok);
        const QByteArray object = PdfObject(pdf, 7);
        const QByteArray size = "/Width " + QByteArray::number(c.expectW) + "\r\n/Height " +
                                QByteArray::number(c.expectH) + "\r\n";
        EXPECT_TRUE(object.contains(size))
            << "layout " << c.layout << " fit " << c.fit << ' ' << c.w << 'x' << c.h;
        // The image object describes the JPEG it carries.
        const JpegFrame frame = ReadJpegFrame(PdfStreamData(object));
        EXPECT_EQ(frame.width, c.expectW);
        EXPECT_EQ(frame.height, c.expectH);
    }
}

// Grey images give one-component JPEGs and DeviceGray. Colour and alpha images both give three
// components and DeviceRGB, so no alpha channel reaches the JPEG.
TEST_F(WriterFixture, ColourSpaceFollowsTheEnginesDepth) {
    const struct {
        Kind kind;
        const char* space;
        int components;
    } cases[] = {
        {Kind::Grey, "/ColorSpace /DeviceGray", 1},
        {Kind::Colour, "/ColorSpace /DeviceRGB", 3},
        {Kind::Alpha, "/ColorSpace /DeviceRGB", 3},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("d%1").arg(i++);
        ASSERT_EQ(ConvertOne(MakeImage(name + QStringLiteral(".png"), 24, 24, c.kind)), 1);
        const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(name + QStringLiteral(".pdf"))), 8);
        ASSERT_TRUE(pdf.ok);
        const QByteArray object = PdfObject(pdf, 7);
        EXPECT_TRUE(object.contains(QByteArray(c.space) + "\r\n")) << c.space;
        const JpegFrame frame = ReadJpegFrame(PdfStreamData(object));
        EXPECT_EQ(frame.components, c.components) << c.space;
        EXPECT_TRUE(frame.baseline);
    }
}

// Only exact words change the quality: "Low" gives 10, "Medium" 45, "Best" 100. Any other word,
// including a different case or an empty string, keeps the value the previous step left.
TEST_F(WriterFixture, QualityWordsAreExactAndOthersKeepTheEnginesQuality) {
    const QString image = MakeImage(QStringLiteral("q.png"), 64, 64, Kind::Colour);
    const QByteArray low = ReferenceJpeg(image, 10);
    const QByteArray medium = ReferenceJpeg(image, 45);
    const QByteArray best = ReferenceJpeg(image, 100);
    ASSERT_NE(low, medium);
    ASSERT_NE(medium, best);
    const struct {
        const char* word;
        const QByteArray* expected;
    } steps[] = {
        {"Low", &low},       {"medium", &low}, // lower case sets nothing: still Low
        {"Medium", &medium}, {"", &medium},    {"Best", &best}, {"BEST", &best}, {"Low", &low},
    };
    // The steps must run in this order, because each expectation depends on the quality the step
    // before it set.
    for (const auto& s : steps) {
        m_run.m_strQuality = QString::fromLatin1(s.word);
        // Emptying the list makes the new row index 0. Its PDF name is read from column 1, because
        // repeats of q.png get numbered names.
        m_list.DeleteAllItems();
        ASSERT_EQ(ConvertOne(image), 1);
        const QString pdfName = m_list.GetItemText(0, 1);
        const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(pdfName)), 8);
        ASSERT_TRUE(pdf.ok);
        EXPECT_EQ(PdfStreamData(PdfObject(pdf, 7)), *s.expected) << '"' << s.word << '"';
    }
}

// ---------------------------------------------------------------------------
// Names

TEST_F(WriterFixture, TakenNamesGetTheFirstFreeNumber) {
    const QString image = MakeImage(QStringLiteral("a.png"), 8, 8, Kind::Colour);
    QDir(m_out.Path()).mkdir(QStringLiteral("a(2).pdf")); // a folder counts as taken too

    // The first call takes the plain name, and the second takes the first free number, 1.
    ASSERT_EQ(ConvertOne(image, false, QStringLiteral("a")), 1);
    EXPECT_EQ(m_list.GetItemText(0, 1), QStringLiteral("a.pdf"));
    ASSERT_EQ(ConvertOne(image, false, QStringLiteral("a")), 1);
    EXPECT_EQ(m_list.GetItemText(1, 1), QStringLiteral("a(1).pdf"));
    // The third call skips a(2).pdf because a folder holds that name, so the first free number is
    // 3; bDefault changes nothing in naming.
    ASSERT_EQ(ConvertOne(image, true, QStringLiteral("a")), 1);
    EXPECT_EQ(m_list.GetItemText(2, 1), QStringLiteral("a(3).pdf"));

    for (const char* name : {"a.pdf", "a(1).pdf", "a(3).pdf"})
        EXPECT_TRUE(ParsePdf(ReadAll(OutFile(QString::fromLatin1(name))), 8).ok) << name;
    // The temporary a.jpeg is gone after each call.
    EXPECT_EQ(OutEntries(), (QStringList{QStringLiteral("a(1).pdf"), QStringLiteral("a(2).pdf"),
                                         QStringLiteral("a(3).pdf"), QStringLiteral("a.pdf")}));
}

// ---------------------------------------------------------------------------
// Document texts and date

TEST(PdfTextString, LiteralWithEscapesOrUtf16Hex) {
    // Text that fits Latin-1 becomes a literal string with "(", ")" and "\" escaped by a
    // backslash. Anything else becomes UTF-16 hex after a FEFF mark, and a character beyond the
    // basic plane takes two four-digit groups.
    const struct {
        QString text;
        QByteArray pdf;
    } cases[] = {
        {QString(), "()"},
        {QStringLiteral("Holiday 2024"), "(Holiday 2024)"},
        {QStringLiteral("a(b)c\\d"), "(a\\(b\\)c\\\\d)"},
        {QStringLiteral("))(("), "(\\)\\)\\(\\()"},
        {QString::fromUtf8("caf\u00e9 \u00ff"), "(caf\xe9 \xff)"},
        {QString::fromUtf8("\u03a9mega"), "<FEFF03A9006D006500670061>"},
        {QString::fromUtf8("(\u20ac)"), "<FEFF002820AC0029>"},
        {QString::fromUtf8("\U0001F600"), "<FEFFD83DDE00>"},
    };
    for (const auto& c : cases) {
        const QString s = PdfTextString(c.text);
        EXPECT_EQ(s.toLatin1(), c.pdf) << c.text.toStdString();
        // The result holds one character per output byte, so toLatin1 loses nothing.
        EXPECT_EQ(s.size(), c.pdf.size()) << "one character per byte";
    }
}

// A real reader must get the texts back unchanged: the title as an escaped Latin-1 literal, the
// author as hex.
TEST_F(WriterFixture, DocumentTextsReachAReaderIntact) {
    m_run.m_strTitle = QString::fromUtf8("Trip (day 1) \\ caf\u00e9");
    m_run.m_strAuthor = QString::fromUtf8("\u0141ukasz \u6771\u4eac");
    m_run.m_strSubject = QString::fromUtf8("10 \u20ac) and (");
    ASSERT_EQ(ConvertOne(MakeImage(QStringLiteral("t.png"), 16, 16, Kind::Colour)), 1);
    const QString path = OutFile(QStringLiteral("t.pdf"));
    const ParsedPdf pdf = ParsePdf(ReadAll(path), 8);
    ASSERT_TRUE(pdf.ok);
    const QByteArray info = PdfObject(pdf, 2);
    EXPECT_TRUE(info.contains("\r\n/Title (Trip \\(day 1\\) \\\\ caf\xe9)\r\n"))
        << info.toStdString();
    EXPECT_TRUE(info.contains("\r\n/Author <FEFF0141") && info.contains("67714EAC>\r\n"));

    // Runs the external pdfinfo tool with UTF-8 output and allows it 30 seconds to finish.
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    const QString out = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // Returns the value after "key:" on the first matching line, trimmed, or an empty string when
    // no line has the key.
    const auto field = [&](const QString& key) {
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(key + u':'))
                return line.mid(key.size() + 1).trimmed();
        }
        return QString();
    };
    EXPECT_EQ(field(QStringLiteral("Title")), m_run.m_strTitle) << out.toStdString();
    EXPECT_EQ(field(QStringLiteral("Author")), m_run.m_strAuthor) << out.toStdString();
    // The subject is trimmed as well, to compare it in the form field returns.
    EXPECT_EQ(field(QStringLiteral("Subject")), m_run.m_strSubject.trimmed()) << out.toStdString();
}

// With no fixed date, both the creation and the modification date come from the clock while the
// file is written.
TEST_F(WriterFixture, UndatedRunsUseTheFilesCreationTime) {
    m_run.m_tFixedPdfDate.reset();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(ConvertOne(MakeImage(QStringLiteral("n.png"), 8, 8, Kind::Colour)), 1);
    const std::time_t after = std::time(nullptr);
    const ParsedPdf pdf = ParsePdf(ReadAll(OutFile(QStringLiteral("n.pdf"))), 8);
    ASSERT_TRUE(pdf.ok);
    const QByteArray info = PdfObject(pdf, 2);
    bool found = false;
    // Each second from one before the call to its end is tried, and both dates must equal the same
    // candidate.
    for (std::time_t t = before - 1; t <= after && !found; ++t) {
        const QByteArray date = Latin1(FormatPdfDate(t, false));
        found = info.contains("/CreationDate (D:" + date + ")\r\n") &&
                info.contains("/ModDate (D:" + date + ")\r\n");
    }
    EXPECT_TRUE(found) << info.toStdString();
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(WriterFixture, UnreadableImageGivesTheEnginesTextAndNoFile) {
    // Bytes that no engine can read make the call return 0. The row carries the engine's own
    // non-empty text, nothing is left in the run folder and no message box appears.
    const QString image = m_images.Write(QStringLiteral("broken.png"), QByteArray("not an image"));
    ASSERT_EQ(ConvertOne(image), 0);
    EXPECT_EQ(m_list.GetItemText(0, 2), QStringLiteral("Unable to Convert"));
    EXPECT_EQ(m_list.GetItemText(0, 3), EngineErrorFor(image));
    EXPECT_FALSE(m_list.GetItemText(0, 3).isEmpty());
    EXPECT_TRUE(OutEntries().isEmpty());
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(WriterFixture, UnsavableTemporaryJpegGivesItsReasonAndNoFile) {
    // The run folder is gone: no file can be made for the engine to save into.
    const QString gone = MakeImage(QStringLiteral("gone.png"), 8, 8, Kind::Colour);
    m_run.m_strSaveFolder = m_out.File(QStringLiteral("gone"));
    ASSERT_EQ(ConvertOne(gone), 0);
    EXPECT_EQ(m_list.GetItemText(0, 2), QStringLiteral("Unable to Convert"));
    // Here the reason is the writer's own fixed text, not an engine message.
    EXPECT_EQ(m_list.GetItemText(0, 3), FileTexts::kTemporaryNotCreated);
    EXPECT_TRUE(OutEntries().isEmpty());
    // The real folder is restored before the second case uses it.
    m_run.m_strSaveFolder = m_out.Path();

    // The engine's save fails half way (no file may grow beyond 100 bytes):
    // the engine's own text, and the temporary file is gone.
    const QString image = MakeImage(QStringLiteral("noise.png"), 64, 64, Kind::Colour);
    // Files are capped at 100 bytes with SIGXFSZ ignored, so the engine's JPEG save fails with an
    // error partway through instead of ending the process.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = ConvertOne(image);
    // The limit and handler are restored before any assertion, so an early return cannot leave the
    // cap on.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    // The second call made row 1, and its failed temporary JPEG is removed as well.
    EXPECT_EQ(m_list.GetItemText(1, 2), QStringLiteral("Unable to Convert"));
    EXPECT_EQ(m_list.GetItemText(1, 3),
              QStringLiteral("The JPEG file could not be written (the disk may be full)"));
    EXPECT_TRUE(OutEntries().isEmpty());
    EXPECT_TRUE(m_ui.Messages().empty());
}

// An image whose PDF name fits in the run folder converts, however long its
// name: the temporary JPEG's name (the base name with ".jpeg", one byte
// longer than the PDF's) is cut short where it would not fit, never inside
// a character, and stays clear of any file already there.
TEST_F(WriterFixture, AnImageWhosePdfNameFitsConvertsWhateverItsTemporaryName) {
    // pathconf gives the longest file name, in bytes, that the run folder's file system accepts.
    const long nNameMax = ::pathconf(QFile::encodeName(m_out.Path()).constData(), _PC_NAME_MAX);
    if (nNameMax < 16 || nNameMax > 4096)
        GTEST_SKIP() << "the run folder's file system sets no usable limit on name lengths";
    // With nNameMax 255, the base is 251 bytes: base.pdf is 255 and fits, while base.jpeg would be
    // 256, so the temporary name must be shortened.
    const qsizetype nBase = qsizetype(nNameMax) - 4; // base + ".pdf" fits exactly
    // Two-byte characters, with one byte of ASCII in front when the count is odd.
    const QString twoByte = QString(nBase % 2, u'a') + QString(nBase / 2, QChar(0xE9));
    // Confirms the characters encode to two bytes each, so a cut by bytes has to drop a whole
    // character.
    ASSERT_EQ(QFile::encodeName(twoByte).size(), nBase);
    const QString ascii(nBase, u'a');
    const struct {
        const char* name;
        QString base;
        QString taken; // a file already in the run folder
    } cases[] = {
        {"ASCII", ascii, {}},
        {"two-byte characters", twoByte, {}},
        {"the short name taken", ascii, ascii.left(nBase - 1) + QStringLiteral(".jpeg")},
    };
    // The third case puts a file at the name an ASCII cut would give, base less one byte plus
    // ".jpeg". The writer must then choose another name and leave that file's bytes alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, with its identity set alongside the path.
        TempFolder out;
        m_run.m_strSaveFolder = out.Path();
        m_run.m_saveFolderId = IdentifyChosenFolder(out.Path());
        m_list.DeleteAllItems();
        const QString image = MakeImage(c.base + QStringLiteral(".png"), 8, 8, Kind::Colour);
        if (!c.taken.isEmpty())
            out.Write(c.taken, QByteArray("someone's"));

        // The failure message prints the row's reason, so a name-length failure shows its cause.
        ASSERT_EQ(ConvertOne(image), 1) << m_list.GetItemText(0, 3).toStdString();
        const QString pdf = c.base + QStringLiteral(".pdf");
        EXPECT_EQ(m_list.GetItemText(0, 1), pdf);
        QStringList expected{pdf};
        if (!c.taken.isEmpty())
            expected << c.taken;
        expected.sort();
        EXPECT_EQ(
            QDir(out.Path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
            expected);
        if (!c.taken.isEmpty()) {
            EXPECT_EQ(ReadAll(out.File(c.taken)), QByteArray("someone's"));
        }
        EXPECT_TRUE(QPdfCheck(out.File(pdf)));
        // Cases one and three share the ASCII base, so the image is removed for MakeImage to write
        // it again.
        QFile::remove(image);
    }
    // The fixture's own folder and identity are restored for the tests that follow.
    m_run.m_strSaveFolder = m_out.Path();
    m_run.m_saveFolderId = IdentifyChosenFolder(m_out.Path());
}

TEST_F(WriterFixture, PdfThatCannotBeCreatedShowsAPlainBoxAndLeavesNoTemporaryFile) {
    // base.pdf is taken, and base(1).pdf is one byte longer than a file name
    // may be in the run folder's file system (base.jpeg still fits).
    const long nNameMax = ::pathconf(QFile::encodeName(m_out.Path()).constData(), _PC_NAME_MAX);
    if (nNameMax < 8 || nNameMax > 4096)
        GTEST_SKIP() << "the run folder's file system sets no usable limit on name lengths";
    // With nNameMax 255, the base is 249 bytes: base.pdf (253) is taken, base(1).pdf (256) cannot
    // be created, and base.jpeg (254) fits.
    const QString base(static_cast<qsizetype>(nNameMax) - 6, u'y');
    const QString image = MakeImage(base + QStringLiteral(".png"), 8, 8, Kind::Colour);
    m_out.Write(base + QStringLiteral(".pdf"), QByteArray("taken"));
    // Failing to create the PDF returns 0 and shows one plain message box instead of a row reason.
    ASSERT_EQ(ConvertOne(image), 0);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].text, QStringLiteral("Unable to create PDF"));
    EXPECT_EQ(m_ui.Messages()[0].kind, MsgKind::Plain);
    // The row names the PDF the writer tried, its reason stays empty, and only the taken file
    // remains, with its bytes unchanged.
    EXPECT_EQ(m_list.GetItemText(0, 1), base + QStringLiteral("(1).pdf"));
    EXPECT_TRUE(m_list.GetItemText(0, 3).isEmpty());
    EXPECT_EQ(OutEntries(), QStringList{base + QStringLiteral(".pdf")});
    EXPECT_EQ(ReadAll(OutFile(base + QStringLiteral(".pdf"))), QByteArray("taken"));
}

TEST_F(WriterFixture, TemporaryJpegThatCannotBeReopenedLeavesThePdfUpToTheImageStream) {
    const QString image = MakeImage(QStringLiteral("r.png"), 16, 16, Kind::Colour);
    // r.pdf is taken, so the writer names the PDF r(1).pdf, which it tells
    // the row after it has written and measured the temporary JPEG and
    // before it copies it: at that moment the JPEG goes away.
    m_out.Write(QStringLiteral("r.pdf"), QByteArray("taken"));
    const QString temp = OutFile(QStringLiteral("r.jpeg"));
    bool bRemoved = false;
    // Once, when the writer first puts a changed PDF name into a row.
    bool bHooked = false;
    // The hook runs after each list update and removes the JPEG on the first kColPdf update only.
    // std::exchange sets the flag and returns its old value.
    HookedResultList list(m_list, HookedResultList::When::After,
                          [&](int, int nCol, const QString&) {
                              if (nCol == kColPdf && !std::exchange(bHooked, true))
                                  bRemoved = QFile::remove(temp);
                          });
    m_run.m_pListResult = &list;
    const int result = ConvertOne(image);
    // The plain list goes back before any assertion, because the hook captures locals of this
    // test.
    m_run.m_pListResult = &m_list;
    ASSERT_TRUE(bRemoved);

    // The PDF stays on disk, cut off after the image object's header: objects 1 to 6 end with
    // endobj and the image stream is left open, while the row reads "Unable to Open File".
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_list.GetItemText(0, 1), QStringLiteral("r(1).pdf"));
    EXPECT_EQ(m_list.GetItemText(0, 2), QStringLiteral("Unable to Convert"));
    EXPECT_EQ(m_list.GetItemText(0, 3), QStringLiteral("Unable to Open File"));
    EXPECT_EQ(OutEntries(), (QStringList{QStringLiteral("r(1).pdf"), QStringLiteral("r.pdf")}));
    const QByteArray written = ReadAll(OutFile(QStringLiteral("r(1).pdf")));
    EXPECT_TRUE(written.startsWith("%PDF-1.2 \r\n1 0 obj\r\n"));
    EXPECT_TRUE(written.endsWith("\r\n/Name /\r\n>>\r\nstream\r\n"))
        << written.right(40).toStdString();
    EXPECT_EQ(written.count("endobj\r\n"), 6);
}
