/*
 * Checks how bytes, files and names are recognised as ZIP or RAR. Small helpers build the samples
 * in memory; they are judged directly, or written to a temporary folder when reading from disk or
 * the file's name matters. Content is tried on its own first, then files whose size or kind limits
 * what is read, then name and content together, where a name that is no archive's outweighs the
 * bytes. Tests that need python3 or the fixtures folder skip themselves when it is absent.
 */
#include "archive/archiveformat.h"
#include "platform/paths.h"
#include "seambytes.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Builds a ZIP end record by hand: 4 signature bytes, 16 zeros, a 2-byte comment length and the
// comment. Without a comment that is 22 bytes; with "made today" it is 32, and the length field
// holds 10.
QByteArray emptyZip(const QByteArray& comment = {}) {
    QByteArray end("PK\x05\x06", 4);
    // These bytes are the disk numbers, entry counts, directory size and directory offset, all
    // zero because the archive has no entries.
    end.append(16, '\0');
    // The length is stored low byte first, as ZIP requires, so a comment may be at most 65535
    // bytes.
    end.append(char(comment.size() & 0xff)).append(char(comment.size() >> 8));
    return end + comment;
}

// The first bytes of a program, as a self-extractor's module starts.
QByteArray program(int size) {
    // The two letters count towards `size`, so program(5000) is exactly 5000 bytes and whatever is
    // appended starts at offset 5000.
    QByteArray bytes("MZ");
    bytes.append(size - 2, '\x90');
    return bytes;
}

// Passes the whole content twice, together with its full length, so these cases do not depend on
// which parts of a file get read.
ArchiveFormat formatOf(const QByteArray& bytes) {
    return formatOfContent(bytes, bytes, bytes.size());
}

} // namespace

