// What the writers produce, read back by real PDF readers: qpdf checks the
// structure, pdfinfo gives the pages and media boxes, pdfimages the embedded
// images, and pdftoppm renders the pages so that each image is seen where its
// placement puts it.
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
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kDpi = 36; // one pixel is two points
// A4 as x0, y0, x1, y1 in points, 8.27 by 11.69 inches at 72 points an inch. box[3], the page
// height, is what top-aligned rectangles start from: a 300 point tall image at the top starts at
// 841.68 - 300 = 541.68, which the table cuts to 541.
const QList<double> kA4Box{0, 0, 595.44, 841.68};

// tmp must stay declared before in and out, because their initialisers call tmp.File and members
// are built in declaration order.
struct Folders {
    TempFolder tmp;
    QString in = tmp.File(QStringLiteral("in"));
    QString out = tmp.File(QStringLiteral("out"));
    Folders() {
        QDir().mkpath(in);
        QDir().mkpath(out);
    }
    QString In(const QString& name) const { return in + QLatin1Char('/') + name; }
    QString Out(const QString& name) const { return out + QLatin1Char('/') + name; }
    // The files the run left in the output folder.
    QStringList OutFiles() const {
        // Folders are listed as well as files, so a stray subfolder also fails the comparison.
        // Names come back sorted, which is why the per-image case expects one.pdf before
        // three.pdf.
        return QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Checks a one-image page: the embedded image's size and colour space, the
// media box, and where the image stands on the rendered page.
void ExpectPage(const QString& pdf, int page, const ListedImage& image, const QList<double>& box,
                const QRectF& drawn, QColor colour) {
    SCOPED_TRACE(
        QStringLiteral("%1 page %2").arg(QFileInfo(pdf).fileName()).arg(page).toStdString());
    // All images in the PDF are listed and only those on this page kept, so a second image on the
    // page fails the count check instead of going unseen.
    const QList<ListedImage> all = ListImages(pdf);
    QList<ListedImage> onPage;
    for (const ListedImage& i : all)
        if (i.page == page)
            onPage << i;
    ASSERT_EQ(onPage.size(), 1);
    EXPECT_EQ(onPage[0].width, image.width);
    EXPECT_EQ(onPage[0].height, image.height);
    EXPECT_EQ(onPage[0].color, image.color);
    // JPEG data is expected whatever the input was, PNG and BMP inputs included.
    EXPECT_EQ(onPage[0].enc, QStringLiteral("jpeg"));
    // Stops here on a wrong box, since the placement check below measures against the expected
    // page height box[3], not the one read from the file.
    ASSERT_EQ(MediaBox(pdf, page), box);
    EXPECT_TRUE(StandsAt(RenderPage(pdf, page, kDpi), kDpi, box[3], drawn, colour));
}

// One row of the placement table: the options, the solid image made for the run, and what the
// readers must find.
struct PlacementCase {
    const char* name;
    QStringList options;
    QString file; // the suffix picks the format
    int w, h;
    bool gray;
    // Page, width, height and colour space come first. A turned image is listed with its sides
    // swapped: the 300 by 200 wide.png is expected as 200 by 300.
    ListedImage listed; // width, height and colour space of the embedded image
    QList<double> box;
    QRectF drawn; // in points, from the lower-left corner of the page
};

} // namespace

// In the landscape case the media box swaps to 841.68 by 595.44, and the 1000 by 800 image scaled
// to that height is about 744.3 wide, so centring puts it at x = (841.68 - 744.3) / 2 = 48.7. In
// the --default case the A4 box and the unscaled 500 by 1000 rectangle show that --fit landscape
// and --page-width 8.5 change nothing there.
TEST(PdfReaders, OnePdfPerImageAcrossLayoutsFitsAndPositions) {
    const QColor colour(0xc0, 0x30, 0x20);
    const QColor grey(0x80, 0x80, 0x80);
    // Centred stretch at 50 percent makes 333 by 201 into 166.5 by 100.5 at ((595.44 - 166.5) / 2,
    // (841.68 - 100.5) / 2) = (214.47, 370.59). At 300 percent, 400 by 400 becomes 1200 by 1200
    // with its corner at (-302.28, -179.16), past every edge. The letter page is 8.5 by 11 inches,
    // 612 by 792 points, so the turned 50 by 100 image centres at (281, 346). The grey image stays
    // 200 by 100 against the right edge: 595.44 - 200 = 395.44.
    const std::vector<PlacementCase> cases = {
        {"starting state: a wide image is turned, top left",
         {},
         "wide.png",
         300,
         200,
         false,
         {1, 200, 300, "rgb", ""},
         kA4Box,
         {0, 541, 200, 300}},
        {"best fit portrait, bottom right",
         {"--fit", "portrait", "--vert", "bottom", "--horz", "right"},
         "tall.jpg",
         600,
         900,
         false,
         {1, 600, 900, "rgb", ""},
         kA4Box,
         {35, 0, 560, 841}},
        {"best fit landscape, centred",
         {"--fit", "landscape", "--vert", "center", "--horz", "center"},
         "big.png",
         1000,
         800,
         false,
         {1, 1000, 800, "rgb", ""},
         {0, 0, 841.68, 595.44},
         {49, 0, 743, 595}},
        {"best fit auto: the page takes the image's size",
         {"--fit", "auto", "--vert", "bottom", "--horz", "right"},
         "auto.bmp",
         640,
         480,
         false,
         {1, 640, 480, "rgb", ""},
         {0, 0, 640, 480},
         {0, 0, 640, 480}},
        {"letter page, a wide image turned and centred",
         {"--page-width", "8.5", "--page-height", "11", "--vert", "center", "--horz", "center"},
         "letter.png",
         100,
         50,
         false,
         {1, 50, 100, "rgb", ""},
         {0, 0, 612, 792},
         {281, 346, 50, 100}},
        {"stretch 50 percent, centred",
         {"--layout", "stretch", "--stretch", "50", "--vert", "center", "--horz", "center"},
         "half.png",
         333,
         201,
         false,
         {1, 333, 201, "rgb", ""},
         kA4Box,
         {214, 370, 166, 100}},
        {"stretch 300 percent past every edge",
         {"--layout", "stretch", "--stretch", "300", "--vert", "center", "--horz", "center"},
         "triple.png",
         400,
         400,
         false,
         {1, 400, 400, "rgb", ""},
         kA4Box,
         {-302, -179, 1200, 1200}},
        {"user defined: page width, custom height, top left",
         {"--layout", "user", "--width", "page", "--height", "200"},
         "band.png",
         100,
         50,
         false,
         {1, 100, 50, "rgb", ""},
         kA4Box,
         {0, 641, 595, 200}},
        {"user defined: custom width, image height, bottom centre",
         {"--layout", "user", "--width", "300", "--height", "image", "--vert", "bottom", "--horz",
          "center"},
         "strip.jpg",
         120,
         80,
         false,
         {1, 120, 80, "rgb", ""},
         kA4Box,
         {147, 0, 300, 80}},
        {"default settings: pixel size in the top left corner, past the bottom",
         {"--default", "--fit", "landscape", "--page-width", "8.5"},
         "long.png",
         500,
         1000,
         false,
         {1, 500, 1000, "rgb", ""},
         kA4Box,
         {0, -159, 500, 1000}},
        {"grey image",
         {"--fit", "portrait", "--horz", "right"},
         "grey.png",
         200,
         100,
         true,
         {1, 200, 100, "gray", ""},
         kA4Box,
         {395, 741, 200, 100}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case starts with empty input and output folders.
        Folders f;
        const QString image = f.In(c.file);
        WriteSolidImage(image, c.w, c.h, c.gray ? grey : colour, c.gray);
        const ToolRun run =
            RunConvert(QStringList{"--out", f.out} + c.options + QStringList{image});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The PDF takes the image's base name: wide.png gives wide.pdf.
        const QString pdfName = ImageBaseName(c.file) + QStringLiteral(".pdf");
        ASSERT_EQ(run.rows, (QList<QStringList>{Row(image, pdfName, "Complete")}));
        EXPECT_EQ(f.OutFiles(), QStringList{pdfName});

        const QString pdf = f.Out(pdfName);
        // The structural check comes before the page checks, so a broken file is reported as
        // broken before the readers' results are looked at.
        EXPECT_TRUE(QpdfCheckPasses(pdf));
        EXPECT_EQ(PageCount(pdf), 1);
        ExpectPage(pdf, 1, c.listed, c.box, c.drawn, c.gray ? grey : colour);
    }
}

// With --single every image goes into one Zephyra.pdf, a page each in the order given. The three
// cases also run it under --default and under --quality Low.
TEST(PdfReaders, OnePdfForAllOfOneThreeAndFiftyPages) {
    struct Case {
        int pages;
        QStringList options;
    };
    for (const Case& c : {Case{1, {"--default"}}, Case{3, {}}, Case{50, {"--quality", "Low"}}}) {
        SCOPED_TRACE(c.pages);
        Folders f;
        QStringList images;
        for (int k = 0; k < c.pages; ++k) {
            // Each page gets its own width and colour, so that pages cannot be mixed up.
            images << f.In(QStringLiteral("p%1.png").arg(k, 2, 10, QLatin1Char('0')));
            // Page k's image is 20 + k pixels wide, e.g. 23 for k = 3. The hue steps 7 degrees a
            // page, reaching 343 at page 50.
            WriteSolidImage(images.last(), 20 + k, 80, QColor::fromHsv(k * 7 % 360, 200, 200));
        }
        const ToolRun run =
            RunConvert(QStringList{"--out", f.out, "--single"} + c.options + images);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.rows.size(), c.pages);
        for (int k = 0; k < c.pages; ++k)
            EXPECT_EQ(run.rows[k], Row(images[k], "Zephyra.pdf", "Complete"));
        EXPECT_EQ(f.OutFiles(), QStringList{"Zephyra.pdf"});

        const QString pdf = f.Out(QStringLiteral("Zephyra.pdf"));
        EXPECT_TRUE(QpdfCheckPasses(pdf));
        ASSERT_EQ(PageCount(pdf), c.pages);
        const QList<ListedImage> listed = ListImages(pdf);
        // Exactly one image a page, listed in page order.
        ASSERT_EQ(listed.size(), c.pages);
        for (int k = 0; k < c.pages; ++k) {
            EXPECT_EQ(listed[k].page, k + 1);
            EXPECT_EQ(listed[k].width, 20 + k);
            EXPECT_EQ(listed[k].height, 80);
        }
        // First and last page in full: each shows its own image top left.
        for (int k : {0, c.pages - 1})
            ExpectPage(pdf, k + 1, {k + 1, 20 + k, 80, "rgb", ""}, kA4Box, {0, 761, 20.0 + k, 80},
                       QColor::fromHsv(k * 7 % 360, 200, 200));
    }
}

// A bad file between two good ones, in both modes; the run as a whole still exits with zero.
TEST(PdfReaders, AFailedImageLeavesTheOthersReadable) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        Folders f;
        const QString one = f.In(QStringLiteral("one.png"));
        const QString bad = f.In(QStringLiteral("bad.png"));
        const QString three = f.In(QStringLiteral("three.jpg"));
        WriteSolidImage(one, 100, 150, Qt::blue);
        // Plain text under an image name, so the engine fails on it.
        f.tmp.Write(QStringLiteral("in/bad.png"), "this is no image");
        WriteSolidImage(three, 100, 150, Qt::darkGreen);
        QStringList args{"--out", f.out};
        if (single)
            args << QStringLiteral("--single");
        const ToolRun run = RunConvert(args + QStringList{one, bad, three});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.rows.size(), 3);
        EXPECT_EQ(run.rows[0], Row(one, single ? "Zephyra.pdf" : "one.pdf", "Complete"));
        EXPECT_EQ(run.rows[1].mid(0, 3),
                  (QStringList{bad, single ? "Zephyra.pdf" : "bad.pdf", "Unable to Convert"}));
        // Column 3 holds the reason. Only its presence is checked, since the wording comes from
        // the engine.
        EXPECT_FALSE(run.rows[1].value(3).isEmpty()) << "the engine's reason";
        EXPECT_EQ(run.rows[2], Row(three, single ? "Zephyra.pdf" : "three.pdf", "Complete"));

        // 100 by 150 at the top left: 841.68 - 150 = 691.68.
        const QRectF drawn(0, 691, 100, 150);
        if (single) {
            EXPECT_EQ(f.OutFiles(), QStringList{"Zephyra.pdf"});
            const QString pdf = f.Out(QStringLiteral("Zephyra.pdf"));
            EXPECT_TRUE(QpdfCheckPasses(pdf));
            // The failed image takes no page, so the green image is page 2.
            ASSERT_EQ(PageCount(pdf), 2);
            ExpectPage(pdf, 1, {1, 100, 150, "rgb", ""}, kA4Box, drawn, Qt::blue);
            ExpectPage(pdf, 2, {2, 100, 150, "rgb", ""}, kA4Box, drawn, Qt::darkGreen);
        } else {
            // No bad.pdf is left, though its row names one.
            EXPECT_EQ(f.OutFiles(), (QStringList{"one.pdf", "three.pdf"}));
            for (const auto& [name, colour] : {std::pair{"one.pdf", QColor(Qt::blue)},
                                               std::pair{"three.pdf", QColor(Qt::darkGreen)}}) {
                const QString pdf = f.Out(QString::fromLatin1(name));
                EXPECT_TRUE(QpdfCheckPasses(pdf));
                ExpectPage(pdf, 1, {1, 100, 150, "rgb", ""}, kA4Box, drawn, colour);
            }
        }
    }
}

