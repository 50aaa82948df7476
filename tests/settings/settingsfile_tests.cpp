/*
 * Pins down the text form of the settings, thirteen lines ending in CR LF, and the choice of
 * folder for the file that holds them. The format tests compare values with exact bytes. The read
 * tests lay short, odd and complete contents over a state unlike the defaults, which shows what a
 * line changed and what it left alone. The write tests expect a file to be replaced whole or kept
 * as it was, and the location tests settle which of two folders is read or written. Tests that
 * touch the disk work in their own TempDir and provoke failures through guard objects that act
 * until their scope ends.
 */
#include "settings/settingsfile.h"

#include "fileaccess.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarnwick;
using tarnwick::test::TempDir;

namespace {

// Ends the last line too, as the file format does: {"1", "0"} becomes the six bytes "1\r\n0\r\n",
// and an empty string becomes a bare line end, not a missing line.
QByteArray crlf(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

// A state unlike the defaults, so that a value left alone is told apart from one read.
SettingsValues nonDefault() {
    SettingsValues v;
    v.method = 3;
    v.skipIfExisting = v.skipIfOlderDate = v.skipIfNotExisting = v.skipIfOlderVersion = true;
    v.temporaryFolder = QStringLiteral("/run/private/");
    return v;
}

// Gives a folder its permissions back before the temporary folder is removed.
struct PermissionsRestored {
    QString path;
    // Must be declared after the TempDir: locals are destroyed in reverse order, so the folder
    // becomes writable again before its entries are removed. Without write permission an ordinary
    // user could not unlink them.
    ~PermissionsRestored() {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

} // namespace

TEST(SettingsFileFormat, DefaultsGiveTheThirteenLinesWithCrLf) {
    SettingsValues v;
    v.temporaryFolder = QStringLiteral("/tmp/tarnwick-1000/");
    EXPECT_EQ(formatSettingsFile(v),
              crlf({"1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "/tmp/tarnwick-1000/"}));
}

TEST(SettingsFileFormat, SkipBoxesKeepTheFileOrderOfLinesTenAndEleven) {
    // Files have always held "Skip if Older Date" on line 10 and "Skip if not existing" on line 11.
    const QByteArray original =
        crlf({"0", "1", "0", "1", "1", "0", "1", "8", "0", "1", "0", "1", "C:\\TEMP\\"});
    const SettingsValues read = parseSettingsFile(original, SettingsValues{});
    EXPECT_TRUE(read.skipIfOlderDate);
    EXPECT_FALSE(read.skipIfNotExisting);
    EXPECT_FALSE(read.skipIfExisting);
    EXPECT_TRUE(read.skipIfOlderVersion);
    EXPECT_EQ(read.method, 8);

    SettingsValues again = read;
    again.temporaryFolder = QStringLiteral("C:\\TEMP\\");
    EXPECT_EQ(formatSettingsFile(again), original);
}

struct ReadCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    QByteArray content;
    SettingsValues expected;
};

class SettingsFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsFileRead, AppliesTheLinesAsStartUpAlwaysHas) {
    // Starting from nonDefault() makes a skipped line visible: a method still at 3 and skip boxes
    // still true mean that reading stopped before them.
    const SettingsValues read = parseSettingsFile(GetParam().content, nonDefault());
    EXPECT_EQ(read, GetParam().expected);
}

namespace {

SettingsValues withBoxes(bool a, bool b, bool c, bool d, bool e, bool f, bool g) {
    SettingsValues v = nonDefault();
    v.zipOpenedFiles = a;
    v.useTempFile = b;
    v.storePath = c;
    v.storeNtAttributes = d;
    v.storeUnicodeAttributes = e;
    v.fileTimeStamp = f;
    v.extraFileStamp = g;
    return v;
}

SettingsValues withMethodAndSkips(SettingsValues v, int method, bool existing, bool olderDate,
                                  bool notExisting, bool olderVersion) {
    v.method = method;
    v.skipIfExisting = existing;
    v.skipIfOlderDate = olderDate;
    v.skipIfNotExisting = notExisting;
    v.skipIfOlderVersion = olderVersion;
    return v;
}

const SettingsValues kAllBoxesUnchecked = withBoxes(false, false, false, false, false, false, false);

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRead,
    ::testing::Values(
        // Three lines: lines 4 to 7 read as empty, reading stops at the missing line 8.
        ReadCase{"ThreeLines", crlf({"1", "0", "1"}),
                 withBoxes(true, false, true, false, false, false, false)},
        ReadCase{"LineEightTwelveIsClamped",
                 crlf({"1", "1", "1", "1", "1", "1", "1", "12", "1", "0", "0", "1", "x"}),
                 withMethodAndSkips(withBoxes(true, true, true, true, true, true, true), 8, true, false,
                                    false, true)},
        ReadCase{"NegativeLineEightIsClamped",
                 crlf({"0", "0", "0", "0", "0", "0", "0", "-3", "0", "0", "0", "0"}),
                 withMethodAndSkips(kAllBoxesUnchecked, 0, false, false, false, false)},
        // Not a number: the boxes of lines 1 to 7 are set, the slider and the skip boxes stay.
        ReadCase{"LineEightAbcStopsReading",
                 crlf({"1", "1", "0", "0", "1", "0", "0", "abc", "0", "0", "0", "0"}),
                 withBoxes(true, true, false, false, true, false, false)},
        ReadCase{"LineEightWithTrailingBlankStopsReading",
                 crlf({"0", "0", "0", "0", "0", "0", "0", "5 ", "0", "0", "0", "0"}), kAllBoxesUnchecked},
        ReadCase{"LineEightWithLeadingBlankReads",
                 crlf({"0", "0", "0", "0", "0", "0", "0", " 5", "0", "0", "0", "0"}),
                 withMethodAndSkips(kAllBoxesUnchecked, 5, false, false, false, false)},
        // Only "1" exactly checks a box.
        ReadCase{"BlanksAroundADigitUncheck", crlf({" 1", "1 ", "", "2", "1", "1", "1"}),
                 withBoxes(false, false, false, false, true, true, true)},
        ReadCase{"LfOnlyLineEndsRead", QByteArray("1\n0\n1\n0\n1\n0\n1\n7\n1\n1\n0\n0\n"),
                 withMethodAndSkips(withBoxes(true, false, true, false, true, false, true), 7, true, true,
                                    false, false)},
        ReadCase{"EmptyFile", QByteArray(), kAllBoxesUnchecked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFileRead, LineThirteenNeverReplacesTheTemporaryFolder) {
    const QByteArray file = crlf({"1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "C:\\TEMP\\"});
    EXPECT_EQ(parseSettingsFile(file, nonDefault()).temporaryFolder, nonDefault().temporaryFolder);
}

TEST(SettingsFileRead, MissingFileChangesNothingAndUnopenableReadsAsEmpty) {
    TempDir dir;
    SettingsValues v = nonDefault();
    EXPECT_EQ(readSettingsFile(dir.filePath("zipcfg.dat"), v), SettingsReadResult::NoFile);
    EXPECT_EQ(v, nonDefault());

    // The content is the opposite of the result expected below: seven checked boxes and method 4.
    // Had any of it been read, the last comparison would fail.
    const QString path = dir.write("zipcfg.dat", crlf({"1", "1", "1", "1", "1", "1", "1", "4"}));
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Created only after the file is written and closed to everyone. A process with root's
    // capabilities could otherwise open it in spite of its permissions.
    test::PermissionsEnforced enforced;
    if (!enforced.active())
        GTEST_SKIP() << "file permissions cannot be enforced here";
    EXPECT_EQ(readSettingsFile(path, v), SettingsReadResult::Unreadable);
    // Unlike a missing file, one that cannot be opened does change the values: the boxes are
    // cleared as for empty content, and method and skip boxes stay.
    EXPECT_EQ(v, kAllBoxesUnchecked);
}

TEST(SettingsFileWrite, ReplacesTheOldFileWhole) {
    TempDir dir;
    // The old content is much longer than the new, so writing over it without truncation would
    // leave a tail of x bytes that the comparison finds.
    const QString path = dir.write("zipcfg.dat", QByteArray(500, 'x'));
    SettingsValues v;
    v.method = 8;
    QString error;
    ASSERT_TRUE(writeSettingsFile(path, v, &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(path), formatSettingsFile(v));
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zipcfg.dat"});
}

TEST(SettingsFileWrite, FailureHalfwayKeepsThePreviousFile) {
    TempDir dir;
    const QByteArray previous = crlf({"0", "0", "0", "0", "0", "0", "0", "6", "1", "1", "1", "1", "/old/"});
    const QString path = dir.write("zipcfg.dat", previous);
    QString error;
    bool written = true;
    {
        // The twelve short lines alone take 36 bytes, so a limit of 8 stops the write within the
        // third line. The block ends before the checks, so that the limit no longer applies when
        // results are read and reported.
        test::FileSizeLimit fullDisk(8);
        written = writeSettingsFile(path, SettingsValues{}, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::readFile(path), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zipcfg.dat"})
        << "no half-written file is left behind";
}

TEST(SettingsFileLocation, WritesBesideTheProgramWhenItsFolderTakesFiles) {
    TempDir dir;
    const SettingsFileLocation location(dir.mkdir("bin"), dir.filePath("config"));
    EXPECT_EQ(location.writePath(), dir.filePath("bin/zipcfg.dat"));
    // Neither folder holds a file yet, and an empty path says so.
    EXPECT_TRUE(location.readPath().isEmpty());
    // A file only in the user's folder (written while the program's folder was closed) is still found.
    dir.write("config/zipcfg.dat", "1\r\n");
    EXPECT_EQ(location.readPath(), dir.filePath("config/zipcfg.dat"));
    dir.write("bin/zipcfg.dat", "1\r\n");
    // With a file in both places the one beside the program wins, as long as its folder can be
    // written.
    EXPECT_EQ(location.readPath(), dir.filePath("bin/zipcfg.dat"));
}

TEST(SettingsFileLocation, ClosedProgramFolderFallsBackToTheUserFolderWhichIsThenRead) {
    TempDir dir;
    const QString bin = dir.mkdir("bin");
    dir.write("bin/zipcfg.dat", crlf({"0", "0", "0", "0", "0", "0", "0", "2"}));
    const SettingsFileLocation location(bin, dir.filePath("config/tarnwick"));
    const PermissionsRestored restore{bin};
    // Reading and searching stay allowed, so the file in the folder can still be opened, but no
    // new file can be created there.
    QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    test::PermissionsEnforced enforced;
    if (!enforced.active())
        GTEST_SKIP() << "file permissions cannot be enforced here";

    // Before anything was written there, the file beside the program is the one read.
    EXPECT_EQ(location.readPath(), dir.filePath("bin/zipcfg.dat"));
    // Fatal on purpose: the write below goes to whatever path this returns. The config folder has
    // not been created by the test, so the fallback must work from nothing.
    ASSERT_EQ(location.writePath(), dir.filePath("config/tarnwick/zipcfg.dat"));
    SettingsValues v;
    v.method = 6;
    ASSERT_TRUE(writeSettingsFile(location.writePath(), v));
    // Both files exist now, yet the user's wins, the reverse of the test above, because the
    // program's folder is closed. Otherwise the settings just saved would be hidden by the older
    // file.
    EXPECT_EQ(location.readPath(), dir.filePath("config/tarnwick/zipcfg.dat"));
    SettingsValues read;
    EXPECT_EQ(readSettingsFile(location.readPath(), read), SettingsReadResult::Read);
    // Method 6 was saved in the user's folder and 2 stands beside the program, so the number tells
    // which file was read.
    EXPECT_EQ(read.method, 6);
    EXPECT_EQ(test::readFile(dir.filePath("bin/zipcfg.dat")), crlf({"0", "0", "0", "0", "0", "0", "0", "2"}));
}
