/*
 * Unit tests for the helpers that lay an image onto a PDF page. They cover turning page-size texts
 * from inches into points, reading a whole number from a point text, shrinking an image into a
 * page box, choosing the page's orientation or size, placing the image, scaling by a percent,
 * picking a user-size side, and writing the placement line with its stream length. Each test runs
 * a table of inputs against expected values, including extreme ones that must saturate or stay
 * defined. The tests share no state and may run in any order.
 */
#include "pdf/PageGeometry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <climits>

namespace {

// The page-size list's inch texts. Their point texts are checked against
// inches x 72 computed here in whole hundredths, written without trailing
// zeros, so a mistyped row in the table under test shows up.
const char* const kListInches[] = {"3.87",  "3.94", "4.12",  "4.13", "4.33", "5.83",  "6.38",
                                   "6.93",  "7.17", "7.25",  "7.5",  "7.75", "7.87",  "8.27",
                                   "8.5",   "8.66", "9.02",  "9.5",  "9.84", "10.12", "10.5",
                                   "10.75", "11",   "11.69", "13",   "14"};

// Works in integers so no floating rounding can hide a bad row. For example, "8.27" becomes 827
// hundredths, times 72 is 59544, written as "595.44".
QString TimesSeventyTwo(const QString& inches) {
    const QStringList parts = inches.split(u'.');
    long hundredths = parts[0].toLong() * 100;
    if (parts.size() == 2)
        hundredths += parts[1].leftJustified(2, u'0').toLong();
    const long points = hundredths * 72; // in hundredths of a point
    QString text = QString::number(points / 100);
    if (points % 100 != 0) {
        // Zero-padding to two digits keeps a remainder such as 5 as ".05" rather than ".5".
        QString frac = QStringLiteral("%1").arg(points % 100, 2, 10, QLatin1Char('0'));
        // Trailing zeros are dropped, so a hypothetical "1.05" (7560) reads "75.6", not "75.60".
        while (frac.endsWith(u'0'))
            frac.chop(1);
        text += u'.' + frac;
    }
    return text;
}

} // namespace

TEST(InchesToPoints, EveryListSizeMapsToSeventyTwoPointsPerInch) {
    for (const char* inches : kListInches)
        EXPECT_EQ(InchesToPoints(QString::fromLatin1(inches)),
                  TimesSeventyTwo(QString::fromLatin1(inches)))
            << inches;
    // Pins two rows by hand as well, in case the helper above and the function share a mistake.
    EXPECT_EQ(InchesToPoints(QStringLiteral("8.27")), QStringLiteral("595.44"));
    EXPECT_EQ(InchesToPoints(QStringLiteral("14")), QStringLiteral("1008"));
}

// Only exact list texts convert. Padded, zero-extended, already-converted or empty texts come back
// as given.
TEST(InchesToPoints, OtherTextsPassUnchanged) {
    for (const char* text : {"595.44", "841.68", "8.50", " 8.5", "8.5 ", "", "A4", "11.690"})
        EXPECT_EQ(InchesToPoints(QString::fromLatin1(text)), QString::fromLatin1(text))
            << '"' << text << '"';
}

// Behaves like atoi: it skips leading whitespace, takes one sign, stops at the first non-digit,
// gives 0 when no digit follows, and clamps out-of-range values to INT_MAX or INT_MIN.
TEST(WholePoints, ReadsLeadingIntegerLikeTheCRuntime) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"595.44", 595},
        {"841.68", 841},
        {"1008", 1008},
        {"  12abc", 12},
        {"\t\n 5", 5},
        {"-3", -3},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"1e3", 1},
        {".5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholePoints(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

// Height is clamped first, giving width w*boxH/h. If the width still exceeds the box, it is
// clamped, giving height h*boxW/w. Results are truncated, for example 600x900 in 595x841 gives
// 600*841/900 = 560.67, so 560.
TEST(FitWithin, ShrinksKeepingRatioAndNeverEnlarges) {
    const struct {
        int w, h, boxW, boxH;
        int expectW, expectH;
    } cases[] = {
        {1037, 859, 595, 841, 595, 492}, // height fits, width clamps; 492.99... truncates
        {600, 900, 595, 841, 560, 841},  // height clamps first
        {1000, 800, 841, 595, 743, 595},
        {100, 50, 595, 841, 100, 50},     // smaller than the box: unchanged
        {595, 841, 595, 841, 595, 841},   // exactly the box
        {2000, 100, 595, 841, 595, 29},   // width clamps, height truncates
        {3000, 9000, 595, 841, 280, 841}, // 3000*841/9000 = 280.33
        {900, 1300, 595, 841, 582, 841},  // 582.23
        {1300, 1000, 595, 841, 595, 457}, // 457.69
        {5000, 1000, 595, 841, 595, 119},
        {800, 5000, 100, 100, 16, 100},
    };
    for (const auto& c : cases) {
        int w = c.w, h = c.h;
        FitWithin(&w, &h, c.boxW, c.boxH);
        EXPECT_EQ(w, c.expectW) << c.w << 'x' << c.h << " in " << c.boxW << 'x' << c.boxH;
        EXPECT_EQ(h, c.expectH) << c.w << 'x' << c.h << " in " << c.boxW << 'x' << c.boxH;
    }
}

TEST(FitWithin, SecondStepUsesTheFirstStepsResult) {
    // Height clamps to 100 giving width 400 / (300/100) = 133, which then
    // exceeds the box width 50: height becomes trunc(100 * 50 / 133) = 37.
    int w = 400, h = 300;
    FitWithin(&w, &h, 50, 100);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 37);
}