namespace {

// A result list that asks the run to stop as soon as one given row is
// reported "Complete", the way a user's Stop lands between two images.
class StopAfterRow final : public IResultList {
public:
    // nRow is the row whose "Complete" raises the stop.
    explicit StopAfterRow(int nRow) : m_nRow(nRow) {}
    // The run whose stop is asked for.
    CConversionRun* m_pRun = nullptr;

    int InsertItem(int nRow, const QString& s, int nIcon) override {
        return m_rows.InsertItem(nRow, s, nIcon);
    }
    // The text is stored first, so the row already reads Complete when the stop flag goes up.
    // Column 2 is the status column the test reads back as text[2].
    bool SetItemText(int nRow, int nCol, const QString& s) override {
        const bool ok = m_rows.SetItemText(nRow, nCol, s);
        // Nothing is stopped while m_pRun is null, which is why the test sets it once the run
        // exists.
        if (m_pRun && nRow == m_nRow && nCol == 2 && s == QLatin1String("Complete"))
            m_pRun->m_bStopRequested.store(true);
        return ok;
    }
    bool SetItemIcon(int nRow, int nCol, int nIcon) override {
        return m_rows.SetItemIcon(nRow, nCol, nIcon);
    }
    QString GetItemText(int nRow, int nCol) const override {
        return m_rows.GetItemText(nRow, nCol);
    }
    int GetItemCount() const override { return m_rows.GetItemCount(); }
    void DeleteAllItems() override { m_rows.DeleteAllItems(); }

