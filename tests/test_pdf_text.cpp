/*
 * Checks the low-level pieces the PDF writer builds on, each against fixed expected text or bytes.
 * FormatPdfDate is run for one fixed instant in several time zones, each set through ZoneScope for
 * one scope, and gives both a PDF date and a folder stamp. WritePdfText is driven through a real
 * BufferedFile in a temporary folder and the bytes are read back. BufferedFile's length, open and
 * failure behaviour is checked on its own, PadXrefOffset against a table, and the file-name
 * conversions for round trips of arbitrary bytes.
 */
#include "pdf/BufferedFile.h"
#include "pdf/PdfText.h"
#include "pdf/RunFiles.h"
#include "support/TestFiles.h"

#include "support/ZoneScope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The second instant has a zero hour and single-digit minutes and seconds, to check padding.
constexpr std::time_t k20240513_040005Z = 1715572805;
constexpr std::time_t k20240513_000509Z = 1715558709;

// Each character is written as one byte, so the length before closing must equal text.size().
// Closing before reading makes the buffered bytes reach the file.
QByteArray WriteThrough(const QString& text) {
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("out.bin"));
    BufferedFile file;
    EXPECT_TRUE(file.Open(path, BufferedFile::Mode::CreateReadWrite));
    WritePdfText(&file, text);
    EXPECT_EQ(file.GetLength(), text.size());
    file.Close();
    return ReadAll(path);
}

} // namespace

// The zone, the expected PDF date, and the expected folder stamp as
// day.month.year.hour.minute.second.
struct ZoneCase {
    const char* tz;
    const char* pdfDate;
    const char* folderStamp;
};

// A failing parameter is printed by its zone name rather than as raw struct bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.tz;
}

class PdfDateZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(PdfDateZones, LocalTimeWithStandardOffset) {
    const ZoneCase& c = GetParam();
    ZoneScope zone(c.tz);
    EXPECT_EQ(FormatPdfDate(k20240513_040005Z, false).toStdString(), c.pdfDate);
    EXPECT_EQ(FormatPdfDate(k20240513_040005Z, true).toStdString(), c.folderStamp);
}

// Kathmandu's offset is not a whole or half hour, and in Honolulu the date falls back to 12 May.
// In the POSIX zone a positive offset lies west of UTC, hence -00'30' and 03:30 local.
INSTANTIATE_TEST_SUITE_P(
    Zones, PdfDateZones,
    ::testing::Values(ZoneCase{"UTC", "20240513040005Z00'00'", "13.05.2024.04.00.05"},
                      ZoneCase{"Asia/Kolkata", "20240513093005+05'30'", "13.05.2024.09.30.05"},
                      ZoneCase{"Asia/Kathmandu", "20240513094505+05'45'", "13.05.2024.09.45.05"},
                      ZoneCase{"Asia/Tokyo", "20240513130005+09'00'", "13.05.2024.13.00.05"},
                      // Summer: the local time has daylight saving, the zone part does not.
                      ZoneCase{"America/St_Johns", "20240513013005-03'30'", "13.05.2024.01.30.05"},
                      ZoneCase{"Europe/Berlin", "20240513060005+01'00'", "13.05.2024.06.00.05"},
                      ZoneCase{"Pacific/Honolulu", "20240512180005-10'00'", "12.05.2024.18.00.05"},
                      // A POSIX zone half an hour behind UTC.
                      ZoneCase{"HHB0:30", "20240513033005-00'30'", "13.05.2024.03.30.05"}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) {
        // Test names may hold only letters, digits and underscores, so "Asia/Kolkata" becomes
        // "Asia_Kolkata" and "HHB0:30" becomes "HHB0_30".
        std::string name = info.param.tz;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PdfDate, SmallValuesAreTwoDigits) {
    ZoneScope zone("UTC");
    EXPECT_EQ(FormatPdfDate(k20240513_000509Z, false), QStringLiteral("20240513000509Z00'00'"));
    EXPECT_EQ(FormatPdfDate(k20240513_000509Z, true), QStringLiteral("13.05.2024.00.05.09"));
}

// The second zone is set after the first scope ends, so the right results show the zone is read at
// each call, not once.
TEST(PdfDate, FollowsZoneChangesWithinOneProcess) {
    {
        ZoneScope zone("Asia/Kolkata");
        EXPECT_EQ(FormatPdfDate(k20240513_040005Z, false), QStringLiteral("20240513093005+05'30'"));
    }
    ZoneScope zone("UTC");
    EXPECT_EQ(FormatPdfDate(k20240513_040005Z, false), QStringLiteral("20240513040005Z00'00'"));
}

TEST(WritePdfText, OneByteEachLowEightBits) {
    // U+20AC keeps only its low byte. Tab, parentheses and backslash pass through unescaped.
    EXPECT_EQ(WriteThrough(QString(QChar(0x00E9))), QByteArray("\xE9"));
    EXPECT_EQ(WriteThrough(QString(QChar(0x20AC))), QByteArray("\xAC"));
    EXPECT_EQ(WriteThrough(QStringLiteral("a\tb(c)\\")), QByteArray("a\tb(c)\\"));
    EXPECT_TRUE(WriteThrough(QString()).isEmpty());
}

TEST(WritePdfText, LongTextIsWrittenWhole) {
    QString text(100000, QChar(u'x'));
    text[99999] = QChar(0x0141); // low byte 0x41
    const QByteArray bytes = WriteThrough(text);
    // Nothing is lost or added across buffer refills.
    ASSERT_EQ(bytes.size(), 100000);
    EXPECT_EQ(bytes.count('x'), 99999);
    EXPECT_EQ(bytes.back(), 'A');
}

TEST(PadXrefOffset, Table) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"11", "0000000011"},           {"0", "0000000000"},
        {"123456789", "0123456789"},    {"1234567890", "1234567890"},
        {"12345678901", "12345678901"}, {"", ""},
    };
    // Short offsets are padded on the left with zeros to ten digits. Longer ones are left as they
    // are, and an empty string stays empty.
    for (const auto& c : cases) {
        QString s = QString::fromLatin1(c.in);
        PadXrefOffset(&s);
        EXPECT_EQ(s.toStdString(), c.out) << "input '" << c.in << "'";
    }
}

