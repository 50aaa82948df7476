// The adapter over our libunrar.so and real RAR archives made by the RAR maker's archiver; what it
// extracts is compared with what bsdtar extracts from the same archive.

#include "rartrace.h"
#include "support/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <filesystem>

#include <gtest/gtest.h>

using tarnwick::TRAR;
using tarnwick::test::fixturesDir;
using tarnwick::test::haveProgram;
using tarnwick::test::RarTrace;
using tarnwick::test::readFile;
using tarnwick::test::runProgram;
using tarnwick::test::TempDir;

namespace {

QString ourLibrary() {
    return QStringLiteral(TARNWICK_BIN_DIR "/libunrar.so");
}
QString rarFixture(const QString& name) {
    return fixturesDir() + QStringLiteral("/rar/") + name;
}

#define NEED_LIBRARY_AND_FIXTURES()                                                                          \
    do {                                                                                                     \
        if (!QFileInfo::exists(ourLibrary()))                                                                \
            GTEST_SKIP() << "libunrar.so has not been built beside the program";                             \
        if (fixturesDir().isEmpty())                                                                         \
            GTEST_SKIP() << "the third-party fixtures folder is absent";                                     \
    } while (0)

// Everything below `root`: folders as "dir", symbolic links as "link -> target", files by their bytes.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            tree[relative] = "link -> " + QByteArray::fromStdString(
                                              std::filesystem::read_symlink(info.filePath().toStdString()));
        else if (info.isDir())
            tree[relative] = "dir";
        else
            tree[relative] = readFile(info.filePath());
    }
    return tree;
}

// What bsdtar extracts from an archive. bsdtar does not look for further volumes itself but reads a set
// whose volumes follow one another in a single stream, so the volumes of a set are joined first.
QMap<QString, QByteArray> bsdtarTree(const QStringList& volumes, const TempDir& dir) {
    QString archive = volumes.value(0);
    if (volumes.size() > 1) {
        QByteArray joined;
        for (const QString& volume : volumes)
            joined += readFile(volume);
        archive = dir.write(QStringLiteral("joined.rar"), joined);
    }
    const QString out = dir.mkdir(QStringLiteral("bsdtar"));
    QString output;
    EXPECT_EQ(runProgram(QStringLiteral("bsdtar"), {"-xf", archive, "-C", out}, &output), 0)
        << output.toStdString();
    return treeOf(out);
}

// The volumes of the set that `first` opens, in order: the files of its folder named like it up to
// ".part"; just `first` for a single archive.
QStringList volumesOf(const QString& first) {
    const QFileInfo info(first);
    const qsizetype part = info.fileName().indexOf(QStringLiteral(".part"));
    if (part < 0)
        return {first};
    QStringList volumes;
    const QDir folder = info.dir();
    for (const QString& name :
         folder.entryList({info.fileName().left(part) + ".part*.rar"}, QDir::Files, QDir::Name))
        volumes << folder.filePath(name);
    return volumes;
}

// Copies a volume set, leaving out the volumes named in `without`; returns the copied first volume.
QString copySet(const TempDir& dir, const QString& prefix, const QStringList& without) {
    QString first;
    const QDir fixtures(fixturesDir() + QStringLiteral("/rar"));
    for (const QString& name : fixtures.entryList({prefix + "*"}, QDir::Files, QDir::Name)) {
        if (without.contains(name))
            continue;
        const QString copy = dir.filePath(name);
        QFile::copy(fixtures.filePath(name), copy);
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (first.isEmpty())
            first = copy;
    }
    return first;
}