    // Every call is forwarded to this in-memory list, which the test reads after the run.
    CMemoryResultList m_rows;

private:
    int m_nRow;
};

} // namespace

TEST(PdfReaders, AStopBetweenImagesLeavesCompleteFiles) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        Folders f;
        QStringList images;
        for (int k = 0; k < 3; ++k) {
            images << f.In(QStringLiteral("s%1.png").arg(k));
            WriteSolidImage(images.last(), 100, 150, Qt::magenta);
        }
        ConvertCommand cmd;
        QStringList args{"--out", f.out};
        if (single)
            args << QStringLiteral("--single");
        // An empty string means the command line was accepted.
        ASSERT_EQ(ParseConvertCommand(args + images, &cmd), QString());
        StopAfterRow list(0);
        // The run is built around the list, so the list can only be given the run's address
        // afterwards.
        HeadlessRun headless(cmd, list);
        list.m_pRun = &headless.run;
        RunConversionRows(headless.run);

        const QString pdfName = single ? QStringLiteral("Zephyra.pdf") : QStringLiteral("s0.pdf");
        const auto rows = list.m_rows.Rows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].text[2], QStringLiteral("Complete"));
        // Rows never started keep "Pending".
        EXPECT_EQ(rows[1].text[2], QStringLiteral("Pending"));
        EXPECT_EQ(rows[2].text[2], QStringLiteral("Pending"));
        // One image went in, so in one-file mode the shared file is kept, unlike the run below
        // where no image converts and no Zephyra.pdf is left.
        EXPECT_TRUE(headless.run.m_bAnyConverted.load());
        EXPECT_EQ(f.OutFiles(), QStringList{pdfName});
        const QString pdf = f.Out(pdfName);
        EXPECT_TRUE(QpdfCheckPasses(pdf));
        EXPECT_EQ(PageCount(pdf), 1);
        ExpectPage(pdf, 1, {1, 100, 150, "rgb", ""}, kA4Box, {0, 691, 100, 150}, Qt::magenta);
    }
}

