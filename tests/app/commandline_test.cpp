/*
 * Checks how a command line becomes a CommandLine: the kind that parse picks and the texts it
 * keeps in first, second and third. The first test uses names alone, while the second writes real
 * files, so that their content can overrule the extension. The last two follow the arguments
 * themselves, from raw argv bytes through decodedArguments to parse.
 */
#include "../archive/seambytes.h"
#include "app/commandline.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

using tarnwick::CommandLine;
using Kind = CommandLine::Kind;

// A switch must match as a whole, so "-ADDX" is Other. For paths the last extension counts:
// "archive.zip.txt" is Other although it contains ".zip".
TEST(CommandLine, FirstArgumentDecidesInAnyLetterCase) {
    const struct {
        QStringList arguments;
        Kind kind;
    } cases[] = {
        {{}, Kind::None},
        {{"-ADD", "*.txt", "a.zip"}, Kind::Add},
        {{"-add", "*.txt", "a.zip"}, Kind::Add},
        {{"-Add", "*.txt", "a.zip"}, Kind::Add},
        {{"-EXT", "a.zip", "out"}, Kind::Extract},
        {{"-ext", "a.zip", "out"}, Kind::Extract},
        {{"/home/u/Backup.ZIP"}, Kind::OpenZip},
        {{"/home/u/backup.zip"}, Kind::OpenZip},
        {{"/home/u/backup.Zip"}, Kind::OpenZip},
        {{"/home/u/music.RAR"}, Kind::ExtractRar},
        {{"/home/u/music.rar"}, Kind::ExtractRar},
        {{"/home/u/notes.txt"}, Kind::Other},
        {{"/home/u/archive.zip.txt"}, Kind::Other},
        {{"README"}, Kind::Other},
        {{"-ADDX", "a", "b"}, Kind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::parse(c.arguments).kind, c.kind) << c.arguments.join(' ').toStdString();
}

TEST(CommandLine, AnArchiveGoesByItsContentAndByItsNameWhereTheContentSaysNothing) {
    const QByteArray zip = tarnwick::test::pythonZip();
    // The sample archive is made by python3, so an empty result ends the test as skipped, not
    // failed.
    if (zip.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QByteArray rar = tarnwick::test::builtRar(tarnwick::test::RarBuilder::Format::Rar5);
    tarnwick::test::TempDir dir;
    const struct {
        const char* name;
        QByteArray bytes; // "-" for a file that is not made
        Kind kind;
    } cases[] = {
        {"zip-inside.rar", zip, Kind::OpenZip},
        {"rar-inside.ZIP", rar, Kind::ExtractRar},
        {"new.zip", "-", Kind::OpenZip},
        {"empty.zip", "", Kind::OpenZip},
        {"text.rar", "this is no RAR archive at all", Kind::ExtractRar},
        // The first volume of a ZIP archive cut into plain pieces begins as the archive does.
        {"backup.zip.001", zip.left(zip.size() / 2), Kind::OpenZip},
        {"notes.txt.001", zip, Kind::Other},
        // A document that is a ZIP inside is no archive to open.
        {"report.docx", zip, Kind::Other},
    };
    // Each row is parsed as a lone path argument. For "-" only the path is built, so parse meets a
    // name with no file behind it.
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString path = c.bytes == "-" ? dir.filePath(name) : dir.write(name, c.bytes);
        EXPECT_EQ(CommandLine::parse({path}).kind, c.kind) << c.name;
    }
}

TEST(CommandLine, KeepsArgumentsUnchangedAndMissingOnesEmpty) {
    const CommandLine zip = CommandLine::parse({"/Data/My Backup.Zip"});
    EXPECT_EQ(zip.first, QStringLiteral("/Data/My Backup.Zip"));

    const CommandLine add = CommandLine::parse({"-add"});
    EXPECT_EQ(add.kind, Kind::Add);
    EXPECT_TRUE(add.second.isEmpty());
    EXPECT_TRUE(add.third.isEmpty());

    // Only the first three arguments are looked at.
    const CommandLine ext = CommandLine::parse({"-EXT", "a.zip", "out", "ignored", "also ignored"});
    EXPECT_EQ(ext.second, QStringLiteral("a.zip"));
    EXPECT_EQ(ext.third, QStringLiteral("out"));
}

TEST(CommandLine, ArgumentsKeepBytesThatAreNotUtf8) {
    // The lone byte E9 is not valid UTF-8, while C3 A9 is a valid "é". One list thus covers both
    // cases.
    const char* argv[] = {"tarnwick", "-ADD", "s/caf\xe9*", "\xc3\xa9t\xc3\xa9.zip"};
    const QStringList arguments = tarnwick::decodedArguments(4, argv);
    // Four argv entries give three arguments because the program name is dropped; "-ADD" must land
    // at index 0 for parse to see it first.
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], QStringLiteral("-ADD"));
    // Encoding back must give the same bytes, or a file with such a name could not be found on
    // disk.
    EXPECT_EQ(tarnwick::encodeNativeName(arguments[1]), QByteArray("s/caf\xe9*"));
    EXPECT_EQ(arguments[2], QStringLiteral("\u00e9t\u00e9.zip"));
    EXPECT_EQ(CommandLine::parse(arguments).kind, Kind::Add);
}