TEST(ArchiveFormat, ContentTellsZipFromRarWhereverTheSignatureStands) {
    const QByteArray zip = pythonZip();
    if (zip.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QByteArray rar4 = builtRar(RarBuilder::Format::Rar4);
    const QByteArray rar5 = builtRar(RarBuilder::Format::Rar5);
    // Samples with a zero byte inside need an explicit length, or QByteArray would stop at that
    // byte. The two damaged end records are cut from valid ones: 22 bytes down to 20, and 24 down
    // to 23, which leaves one byte of a comment announced as two.
    const struct {
        const char* what;
        QByteArray bytes;
        ArchiveFormat expected;
    } cases[] = {
        {"zip", zip, ArchiveFormat::Zip},
        {"empty zip", emptyZip(), ArchiveFormat::Zip},
        {"empty zip with a comment", emptyZip("made today"), ArchiveFormat::Zip},
        {"spanned zip marker", QByteArray("PK\x07\x08", 4) + zip, ArchiveFormat::Zip},
        {"zip behind a program", program(5000) + zip, ArchiveFormat::Zip},
        {"zip with data after its end", zip + "trailing", ArchiveFormat::Zip},
        {"zip holding a rar", pythonZip(rar5), ArchiveFormat::Zip},
        {"rar 4", rar4, ArchiveFormat::Rar},
        {"rar 5", rar5, ArchiveFormat::Rar},
        {"rar 5 behind a program", program(70000) + rar5, ArchiveFormat::Rar},
        {"rar holding a zip", builtRar(RarBuilder::Format::Rar5, zip), ArchiveFormat::Rar},
        {"rar of an unknown version", QByteArray("Rar!\x1a\x07\x02\x00", 8), ArchiveFormat::None},
        {"text", "this is no archive at all", ArchiveFormat::None},
        {"two letters", "PK", ArchiveFormat::None},
        {"end record cut short", emptyZip().left(20), ArchiveFormat::None},
        {"end record promising a longer comment", emptyZip("ab").left(23), ArchiveFormat::None},
        {"nothing", QByteArray(), ArchiveFormat::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOf(c.bytes), c.expected) << c.what;
}

TEST(ArchiveFormat, LargeFilesAreReadAtTheirHeadAndTail) {
    const QByteArray zip = pythonZip();
    if (zip.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    // Far more than either the head or the tail that is read: only the end record finds the ZIP.
    const QString sfx = dir.write(QStringLiteral("sfx.zip"), program(3 << 20) + zip);
    // The program part alone is 3 MiB (3 << 20), so the ZIP's own first bytes lie far from the
    // start of the file.
    EXPECT_EQ(formatOfFile(sfx), ArchiveFormat::Zip);
    // A RAR too far behind its program is not looked for.
    const QString far =
        dir.write(QStringLiteral("far.rar"), program(2 << 20) + builtRar(RarBuilder::Format::Rar5));
    EXPECT_EQ(formatOfFile(far), ArchiveFormat::None);
    EXPECT_EQ(formatOfFile(dir.path()), ArchiveFormat::None);
    // A pipe is never opened: reading it would wait for a writer that never comes.
    const QString pipe = dir.filePath(QStringLiteral("pipe.zip"));
    // This has to be an ASSERT: if the pipe were not made, the path would be missing, and the next
    // check would pass for the wrong reason because a missing file also gives None.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(formatOfFile(pipe), ArchiveFormat::None);
    EXPECT_EQ(formatOfFile(dir.filePath(QStringLiteral("missing.zip"))), ArchiveFormat::None);
}

// The name's format goes in as the starting point and the content may correct it. For
// "zip-inside.rar" the extension gives Rar, the bytes say ZIP, and the result is Zip. For
// "report.docx" the extension gives None, and the ZIP bytes do not change that.
TEST(ArchiveFormat, NameSaysWhetherAnArchiveContentSaysWhich) {
    const QByteArray zip = pythonZip();
    if (zip.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const QByteArray rar = builtRar(RarBuilder::Format::Rar5);
    const struct {
        const char* name;
        QByteArray bytes; // "-" for a file that is not made
        ArchiveFormat expected;
    } cases[] = {
        {"zip-inside.rar", zip, ArchiveFormat::Zip},
        {"rar-inside.ZIP", rar, ArchiveFormat::Rar},
        {"plain.zip", zip, ArchiveFormat::Zip},
        {"plain.Rar", rar, ArchiveFormat::Rar},
        // The content says nothing: the name decides.
        {"new.zip", "-", ArchiveFormat::Zip},
        {"empty.rar", "", ArchiveFormat::Rar},
        {"text.rar", "this is no RAR archive at all", ArchiveFormat::Rar},
        {"damaged.zip", zip.left(10), ArchiveFormat::Zip},
        // A name that is no archive's keeps the file what it is, whatever it holds.
        {"report.docx", zip, ArchiveFormat::None},
        {"music.rar.txt", rar, ArchiveFormat::None},
        {"noextension", zip, ArchiveFormat::None},
    };
    for (const auto& c : cases) {
        // For "-" only the path is put together and nothing is written, so chooseFormat meets a
        // file that does not exist yet. An empty `bytes` still creates an empty file.
        const QString path = c.bytes == "-" ? dir.filePath(QString::fromLatin1(c.name))
                                            : dir.write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(chooseFormat(path, formatOfExtension(extensionOf(path))), c.expected) << c.name;
    }
    // A folder named like an archive goes by its name.
    EXPECT_EQ(chooseFormat(dir.mkdir(QStringLiteral("folder.zip")), ArchiveFormat::Zip), ArchiveFormat::Zip);
}

TEST(ArchiveFormat, ExtensionsAndWhatEachFormatAllows) {
    EXPECT_EQ(formatOfExtension(QStringLiteral(".zip")), ArchiveFormat::Zip);
    EXPECT_EQ(formatOfExtension(QStringLiteral(".ZiP")), ArchiveFormat::Zip);
    EXPECT_EQ(formatOfExtension(QStringLiteral(".RAR")), ArchiveFormat::Rar);
    // The leading dot is part of the extension and nothing is trimmed: "zip" without a dot and
    // ".rar " with a trailing space both give None.
    for (const char* other : {"", ".", "zip", "..zip", ".zipx", ".tar", ".rar "})
        EXPECT_EQ(formatOfExtension(QString::fromLatin1(other)), ArchiveFormat::None) << other;

    // Names: the extension, or the one before a volume number of a set cut into plain pieces.
    const struct {
        // A volume number needs at least three characters, all digits: "001" and "0012" count,
        // "01" and "00x" do not. Only ZIP is recognised in front of one, so "a.rar.001" gives
        // None. Dots in folder names are ignored, as "/d.zip/a" shows.
        const char* name;
        ArchiveFormat expected;
    } names[] = {
        {"/d/a.zip", ArchiveFormat::Zip},      {"/d/a.RAR", ArchiveFormat::Rar},
        {"/d/a.zip.001", ArchiveFormat::Zip},  {"/d/a.ZIP.0012", ArchiveFormat::Zip},
        {"/d/a.rar.001", ArchiveFormat::None}, {"/d/a.zip.01", ArchiveFormat::None},
        {"/d/a.zip.00x", ArchiveFormat::None}, {"/d/a.001", ArchiveFormat::None},
        {"/d.zip/a", ArchiveFormat::None},     {"/d.zip/a.txt.001", ArchiveFormat::None},
        {"a.zip", ArchiveFormat::Zip},         {"", ArchiveFormat::None},
    };
    for (const auto& n : names)
        EXPECT_EQ(formatOfName(QString::fromLatin1(n.name)), n.expected) << n.name;

    const ArchiveFormatInfo zip = formatInfo(ArchiveFormat::Zip);
    EXPECT_EQ(zip.name, QStringLiteral("ZIP"));
    EXPECT_TRUE(zip.canChange);
    EXPECT_TRUE(zip.opensInArchiveView);
    const ArchiveFormatInfo rar = formatInfo(ArchiveFormat::Rar);
    EXPECT_EQ(rar.name, QStringLiteral("RAR"));
    EXPECT_FALSE(rar.canChange);
    EXPECT_FALSE(rar.opensInArchiveView);
    // Asking about None is allowed and returns an entry that carries None itself.
    EXPECT_EQ(formatInfo(ArchiveFormat::None).format, ArchiveFormat::None);
}

TEST(ArchiveFormat, ThirdPartyArchivesAreToldByTheirContent) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    const struct {
        const char* folder;
        const char* mask;
        ArchiveFormat expected;
    } sets[] = {
        {"/zip", "*.zip", ArchiveFormat::Zip},
        {"/rar", "*.rar", ArchiveFormat::Rar},
    };
    for (const auto& set : sets) {
        const QDir folder(fixturesDir() + QLatin1String(set.folder));
        const QStringList names = folder.entryList({QString::fromLatin1(set.mask)}, QDir::Files);
        // Without this check an empty folder would pass unnoticed, because the loop below would
        // compare nothing.
        EXPECT_FALSE(names.isEmpty()) << set.folder;
        for (const QString& name : names)
            EXPECT_EQ(formatOfFile(folder.filePath(name)), set.expected) << name.toStdString();
    }
}