// Three faults: an unknown option, an output folder that does not exist (tmp.File("none") is never
// created), and a stretch of 301, one past the 300 accepted above.
TEST(ConvertTool, AWrongCommandLineExitsWithTwoAndSaysWhy) {
    TempFolder tmp;
    for (const QStringList& args :
         {QStringList{"--out", tmp.Path(), "--bogus", "a.png"},
          QStringList{"--out", tmp.File(QStringLiteral("none")), "a.png"},
          QStringList{"--out", tmp.Path(), "--stretch", "301", "a.png"}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QLatin1String("zephyra-convert: ")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("usage: zephyra-convert --out DIR")));
    }
    // None of the three runs wrote anything.
    EXPECT_TRUE(QDir(tmp.Path()).isEmpty());
}

// --help wins even inside a full command line, and prints exactly ConvertUsage on stdout.
TEST(ConvertTool, HelpPrintsTheUsageAndExitsWithZero) {
    TempFolder tmp;
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"--out", tmp.Path(), "--help", "a.png"}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, ConvertUsage());
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    EXPECT_TRUE(QDir(tmp.Path()).isEmpty());
}

// As the conversion page does: the file for all images goes when no image
// went into it.
TEST(ConvertTool, OneFileWithoutResultLeavesNoZephyraPdf) {
    Folders f;
    const QString broken = f.In(QStringLiteral("broken.png"));
    f.tmp.Write(QStringLiteral("in/broken.png"), "no image");
    // The same broken file given twice gives two rows.
    const ToolRun run = RunConvert({"--out", f.out, "--single", broken, broken});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.rows.size(), 2);
    for (const QStringList& row : run.rows)
        EXPECT_EQ(row.value(2), QStringLiteral("Unable to Convert"));
    // With no image converted, no Zephyra.pdf is left in the output folder.
    EXPECT_EQ(f.OutFiles(), QStringList{});
}