TEST(FitWithin, AbsurdBoxesStayDefined) {
    // Page texts are user data in the end; no input may make the arithmetic undefined.
    int w = 10, h = 0;
    // Height 0 exceeds -5 and clamps to it. The width here comes from a zero ratio, so only the
    // height is checked.
    FitWithin(&w, &h, 5, -5);
    EXPECT_EQ(h, -5);
    w = 1, h = 5;
    // These calls are only required to return. No result is asserted.
    FitWithin(&w, &h, INT_MIN, 1);
    w = INT_MAX, h = INT_MAX;
    FitWithin(&w, &h, INT_MIN, INT_MIN);
    SUCCEED();
}

// vert 0 sets y to H-h, vert 1 to half of it and vert 2 to 0. horz 0 sets x to 0, horz 1 to half
// of W-w and horz 2 to W-w. For example, 100x50 on 595x841 centred gives x = 495/2 = 247 and y =
// 791/2 = 395.
TEST(ImagePosition, EveryPositionSetting) {
    const struct {
        int w, h, W, H, vert, horz;
        int x, y;
    } cases[] = {
        {560, 841, 595, 841, 0, 0, 0, 0},
        {560, 841, 595, 841, 2, 2, 35, 0},
        {560, 841, 595, 841, 1, 1, 17, 0},
        {100, 50, 595, 841, 1, 1, 247, 395},
        {100, 50, 595, 841, 0, 2, 495, 791},
        {100, 50, 595, 841, 2, 0, 0, 0},
        {743, 595, 841, 595, 1, 1, 49, 0},
        // Larger than the page: negative corners, halving toward zero (-3 / 2 = -1).
        {598, 844, 595, 841, 1, 1, -1, -1},
        {1200, 1200, 595, 841, 1, 1, -302, -179},
        {500, 1000, 595, 841, 0, 0, 0, -159},
        // Extreme page sizes saturate instead of overflowing.
        {100, 100, INT_MIN, INT_MIN, 0, 2, INT_MIN, INT_MIN},
        {-100, -100, INT_MAX, INT_MAX, 0, 2, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        const ImageCorner corner = ImagePosition(c.w, c.h, c.W, c.H, c.vert, c.horz);
        EXPECT_EQ(corner.nX, c.x) << c.w << 'x' << c.h << " vert " << c.vert << " horz " << c.horz;
        EXPECT_EQ(corner.nY, c.y) << c.w << 'x' << c.h << " vert " << c.vert << " horz " << c.horz;
    }
}

// Every case starts from a 595x841 box. Choice 1 fits as is. Choice 2 swaps the box to 841x595
// first. Choice 0 swaps only when the image is wider than tall. Choice 3 sets the box to the
// image's own size and leaves the image alone.
TEST(BestFitSize, FitChoicesTurnOrReplaceThePage) {
    const struct {
        int fit, w, h;
        int drawnW, drawnH, boxW, boxH;
    } cases[] = {
        {1, 600, 900, 560, 841, 595, 841}, // Portrait
        {1, 100, 50, 100, 50, 595, 841},   // never enlarges
        {1, 1037, 859, 595, 492, 595, 841},
        {2, 1000, 800, 743, 595, 841, 595}, // Landscape: the page is turned for any image
        {2, 300, 900, 198, 595, 841, 595},
        {0, 1000, 800, 743, 595, 841, 595}, // Best Fit: turned for a wider-than-tall image
        {0, 800, 800, 595, 595, 595, 841},  // square: not turned
        {0, 600, 900, 560, 841, 595, 841},
        {3, 640, 480, 640, 480, 640, 480}, // Auto: the page takes the image's size
        {3, 5000, 6000, 5000, 6000, 5000, 6000},
        {7, 600, 900, 560, 841, 595, 841}, // unknown choice: as Portrait
    };
    for (const auto& c : cases) {
        // The box is passed by pointer because choices 0, 2 and 3 rewrite it.
        int w = c.w, h = c.h, W = 595, H = 841;
        BestFitSize(&w, &h, &W, &H, c.fit);
        EXPECT_EQ(w, c.drawnW) << "fit " << c.fit << ' ' << c.w << 'x' << c.h;
        EXPECT_EQ(h, c.drawnH) << "fit " << c.fit << ' ' << c.w << 'x' << c.h;
        EXPECT_EQ(W, c.boxW) << "fit " << c.fit << ' ' << c.w << 'x' << c.h;
        EXPECT_EQ(H, c.boxH) << "fit " << c.fit << ' ' << c.w << 'x' << c.h;
    }
}

// Each side becomes side*percent/100, truncated: 333 at 50% is 166.5, so 166. A product beyond int
// saturates at INT_MAX, as the last row shows.
TEST(StretchSize, TruncatesTowardZero) {
    const struct {
        int w, h, percent, expectW, expectH;
    } cases[] = {
        {333, 201, 50, 166, 100},
        {400, 400, 300, 1200, 1200},
        {1, 1, 1, 0, 0},
        {199, 99, 100, 199, 99},
        {65535, 65535, 300, 196605, 196605},
        {INT_MAX, 3, 300, INT_MAX, 9},
    };
    for (const auto& c : cases) {
        int w = c.w, h = c.h;
        StretchSize(&w, &h, c.percent);
        EXPECT_EQ(w, c.expectW) << c.w << " at " << c.percent;
        EXPECT_EQ(h, c.expectH) << c.h << " at " << c.percent;
    }
}

// Choice 0 returns the first side and choice 1 the second, whatever the flag says. Any other
// choice returns the first side when fromList is set and otherwise the last argument.
TEST(UserSizeSide, ChoiceIsTestedBeforeTheListFlag) {
    const struct {
        int choice;
        bool fromList;
        int expect;
    } cases[] = {
        {0, false, 640},  {0, true, 640},  {1, false, 595}, {1, true, 595},
        {10, false, 200}, {10, true, 640}, {5, false, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserSizeSide(640, 595, c.choice, c.fromList, 200), c.expect)
            << "choice " << c.choice << " fromList " << c.fromList;
}

// The line is the PDF cm operator "w 0 0 h x y cm", which scales the image to w by h and moves it
// to x, y. The length is that line's size plus the 20 characters around it, so a 20-character line
// gives "40".
TEST(PlacementLine, LineAndLengthAgreeByteForByte) {
    const struct {
        int w, h, x, y;
        const char* line;
        const char* length;
    } cases[] = {
        {595, 492, 0, 349, "595 0 0 492 0 349 cm", "40"},
        {560, 841, 0, 0, "560 0 0 841 0 0 cm", "38"},
        {500, 1000, 0, -159, "500 0 0 1000 0 -159 cm", "42"},
        {1200, 1200, -302, -179, "1200 0 0 1200 -302 -179 cm", "46"},
        {200, 300, 0, 541, "200 0 0 300 0 541 cm", "40"},
    };
    for (const auto& c : cases) {
        const QString line = PlacementLine(c.w, c.h, c.x, c.y);
        EXPECT_EQ(line, QString::fromLatin1(c.line));
        EXPECT_EQ(ContentLengthText(c.w, c.h, c.x, c.y), QString::fromLatin1(c.length)) << c.line;
        // The stream data around the line: "/F0 10 Tf\nq\n" + line + "\n/ Do\nQ\n".
        const QString data =
            QStringLiteral("/F0 10 Tf\nq\n") + line + QStringLiteral("\n/ Do\nQ\n");
        // Every character here is ASCII, so the QString size equals the byte count the length text
        // must state.
        EXPECT_EQ(QString::number(data.size()), QString::fromLatin1(c.length)) << c.line;
    }
}