TEST(RarAdapterOverOurLibrary, ExtractsTheRealFixturesToTheBytesBsdtarGives) {
    NEED_LIBRARY_AND_FIXTURES();
    if (!haveProgram(QStringLiteral("bsdtar")))
        GTEST_SKIP() << "bsdtar is not installed";
    const QStringList archives = {
        "rar4-basic.rar",
        "rar4-unicode.rar",
        "rar4-multivolume.part1.rar",
        "rar5-compressed.rar",
        "rar5-multiple-files.rar",
        "rar5-solid.rar",
        "rar5-unicode.rar",
        "rar5-multiarchive.part01.rar",
    };
    for (const QString& name : archives) {
        SCOPED_TRACE(name.toStdString());
        TempDir dir;
        TRAR rar(ourLibrary(), nullptr);
        ASSERT_TRUE(rar.LoadedDLL());
        RarTrace trace;
        trace.bind(rar);
        rar.ArchiveName = rarFixture(name);
        rar.TargetDir = dir.mkdir(QStringLiteral("ours"));
        EXPECT_TRUE(rar.ExtractFiles()) << trace.events.join('\n').toStdString();
        EXPECT_TRUE(trace.errors.isEmpty());
        const auto expected = bsdtarTree(volumesOf(rar.ArchiveName), dir);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(treeOf(rar.TargetDir), expected);
    }
}