// A file named with a byte that is no part of UTF-8 (here Latin-1 for "é"):
// it is opened by the bytes it was given, and its PDF is named with them.
TEST(ConvertTool, ANameThatIsNoUtf8ConvertsUnderItsOwnBytes) {
    const QByteArray name = "lat\xe9in";
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "file per image");
        Folders f;
        WriteSolidImage(f.In(QStringLiteral("plain.png")), 20, 10, Qt::darkGreen);
        const QByteArray image = QFile::encodeName(f.in) + '/' + name + ".png";
        // The image is made under a plain name and then renamed, since WriteSolidImage takes a
        // QString path.
        ASSERT_EQ(::rename(QFile::encodeName(f.In(QStringLiteral("plain.png"))).constData(),
                           image.constData()),
                  0);
        // The name reaches the tool's command line as bytes, through the shell.
        QProcess p;
        // $0 is the tool and $1 the output folder. $2 is unquoted, so the empty argument vanishes
        // in file-per-image mode. printf turns the octal escape in $3 into the single byte of
        // name.
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec \"$0\" --out \"$1\" $2 \"$(printf \"$3\")\""),
                 QStringLiteral(ZEPHYRA_CONVERT_TOOL), f.out,
                 single ? QStringLiteral("--single") : QString(),
                 f.in + QStringLiteral("/lat\\351in.png")});
        // Gives the tool up to 60 seconds.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray pdf = single ? QByteArray("Zephyra.pdf") : name + ".pdf";
        // Stdout is compared as bytes: image path, PDF name, status and an empty reason, separated
        // by tabs.
        EXPECT_EQ(p.readAllStandardOutput(), image + '\t' + pdf + "\tComplete\t\n");
        const QByteArray written = QFile::encodeName(f.out) + '/' + pdf;
        ASSERT_EQ(::access(written.constData(), F_OK), 0) << "no file " << written.toStdString();
        // The PDF gets a plain name before qpdf is given its QString path.
        ASSERT_EQ(::rename(written.constData(),
                           QFile::encodeName(f.Out(QStringLiteral("check.pdf"))).constData()),
                  0);
        EXPECT_TRUE(QpdfCheckPasses(f.Out(QStringLiteral("check.pdf"))));
        // Only check.pdf remains, so the tool wrote no second PDF under some other name.
        EXPECT_EQ(f.OutFiles(), QStringList{"check.pdf"});
    }
}

