/*
 * Checks the texts and numbers the browser shows, mostly with tables of input and expected result;
 * the functions are called directly, without a window. The two rules for archive names read from
 * different points: for report.final.zip the colour rule looks behind the last point and finds
 * zip, while the rule for Enter starts behind the first and gives final.zip.
 */
#include "browser/browserformats.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace tarnwick;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Ties go to the even neighbour: 1536 bytes are 1.5 and give 2, while 2560 bytes are 2.5 and also
// give 2. One byte more, 2561, gives 3. In the large cases, 2^42 + 512 is 2^32 and a half and
// stays at the even 2^32.
TEST(BrowserFormats, KilobytesRoundHalfToEven) {
    const struct {
        qint64 bytes;
        qint64 kilobytes;
    } cases[] = {
        {0, 0},
        {1, 0},
        {511, 0},
        {512, 0},
        {513, 1},
        {1024, 1},
        {1535, 1},
        {1536, 2},
        {2047, 2},
        {2560, 2},
        {2561, 3},
        {3584, 4},
        {-5, 0},
        // Beyond 32 bits, where a conversion through int would go wrong.
        {(qint64(1) << 42) + 512, qint64(1) << 32},
        {(qint64(1) << 42) + 1536, (qint64(1) << 32) + 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundedKilobytes(c.bytes), c.kilobytes) << c.bytes;
    EXPECT_EQ(kilobyteText(512), QStringLiteral("0 Kb"));
    EXPECT_EQ(kilobyteText(1536), QStringLiteral("2 Kb"));
}

// Seconds are cut off, not rounded: 23:59:59 stays at 23 and 59. An invalid date gives an empty
// text.
TEST(BrowserFormats, TimeHasNoLeadingZerosButTwoDigitMinutes) {
    const QString sep = timeSeparator();
    EXPECT_FALSE(sep.isEmpty());
    EXPECT_EQ(browserTimeText(QDateTime(QDate(2001, 3, 5), QTime(9, 7))), "5.3.2001 9" + sep + "07");
    EXPECT_EQ(browserTimeText(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              "31.12.1999 23" + sep + "59");
    EXPECT_EQ(browserTimeText(QDateTime()), QString());
}

// The letters come as R, H, S, A however the flags are combined; directory, volume and compressed
// flags add none.
TEST(BrowserFormats, AttributeLettersInFixedOrder) {
    const struct {
        unsigned attributes;
        const char* letters;
    } cases[] = {
        {0, ""},
        {AttrReadOnly, "R"},
        {AttrHidden | AttrArchive, "HA"},
        {AttrArchive | AttrSystem | AttrReadOnly, "RSA"},
        {AttrReadOnly | AttrHidden | AttrSystem | AttrArchive | AttrDirectory | AttrVolume | AttrCompressed,
         "RHSA"},
        {AttrDirectory, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeLetters(c.attributes), QString::fromLatin1(c.letters)) << c.attributes;
}

// The spaces at both ends are part of the text.
TEST(BrowserFormats, SummaryWording) {
    EXPECT_EQ(folderSummaryText(0, 0), QStringLiteral(" 0 Folders and 0 kB in files "));
    EXPECT_EQ(folderSummaryText(12, 123456), QStringLiteral(" 12 Folders and 123456 kB in files "));
}

TEST(BrowserFormats, ArchiveColourGoesByLastPoint) {
    const struct {
        const char* caption;
        bool coloured;
    } cases[] = {
        {"a.zip", true},        {"ARCHIVE.ZIP", true}, {"x.Rar", true}, {"report.final.zip", true},
        {"data.tar.rar", true}, {"a.zipx", false},     {"zip", false},  {"a.rar.txt", false},
        {"readme.", false},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasArchiveColour(QString::fromLatin1(c.caption)), c.coloured) << c.caption;
    EXPECT_EQ(archiveRowColour(), QColor(0, 64, 128));
}

// The type keeps its case, so a caller has to compare without regard to it. A name with nothing
// behind its first point gives the same empty type as a name without a point.
TEST(BrowserFormats, ArchiveTypeForEnterGoesByFirstPoint) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"a.zip", "zip"},
        {"ARCHIVE.ZIP", "ZIP"},
        {"report.final.zip", "final.zip"},
        {"data.tar.rar", "tar.rar"},
        {"readme", ""},
        {"readme.", ""},
        {"a.b.", "b."},
        {"x", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archiveTypeForEnter(QString::fromLatin1(c.name)), QString::fromLatin1(c.type)) << c.name;
}