TEST(BufferedFile, LengthCountsBufferedBytes) {
    TempFolder dir;
    BufferedFile file;
    ASSERT_TRUE(file.Open(dir.File(QStringLiteral("a.pdf")), BufferedFile::Mode::CreateReadWrite));
    file.Write("%PDF-1.2 \r\n", 11);
    EXPECT_EQ(file.GetLength(), 11);
    // A single write 17 bytes larger than the buffer. The length must count both what reached the
    // file and what is still buffered.
    const std::string big(BufferedFile::kBufferSize + 17, 'z');
    file.Write(big);
    EXPECT_EQ(file.GetLength(), 11 + static_cast<std::int64_t>(big.size()));
    file.Write("x", 1);
    file.Close();
    // Closing writes out the final buffered byte: 11 + big + 1.
    EXPECT_EQ(ReadAll(dir.File(QStringLiteral("a.pdf"))).size(), 12 + static_cast<int>(big.size()));
}

TEST(BufferedFile, FailedWriteRaisesFileException) {
    BufferedFile file;
    // /dev/full opens, but every write to it fails for lack of space.
    ASSERT_TRUE(file.Open(QStringLiteral("/dev/full"), BufferedFile::Mode::CreateReadWrite));
    // Small writes are buffered; the failure shows when the bytes must reach the file.
    WritePdfText(&file, QStringLiteral("abc"));
    // Close throws and still leaves the file closed, so the next Open can reuse the object.
    EXPECT_THROW(file.Close(), FileException);
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(QStringLiteral("/dev/full"), BufferedFile::Mode::CreateReadWrite));
    // Twice the buffer size forces a write during WritePdfText itself, so the exception comes from
    // there rather than from Close.
    const QString big(static_cast<qsizetype>(BufferedFile::kBufferSize) * 2, QChar(u'y'));
    EXPECT_THROW(WritePdfText(&file, big), FileException);
    file.Abort();
}

TEST(BufferedFile, OpenFailsForMissingFolderAndForFolders) {
    TempFolder dir;
    BufferedFile file;
    EXPECT_FALSE(file.Open(dir.File(QStringLiteral("no/such/file.pdf")),
                           BufferedFile::Mode::CreateReadWrite));
    // A folder cannot be opened even read-only.
    EXPECT_FALSE(file.Open(dir.Path(), BufferedFile::Mode::ReadOnly));
}

// Every name the file system can give comes back as the same bytes from the
// text the program holds, whatever the bytes are; valid UTF-8 reads as the
// characters it encodes, and a byte that is no part of UTF-8 stands alone.
TEST(FileNames, TextsGiveBackTheBytesTheyWereReadFrom) {
    const struct {
        QByteArray bytes;
        QString text; // as read
    } cases[] = {
        {"plain.png", QStringLiteral("plain.png")},
        {"\xc3\xa9t\xc3\xa9.jpg", QStringLiteral("\u00e9t\u00e9.jpg")},
        {"\xe6\x97\xa5\xf0\x9f\x93\xb7", QStringLiteral("\u65e5\U0001F4F7")},
        {"lat\xe9in", QStringLiteral("lat") + QChar(0xDCE9) + QStringLiteral("in")},
        // Cut short, overlong, an encoded surrogate, bytes never in UTF-8.
        {"\xc3", QString(QChar(0xDCC3))},
        {"\xc0\xaf", QString(QChar(0xDCC0)) + QChar(0xDCAF)},
        {"\xed\xb2\x80", QString(QChar(0xDCED)) + QChar(0xDCB2) + QChar(0xDC80)},
        {"\xff\xfe", QString(QChar(0xDCFF)) + QChar(0xDCFE)},
        // A stray byte next to a character of four bytes.
        {"\xf0\x9f\x93\xb7\xb7", QStringLiteral("\U0001F4F7") + QChar(0xDCB7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(NameFromNative(c.bytes), c.text);
        // Going back to native bytes must restore the input exactly, lone bytes included.
        EXPECT_EQ(NativeName(NameFromNative(c.bytes)), c.bytes);
    }
}