// A 16-bit CMYK TIFF, as ImageMagick writes one, goes through the whole
// program into a PDF that qpdf accepts, red on top and blue below as made.
TEST(PdfReaders, ASixteenBitCmykTiffBecomesAPage) {
    // Skipped when no ImageMagick is found at that absolute path.
    const QString magick = QStringLiteral("/usr/bin/convert"); // not a stand-in of that name
    if (!QFileInfo::exists(magick))
        GTEST_SKIP() << "needs ImageMagick";
    Folders f;
    const QString tif = f.In(QStringLiteral("cmyk16.tif"));
    QProcess make;
    // 200 by 300 pixels, red at the top fading to blue at the bottom, stored as 16-bit CMYK.
    make.start(magick, {"-size", "200x300", "gradient:red-blue", "-colorspace", "CMYK", "-depth",
                        "16", tif});
    // -1 waits with no time limit.
    ASSERT_TRUE(make.waitForFinished(-1) && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();

    const ToolRun run = RunConvert({"--out", f.out, tif});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.rows.size(), 1);
    EXPECT_EQ(run.rows[0], Row(tif, "cmyk16.pdf", "Complete"));
    const QString pdf = f.Out(QStringLiteral("cmyk16.pdf"));
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    ASSERT_EQ(PageCount(pdf), 1);
    const QList<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].width, 200);
    EXPECT_EQ(images[0].height, 300);
    // The CMYK input is embedded as RGB.
    EXPECT_EQ(images[0].color, QStringLiteral("rgb"));
    // Drawn from the top-left corner, a point a pixel: 100 x 150 pixels here.
    const QImage page = RenderPage(pdf, 1, kDpi);
    ASSERT_GE(page.height(), 150);
    // Column 50 is mid-width. Rows 3 and 146 lie just inside the top and bottom of the 150 drawn
    // rows, so the gradient there is still near pure red and pure blue.
    const QColor top = page.pixelColor(50, 3), bottom = page.pixelColor(50, 146);
    EXPECT_TRUE(top.red() > 220 && top.blue() < 40) << top.name().toStdString();
    EXPECT_TRUE(bottom.blue() > 220 && bottom.red() < 40) << bottom.name().toStdString();
}