TEST(RarAdapterOverOurLibrary, FilesToExtractPicksEntriesWrittenInAnyCase) {
    NEED_LIBRARY_AND_FIXTURES();
    TempDir dir;
    TRAR rar(ourLibrary(), nullptr);
    RarTrace trace;
    trace.bind(rar);
    rar.OnExtract = nullptr;
    rar.ArchiveName = rarFixture(QStringLiteral("rar4-basic.rar"));
    rar.TargetDir = dir.path();
    rar.FilesToExtract = {QStringLiteral("TESTDIR\\TEST.TXT")};
    EXPECT_TRUE(rar.ExtractFiles());
    EXPECT_EQ(trace.events, QStringList{"extracting testdir/test.txt"});
    EXPECT_TRUE(QFileInfo(dir.filePath("testdir/test.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("test.txt")));
}

// rar4-basic.rar stores its entries unpacked: one flipped byte in the data of test.txt damages that
// entry alone.
TEST(RarAdapterOverOurLibrary, ADamagedEntryIsReportedAndTheWalkGoesOn) {
    NEED_LIBRARY_AND_FIXTURES();
    TempDir dir;
    QByteArray bytes = readFile(rarFixture(QStringLiteral("rar4-basic.rar")));
    const qsizetype data = bytes.indexOf("test text"); // the first entry's stored bytes
    ASSERT_GT(data, 0);
    bytes[data + 5] = char(bytes[data + 5] ^ 0x20);
    TRAR rar(ourLibrary(), nullptr);
    RarTrace trace;
    trace.bind(rar);
    rar.ArchiveName = dir.write(QStringLiteral("damaged.rar"), bytes);
    rar.TargetDir = dir.mkdir(QStringLiteral("out"));
    EXPECT_FALSE(rar.ExtractFiles());
    EXPECT_EQ(trace.errors, QList<int>{12});
    EXPECT_EQ(TRAR::ErrorText(12), QStringLiteral("CRC error, data damaged"));
    EXPECT_TRUE(trace.events.contains(QStringLiteral("extract test.txt failed")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/test.txt"))) << "a damaged entry left a file behind";
    EXPECT_TRUE(QFileInfo(dir.filePath("out/testdir/test.txt")).isFile());
}

TEST(RarAdapterOverOurLibrary, AnEntryThatCannotBeCreatedCostsOnlyThatEntry) {
    NEED_LIBRARY_AND_FIXTURES();
    TempDir dir;
    TRAR rar(ourLibrary(), nullptr);
    RarTrace trace;
    trace.bind(rar);
    rar.ArchiveName = rarFixture(QStringLiteral("rar5-multiple-files.rar"));
    rar.TargetDir = dir.path();
    dir.write(QStringLiteral("test2.bin/in-the-way"), "a folder where the file should go");
    EXPECT_FALSE(rar.ExtractFiles());
    EXPECT_EQ(trace.errors, QList<int>{16});
    EXPECT_EQ(TRAR::ErrorText(16), QStringLiteral("File create error"));
    EXPECT_TRUE(trace.events.contains(QStringLiteral("extract test2.bin failed")));
    EXPECT_TRUE(QFileInfo(dir.filePath("test1.bin")).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath("test3.bin")).isFile());
}

TEST(RarAdapterOverOurLibrary, AnEncryptedEntryWithoutAPasswordEndsTheRunAsUnknownError) {
    NEED_LIBRARY_AND_FIXTURES();
    TempDir dir;
    TRAR rar(ourLibrary(), nullptr);
    RarTrace trace;
    trace.bind(rar);
    rar.ArchiveName = rarFixture(QStringLiteral("rar5-encrypted.rar"));
    rar.TargetDir = dir.path();
    EXPECT_FALSE(rar.ExtractFiles());
    ASSERT_EQ(trace.errors.size(), 1);
    EXPECT_EQ(TRAR::ErrorText(trace.errors[0]), QStringLiteral("Unknown error"));
    EXPECT_TRUE(QFileInfo(dir.filePath("a.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.txt")));
}

// A set whose second volume is missing: the library asks for it by name. Refused, the run ends with
// the missing-volume code; supplied while the question is open, the run goes on to the end.
TEST(RarAdapterOverOurLibrary, AMissingSecondVolumeIsAskedForByName) {
    NEED_LIBRARY_AND_FIXTURES();
    if (!haveProgram(QStringLiteral("bsdtar")))
        GTEST_SKIP() << "bsdtar is not installed";
    const struct {
        const char* prefix;
        const char* second;
    } sets[] = {{"rar4-multivolume.", "rar4-multivolume.part2.rar"},
                {"rar5-multiarchive.", "rar5-multiarchive.part02.rar"}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.prefix);
        const QString second = QString::fromUtf8(set.second);
        {
            TempDir dir;
            TRAR rar(ourLibrary(), nullptr);
            RarTrace trace;
            trace.bind(rar);
            trace.volumeAnswers = {TRAR::StopAnswer};
            rar.ArchiveName = copySet(dir, QString::fromUtf8(set.prefix), {second});
            rar.TargetDir = dir.mkdir(QStringLiteral("out"));
            EXPECT_FALSE(rar.ExtractFiles());
            EXPECT_EQ(trace.events.filter(QStringLiteral("volume")), QStringList{"volume " + second + " 0"});
            EXPECT_EQ(trace.errors, QList<int>{15});
            // What came out before the gap is whole; the entry cut by it left nothing behind.
            TempDir reference;
            const auto whole = bsdtarTree(volumesOf(rarFixture(second)), reference);
            const auto partial = treeOf(rar.TargetDir);
            EXPECT_LT(partial.size(), whole.size());
            for (auto it = partial.begin(); it != partial.end(); ++it)
                EXPECT_EQ(it.value(), whole.value(it.key())) << it.key().toStdString();
        }
        {
            TempDir dir;
            TRAR rar(ourLibrary(), nullptr);
            RarTrace trace;
            trace.bind(rar);
            rar.ArchiveName = copySet(dir, QString::fromUtf8(set.prefix), {second});
            rar.TargetDir = dir.mkdir(QStringLiteral("out"));
            int asked = 0;
            rar.OnVolumeChange = [&](TRAR*, const QString& name, int mode) {
                if (mode == RAR_VOL_ASK) {
                    ++asked;
                    EXPECT_EQ(QFileInfo(name).fileName(), second);
                    QFile::copy(rarFixture(second), name); // the user inserts the disk, then OK
                }
                return TRAR::GoOn;
            };
            EXPECT_TRUE(rar.ExtractFiles()) << trace.events.join('\n').toStdString();
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(treeOf(rar.TargetDir), bsdtarTree(volumesOf(rar.ArchiveName), dir));
        }
    }
}

} // namespace
