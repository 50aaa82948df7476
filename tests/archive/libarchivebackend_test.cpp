// The read-only formats through the engine's own operations: archives made on the spot by bsdtar,
// 7-Zip, gzip and their kind, listed, extracted and tested, and hostile archives that try to write
// outside the target folder.

#include "handmadearchives.h"

#include "archive/archiveformat.h"
#include "archive/libarchivebackend.h"
#include "zip/engine/zipengine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sys/stat.h>
#include <utime.h>

using namespace tarnwick;

namespace {

// 2021-05-06 07:08:09 UTC, the time of every source file.
constexpr qint64 kSourceTime = 1620284889;

// The lookup goes through PATH and gives an empty string when nothing is found, so a case can be
// left out where its tool is not installed.
bool have(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Runs `program` in `folder`; true on exit status 0.
bool run(const QString& folder, const QString& program, const QStringList& arguments) {
    // Callers choose with ASSERT_TRUE or EXPECT_TRUE whether a failed tool ends the test; the
    // failure itself, with the tool's output, is already recorded here.
    QProcess p;
    p.setWorkingDirectory(folder);
    // Tools write their complaints to standard error; merged into standard output, they are part
    // of what readAll puts into the failure text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // The wait gives false after ten minutes and also when the program could not be started at
    // all. The exit code has a meaning only after a normal exit, so the exit status is looked at
    // first.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}

// Bytes that compress a little, the same every run.
QByteArray pseudoBytes(int size, quint32 seed) {
    // The bytes may start uninitialized because the loop below writes all of them.
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        // A linear congruential generator; the unsigned product wraps at 32 bits, which is defined
        // behaviour and part of the sequence.
        x = x * 1103515245u + 12345u;
        // The high half is used because the low bits of such a generator repeat after few steps.
        // The result lies between 'A' and 'h', 40 values of 256, which is why the data compresses
        // a little. With seed 7 the first x is 3429651764, its high half 52332, the remainder 12
        // and so the first byte 'M'.
        out[i] = char((x >> 16) % 40 + 'A');
    }
    return out;
}

// Creates the parent folders as needed. The ASSERT macros leave only this helper, not the calling
// test, which goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
    // Closed before the time is set: bytes still in the buffer would be written afterwards and
    // give the file the current time again.
    f.close();
    struct utimbuf times {
        kSourceTime, kSourceTime
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// The marker keeps a missing file from passing for an empty one, which matters for empty.txt,
// whose expected content is no bytes at all.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What one listing reported: the files' sizes and times by name, and the packed sizes.
struct Listed {
    std::map<QString, qint64> sizes;
    std::map<QString, qint64> times;
    std::map<QString, qint64> packed;
    // Names ending in a slash, in the order they were reported.
    QStringList folders;
};

// Holds a small source tree and an engine whose handlers write into `listed` and `skipped`.
// GoogleTest makes a new object for every test, so the tree, the engine's options and the
// collected results start afresh each time; within one test they carry over from call to call.
class ReadOnlyFormats : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the formats are installed before any
    // engine call of these tests.
    static void SetUpTestSuite() { installReadOnlyFormats(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath(QStringLiteral("src"));
        // The tree has a file at the top, one in a folder, one two folders deep and an empty one.
        // The 300000 bytes of b.bin make up nearly all of the data, which the size filter and the
        // cut archive below rely on.
        files = {{QStringLiteral("a.txt"), QByteArray("hello\n")},
                 {QStringLiteral("docs/b.bin"), pseudoBytes(300000, 7)},
                 {QStringLiteral("docs/deep/c.txt"), pseudoBytes(5000, 9)},
                 {QStringLiteral("empty.txt"), QByteArray()}};
        for (const auto& [name, bytes] : files)
            writeFile(source + QLatin1Char('/') + name, bytes);
        // The tests read the result code and the collected lists right after a call, so the work
        // has to be finished when the call returns.
        engine.BackgroundProcessing = false;
        // Folders are kept apart from files, so that `sizes` can be compared as a whole with the
        // files expected. The handler returns before it records a folder's time: the source
        // folders get no fixed time, so there is nothing to compare it with.
        engine.OnListingFile = [this](const QString& name, int64_t size, int64_t packed, int16_t, int32_t,
                                      uint32_t, int32_t, bool, const QDateTime& modified, const QDateTime&,
                                      const QDateTime&, int32_t, const QString&) {
            if (name.endsWith(QLatin1Char('/'))) {
                listed.folders << name;
                return;
            }
            listed.sizes[name] = size;
            // Kept as seconds since the epoch, which makes the comparison independent of the time
            // zone the tests run in.
            listed.times[name] = modified.toSecsSinceEpoch();
            listed.packed[name] = packed;
        };
        // Name and reason are joined into one text, such as "a.txt:1". The tests below expect 1
        // for a file that exists already, 4 for an entry leading outside the target, 6 for
        // encrypted data and 8 for a FIFO.
        engine.OnSkippingFile = [this](const QString& name, int32_t reason) {
            skipped << name + QLatin1Char(':') + QString::number(reason);
        };
    }

    // The handler only adds to `listed`, so it is emptied first; otherwise entries of the archive
    // listed before would remain in the maps.
    int16_t list(const QString& archive) {
        listed = {};
        engine.ZipFilename = archive;
        engine.FilesToProcess = QStringLiteral("*");
        return engine.ListArchive();
    }
    // Makes the target folder first and selects everything. `skipped` is not emptied here: a test
    // that compares the whole list has to clear it before the call.
    int16_t extract(const QString& archive, const QString& folder) {
        QDir().mkpath(folder);
        engine.ZipFilename = archive;
        engine.FilesToProcess = QStringLiteral("*");
        engine.UnzipToFolder = folder;
        return engine.Extract();
    }
    int16_t test(const QString& archive) {
        engine.ZipFilename = archive;
        engine.FilesToProcess = QStringLiteral("*");
        return engine.TestArchive(true);
    }

    // Declared first and so destroyed last: the engine is gone before the temporary folder and all
    // that was made in it are removed.
    QTemporaryDir dir;
    QString source;
    std::map<QString, QByteArray> files;
    ZipEngine engine;
    Listed listed;
    QStringList skipped;
};

// One row of the table in the test below. The rows share the source tree and the expected
// contents, and differ in how the archive is made and what is reported about it. `packedKnown`
// decides whether the packed size has to equal the file's size or be -1.
struct Made {
    const char* name;       // what the case is
    const char* archive;    // its file name
    const char* tool;       // the program that makes it
    QStringList arguments;  // run in the source folder; ARCHIVE stands for the archive's path
    ArchiveFormat format;   // what it is told to be
    const char* formatName; // as the user reads it
    bool packedKnown;       // the format records the packed sizes
};

// The list is taken by value, so the table's row keeps its placeholder while the copy gets the
// path.
QStringList withArchive(QStringList arguments, const QString& archive) {
    for (QString& a : arguments)
        a.replace(QStringLiteral("ARCHIVE"), archive);
    return arguments;
}

TEST_F(ReadOnlyFormats, EachFormatListsExtractsAndTestsWithTheSourcesBytes) {
    // The folder is named as a whole, so the tools store an entry for docs itself besides its
    // files; the check for "docs/" below needs it.
    const QStringList all{QStringLiteral("a.txt"), QStringLiteral("docs"), QStringLiteral("empty.txt")};
    // Puts the options in front: bsdtar({"-z"}) becomes -z -cf ARCHIVE a.txt docs empty.txt.
    auto bsdtar = [&](std::initializer_list<const char*> options) {
        QStringList a;
        for (const char* o : options)
            a << QString::fromLatin1(o);
        return a + QStringList{QStringLiteral("-cf"), QStringLiteral("ARCHIVE")} + all;
    };
    // The rows with a packed size are those that store the files as they are. In a compressed tar
    // the compression runs over the whole stream, so no entry has a packed size of its own. File
    // names differ between rows, t.7z and l.7z for instance, since they also name the output
    // folders.
    const Made cases[] = {
        {"tar", "t.tar", "bsdtar", bsdtar({}), ArchiveFormat::Tar, "TAR", true},
        {"tar.gz", "t.tar.gz", "bsdtar", bsdtar({"-z"}), ArchiveFormat::Tar, "TAR.GZ", false},
        {"tar.bz2", "t.tar.bz2", "bsdtar", bsdtar({"-j"}), ArchiveFormat::Tar, "TAR.BZ2", false},
        {"tar.xz", "t.tar.xz", "bsdtar", bsdtar({"-J"}), ArchiveFormat::Tar, "TAR.XZ", false},
        {"tar.zst", "t.tar.zst", "bsdtar", bsdtar({"--zstd"}), ArchiveFormat::Tar, "TAR.ZST", false},
        {"tar.lz4", "t.tar.lz4", "bsdtar", bsdtar({"--lz4"}), ArchiveFormat::Tar, "TAR.LZ4", false},
        {"tar.lz", "t.tar.lz", "bsdtar", bsdtar({"--lzip"}), ArchiveFormat::Tar, "TAR.LZ", false},
        {"gnu tar named .tgz", "t.tgz", "bsdtar", bsdtar({"-z", "--format", "gnutar"}), ArchiveFormat::Tar,
         "TAR.GZ", false},
        {"7z by 7-Zip", "t.7z", "7z",
         QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("ARCHIVE")} + all,
         ArchiveFormat::SevenZip, "7Z", false},
        {"7z by libarchive", "l.7z", "bsdtar", bsdtar({"--format", "7zip"}), ArchiveFormat::SevenZip, "7Z",
         false},
        {"iso 9660 with rock ridge", "t.iso", "bsdtar", bsdtar({"--format", "iso9660"}), ArchiveFormat::Iso,
         "ISO", true},
        {"cpio", "t.cpio", "bsdtar", bsdtar({"--format", "newc"}), ArchiveFormat::Cpio, "CPIO", true},
        {"xar", "t.xar", "bsdtar", bsdtar({"--format", "xar"}), ArchiveFormat::Xar, "XAR", false},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop goes on with the next case; GTEST_SKIP would leave the whole test because of
        // one missing tool.
        if (!have(c.tool)) {
            std::printf("skipped %s: %s is not installed\n", c.name, c.tool);
            continue;
        }
        const QString archive = dir.filePath(QString::fromLatin1(c.archive));
        // Run inside the source folder, so the archive stores names like docs/b.bin and not paths
        // from the root.
        ASSERT_TRUE(run(source, QString::fromLatin1(c.tool), withArchive(c.arguments, archive)));
        EXPECT_EQ(formatOfFile(archive), c.format);
        EXPECT_EQ(formatNameOfFile(archive), QString::fromLatin1(c.formatName));
        EXPECT_TRUE(isReadOnlyArchive(archive));

        ASSERT_EQ(list(archive), ZipResult::Success);
        // The maps are compared whole, so an extra or renamed entry fails the test just as a
        // missing one does.
        std::map<QString, qint64> sizes;
        for (const auto& [name, bytes] : files)
            sizes[name] = bytes.size();
        EXPECT_EQ(listed.sizes, sizes);
        for (const auto& [name, time] : listed.times)
            EXPECT_EQ(time, kSourceTime) << name.toStdString();
        // Only the presence of this folder is asked for; other folder entries, such as one for
        // docs/deep, may be listed too.
        EXPECT_TRUE(listed.folders.contains(QStringLiteral("docs/")))
            << listed.folders.join(u' ').toStdString();
        // A size the format does not record is reported as unknown, never as 0.
        for (const auto& [name, packed] : listed.packed)
            EXPECT_EQ(packed, c.packedKnown ? sizes[name] : -1) << name.toStdString();

        // Each archive gets a folder of its own, for example out-t.tar.gz, so files left by an
        // earlier case cannot make this one pass.
        const QString out = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.archive));
        ASSERT_EQ(extract(archive, out), ZipResult::Success) << skipped.join(u' ').toStdString();
        for (const auto& [name, bytes] : files) {
            EXPECT_EQ(readFile(out + QLatin1Char('/') + name), bytes) << name.toStdString();
            // Extraction has to give the file the time stored in the archive; otherwise it would
            // show the moment of extraction.
            EXPECT_EQ(QFileInfo(out + QLatin1Char('/') + name).lastModified().toSecsSinceEpoch(),
                      kSourceTime);
        }
        EXPECT_EQ(test(archive), ZipResult::Success);
    }
}

// Formats no tool here writes: ar and a Debian package by libarchive's ar writer, LHA and cabinets
// made byte by byte (handmadearchives.h). Each is listed and extracted to the bytes it was made of.
TEST_F(ReadOnlyFormats, ArchivesMadeHereListExtractAndTest) {
    using test::HandmadeFile;
    // The names are written with their folders, but no entry is given for a folder itself, so this
    // test checks files only.
    const std::vector<HandmadeFile> tree{{"a.txt", "hello\n", kSourceTime},
                                         {"docs/b.bin", pseudoBytes(300000, 7), kSourceTime},
                                         {"docs/deep/c.txt", pseudoBytes(5000, 9), kSourceTime},
                                         {"empty.txt", QByteArray(), kSourceTime}};
    // ar has no folders; the BSD variant stores long names after the member header.
    const std::vector<HandmadeFile> flat{{"a.txt", "hello\n", kSourceTime},
                                         {"b.bin", pseudoBytes(300000, 7), kSourceTime},
                                         {"empty.txt", QByteArray(), kSourceTime}};
    // Only the BSD case gets the extra member. Its name has 29 characters, more than the 16 of the
    // name field in an ar header, so it has to be stored outside that field.
    std::vector<HandmadeFile> flatLong = flat;
    // An even size: 7-Zip pads such a member's data apart from its name (name and data together
    // are padded as one, as libarchive writes and reads it).
    flatLong.push_back({"a-rather-long-member-name.txt", pseudoBytes(778, 5), kSourceTime});
    std::vector<HandmadeFile> debMembers;
    // Fills `debMembers` with what the package is expected to list. It has to run before the table
    // below is built, because the table copies that list.
    const QByteArray deb = test::debianPackage(tree, debMembers);
    ASSERT_FALSE(deb.isEmpty());

    // Formats that keep MS-DOS times keep even seconds only.
    const qint64 dosTime = test::dosTimeRoundTrip(kSourceTime);
    // Like the table of the test before, but with the archive's bytes in place of a tool, and with
    // entries and a time for each case.
    struct Case {
        const char* name;
        const char* archive;
        QByteArray bytes;
        std::vector<HandmadeFile> entries; // what it lists and extracts to
        ArchiveFormat format;
        const char* formatName;
        bool packedKnown;
        // LHA level 0 and the cabinet expect `dosTime`, since the source time ends in the odd
        // second 09 and cannot be kept there. The other cases, LHA level 2 among them, expect the
        // exact time.
        qint64 time;
    };
    const Case cases[] = {
        {"ar, BSD", "t.a", test::arArchive(true, flatLong), flatLong, ArchiveFormat::Ar, "AR", true,
         kSourceTime},
        {"ar, SVR4", "t.ar", test::arArchive(false, flat), flat, ArchiveFormat::Ar, "AR", true, kSourceTime},
        {"debian package", "t.deb", deb, debMembers, ArchiveFormat::Ar, "AR", true, kSourceTime},
        {"lha level 0", "t0.lzh", test::lhaArchive(0, tree), tree, ArchiveFormat::Lha, "LHA", false, dosTime},
        {"lha level 2", "t2.lha", test::lhaArchive(2, tree), tree, ArchiveFormat::Lha, "LHA", false,
         kSourceTime},
        {"cabinet", "t.cab", test::cabinetArchive(tree), tree, ArchiveFormat::Cab, "CAB", false, dosTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString archive = dir.filePath(QString::fromLatin1(c.archive));
        writeFile(archive, c.bytes);
        // 7-Zip reads every one of these formats with readers of its own.
        if (have("7z")) {
            // A second opinion on the handmade bytes: when this fails too, the builder is the
            // likely cause and not our reader. EXPECT lets our own checks run all the same, and
            // without 7-Zip the step is left out.
            EXPECT_TRUE(run(dir.path(), QStringLiteral("7z"), {QStringLiteral("t"), archive}));
        }
        EXPECT_EQ(formatOfFile(archive), c.format);
        EXPECT_EQ(formatNameOfFile(archive), QString::fromLatin1(c.formatName));
        EXPECT_TRUE(isReadOnlyArchive(archive));

        ASSERT_EQ(list(archive), ZipResult::Success);
        std::map<QString, qint64> sizes;
        // The expected files come from the case itself, because ar archives and the package do not
        // hold the tree.
        for (const HandmadeFile& f : c.entries)
            sizes[QString::fromUtf8(f.name)] = f.data.size();
        EXPECT_EQ(listed.sizes, sizes);
        for (const auto& [name, time] : listed.times)
            EXPECT_EQ(time, c.time) << name.toStdString();
        // The comparison of the two maps above has to come first: for a name it does not know,
        // sizes[name] would add an entry of 0 instead of failing. Of these formats only ar has a
        // known packed size, equal to the file's, as ar does not compress.
        for (const auto& [name, packed] : listed.packed)
            EXPECT_EQ(packed, c.packedKnown ? sizes[name] : -1) << name.toStdString();

        const QString out = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.archive));
        ASSERT_EQ(extract(archive, out), ZipResult::Success) << skipped.join(u' ').toStdString();
        for (const HandmadeFile& f : c.entries) {
            // The names are UTF-8 bytes in the builder's entries and are decoded the same way for
            // the listing and for the path on disk.
            const QString path = out + QLatin1Char('/') + QString::fromUtf8(f.name);
            EXPECT_EQ(readFile(path), f.data) << f.name.toStdString();
            EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), c.time) << f.name.toStdString();
        }
        EXPECT_EQ(test(archive), ZipResult::Success);
    }

    // The package's data is the tree itself, read from the extracted member.
    const QString data = dir.filePath(QStringLiteral("out-t.deb/data.tar.xz"));
    // Has to come after the loop, which extracted t.deb into out-t.deb. The member is itself a
    // tar.xz archive and goes through the same listing.
    ASSERT_EQ(list(data), ZipResult::Success);
    std::map<QString, qint64> sizes;
    // The names in this tar start with "./", and the listing keeps that: docs/b.bin is expected as
    // ./docs/b.bin.
    for (const HandmadeFile& f : tree)
        sizes[QStringLiteral("./") + QString::fromUtf8(f.name)] = f.data.size();
    EXPECT_EQ(listed.sizes, sizes);
}

// A single compressed stream has no list of entries, so the entry's name is derived from the
// archive's: notes.txt.gz holds notes.txt.
TEST_F(ReadOnlyFormats, OneCompressedFileIsOneEntryNamedWithoutItsEnding) {
    const QByteArray text = pseudoBytes(100000, 3);
    writeFile(dir.filePath(QStringLiteral("notes.txt")), text);
    // gzip, bzip2 and xz would delete the source file without -k, and the tools after them still
    // need it. zstd keeps it by default and is only told to be quiet.
    struct Case {
        const char* tool;
        const char* option;
        const char* ending;
        const char* formatName;
    } cases[] = {{"gzip", "-k", ".gz", "GZ"},
                 {"bzip2", "-k", ".bz2", "BZ2"},
                 {"xz", "-k", ".xz", "XZ"},
                 {"zstd", "-q", ".zst", "ZST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        if (!have(c.tool)) {
            std::printf("skipped %s: not installed\n", c.tool);
            continue;
        }
        const QString compressed = dir.filePath(QStringLiteral("notes.txt") + QString::fromLatin1(c.ending));
        // With an output file already there, the tools would refuse or ask instead of compressing.
        QFile::remove(compressed);
        ASSERT_TRUE(run(dir.path(), QString::fromLatin1(c.tool),
                        {QString::fromLatin1(c.option), QStringLiteral("notes.txt")}));
        EXPECT_EQ(formatOfFile(compressed), ArchiveFormat::Compressed);
        EXPECT_EQ(formatNameOfFile(compressed), QString::fromLatin1(c.formatName));
        ASSERT_EQ(list(compressed), ZipResult::Success);
        // The size reported has to be the 100000 bytes of the unpacked file, not the size of the
        // archive.
        EXPECT_EQ(listed.sizes, (std::map<QString, qint64>{{QStringLiteral("notes.txt"), text.size()}}));
        // With a single entry the whole file counts as its packed size, headers included, unlike a
        // compressed tar, where it is unknown.
        EXPECT_EQ(listed.packed[QStringLiteral("notes.txt")], QFileInfo(compressed).size());
        const QString out = dir.filePath(QStringLiteral("single-") + QString::fromLatin1(c.tool));
        ASSERT_EQ(extract(compressed, out), ZipResult::Success);
        EXPECT_EQ(readFile(out + QStringLiteral("/notes.txt")), text);
        EXPECT_EQ(test(compressed), ZipResult::Success);
    }
    // A plain file, compressed by nothing, is no archive of ours.
    EXPECT_EQ(formatOfFile(dir.filePath(QStringLiteral("notes.txt"))), ArchiveFormat::None);
}

// The steps share one engine and build on each other: the second and third extraction depend on
// the files the ones before have left in the folder, and options stay set until they are changed
// back. The order therefore matters.
TEST_F(ReadOnlyFormats, SelectedEntriesFiltersAndSkipOptionsActAsForZip) {
    const QString archive = dir.filePath(QStringLiteral("sel.tar.gz"));
    ASSERT_TRUE(run(source, QStringLiteral("bsdtar"),
                    {QStringLiteral("-czf"), archive, QStringLiteral("a.txt"), QStringLiteral("docs"),
                     QStringLiteral("empty.txt")}));
    const QString out = dir.filePath(QStringLiteral("sel"));
    QDir().mkpath(out);
    engine.ZipFilename = archive;
    engine.UnzipToFolder = out;
    // Emptied first, so that the two names queued next are the whole selection.
    engine.FilesToProcess.clear();
    // Queued in the opposite order to the archive's, where a.txt comes first; both still have to
    // be found.
    engine.QueueFileExact(QStringLiteral("docs/deep/c.txt"));
    engine.QueueFileExact(QStringLiteral("a.txt"));
    ASSERT_EQ(engine.Extract(), ZipResult::Success);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/a.txt")));
    EXPECT_EQ(readFile(out + QStringLiteral("/docs/deep/c.txt")), files[QStringLiteral("docs/deep/c.txt")]);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/docs/b.bin")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/empty.txt")));

    // Everything again with SkipIfExisting: the two there are skipped, the rest written.
    engine.FilesToProcess = QStringLiteral("*");
    // The target folder is still the one from above, where a.txt and docs/deep/c.txt lie already.
    engine.SkipIfExisting = true;
    skipped.clear();
    // The result tells of the skipped files even though the other two were written.
    EXPECT_EQ(engine.Extract(), ZipResult::SomeSkipped);
    // The skips come in the archive's order, not in the order of the earlier queue, with reason 1
    // for both.
    EXPECT_EQ(skipped, (QStringList{QStringLiteral("a.txt:1"), QStringLiteral("docs/deep/c.txt:1")}));
    EXPECT_EQ(readFile(out + QStringLiteral("/docs/b.bin")), files[QStringLiteral("docs/b.bin")]);
    // Once more: every file is skipped (the folder entries are made again, as for a ZIP archive).
    skipped.clear();
    EXPECT_EQ(engine.Extract(), ZipResult::SomeSkipped);
    // One for each of the four files; the two missing before were written by the previous call,
    // and folders are not reported.
    EXPECT_EQ(skipped.size(), 4);
    // The option would otherwise stay on for the extractions below.
    engine.SkipIfExisting = false;

    // A size filter: only the files of at least 100 kB.
    const QString big = dir.filePath(QStringLiteral("big"));
    QDir().mkpath(big);
    engine.UnzipToFolder = big;
    // The limit is 102400 bytes: b.bin with 300000 passes, while c.txt with 5000, a.txt with 6 and
    // the empty file do not. Files filtered out do not count as skipped, so the result is plain
    // success.
    engine.MinSizeToProcess = 100 * 1024;
    ASSERT_EQ(engine.Extract(), ZipResult::Success);
    EXPECT_TRUE(QFileInfo::exists(big + QStringLiteral("/docs/b.bin")));
    EXPECT_FALSE(QFileInfo::exists(big + QStringLiteral("/a.txt")));
    // Lifted before the last step, so that NoMatch there comes from the name and not from the
    // size.
    engine.MinSizeToProcess = 0;

    engine.FilesToProcess.clear();
    engine.QueueFileExact(QStringLiteral("no such entry"));
    EXPECT_EQ(engine.Extract(), ZipResult::NoMatch);
}

// A tar made by Python's tarfile with `script`'s members (TARFILE is the open tarfile `t`).
bool makeTar(const QString& archive, const char* members) {
    // `members` is put between a common start, which defines add(), and the closing call, so it
    // has to be complete Python lines without indentation. add() makes a regular file holding "x"
    // unless told otherwise; links and FIFOs get size 0 and no data. tarfile writes the names as
    // given, with ".." or a leading slash.
    const QString script =
        QStringLiteral("import io, sys, tarfile\n"
                       "t = tarfile.open(sys.argv[1], 'w:gz')\n"
                       "def add(name, data=b'x', kind=tarfile.REGTYPE, link=''):\n"
                       "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link\n"
                       "    i.size = len(data) if kind == tarfile.REGTYPE else 0\n"
                       "    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n") +
        QString::fromLatin1(members) + QStringLiteral("\nt.close()\n");
    // The path is passed as an argument, which the script reads as sys.argv[1], so it needs no
    // quoting inside the Python text.
    return run(QFileInfo(archive).path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, archive});
}

// The times a listing reports are the entries' instants in the local zone in force when the listing
// starts, summer time included.
TEST_F(ReadOnlyFormats, ListedTimesAreLocalWallClockTimesOfTheZoneInForce) {
    // Without its data file a zone would silently behave like UTC and the expected times would be
    // wrong. Both zones are checked before the environment is touched.
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
            GTEST_SKIP() << "the time zone data is not installed";
    }
    const QString archive = dir.filePath(QStringLiteral("times.tar"));
    // 2021-01-15 and 2021-07-15, 12:00:00 UTC.
    ASSERT_TRUE(
        run(dir.path(), QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import io, sys, tarfile\n"
                            "t = tarfile.open(sys.argv[1], 'w')\n"
                            "for name, when in (('winter.txt', 1610712000), ('summer.txt', 1626350400)):\n"
                            "    i = tarfile.TarInfo(name); i.size = 1; i.mtime = when\n"
                            "    t.addfile(i, io.BytesIO(b'x'))\n"
                            "t.close()\n"),
             archive}));
    // Filled by a handler of this test's own, which replaces the one from SetUp; `listed` stays
    // empty here.
    std::map<QString, QDateTime> modified;
    engine.OnListingFile = [&](const QString& name, int64_t, int64_t, int16_t, int32_t, uint32_t, int32_t,
                               bool, const QDateTime& when, const QDateTime& accessed,
                               const QDateTime& created, int32_t, const QString&) {
        modified[name] = when;
        // The tar holds only a modification time, and the listing is expected to report it for the
        // other two as well.
        EXPECT_EQ(accessed, when);
        EXPECT_EQ(created, when);
    };
    const QByteArray oldZone = qgetenv("TZ");
    // Remembered apart from the value, because an unset variable and an empty one both read as an
    // empty text.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // Noon UTC in local time: Berlin is one hour ahead in winter and two in summer, New York five
    // hours behind in winter and four in summer. One fixed offset for both dates would fail.
    struct Expected {
        const char* zone;
        const char* winter;
        const char* summer;
    } cases[] = {{"Europe/Berlin", "2021-01-15 13:00:00", "2021-07-15 14:00:00"},
                 {"America/New_York", "2021-01-15 07:00:00", "2021-07-15 08:00:00"}};
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone changes while the process runs, and no tzset is called here, so the listing has
        // to take up the new zone itself. The second case would show an offset kept from the
        // first.
        qputenv("TZ", c.zone);
        // Times left from the previous zone must not stand in for entries that this listing failed
        // to report.
        modified.clear();
        engine.ZipFilename = archive;
        engine.FilesToProcess = QStringLiteral("*");
        ASSERT_EQ(engine.ListArchive(), ZipResult::Success);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(modified[QStringLiteral("winter.txt")].toString(format), QString::fromLatin1(c.winter));
        EXPECT_EQ(modified[QStringLiteral("summer.txt")].toString(format), QString::fromLatin1(c.summer));
        // The instants are the same in both zones; only the clock time shown differs.
        EXPECT_EQ(modified[QStringLiteral("winter.txt")].toSecsSinceEpoch(), 1610712000);
        EXPECT_EQ(modified[QStringLiteral("summer.txt")].toSecsSinceEpoch(), 1626350400);
    }
    // The variable belongs to the whole process and would affect tests that run later. If it was
    // unset it is removed again, since an empty TZ means UTC to the C library.
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    ::tzset();
}

TEST_F(ReadOnlyFormats, HostileTarWritesNothingOutsideTheTarget) {
    const QString archive = dir.filePath(QStringLiteral("hostile.tar.gz"));
    // The order of the members matters. Each symbolic link comes before the entry that would be
    // written through it, as with abs and abs/passwd-copy, and fine.txt comes before the links
    // that refer to it.
    ASSERT_TRUE(makeTar(archive, "add('../escaped.txt')\n"
                                 "add('/tmp/absolute-escape.txt')\n"
                                 "add('abs', kind=tarfile.SYMTYPE, link='/etc')\n"
                                 "add('abs/passwd-copy')\n"
                                 "add('up', kind=tarfile.SYMTYPE, link='..')\n"
                                 "add('up/through-link.txt')\n"
                                 "add('hard', kind=tarfile.LNKTYPE, link='../outside.txt')\n"
                                 "add('fine.txt', b'fine')\n"
                                 "add('inside', kind=tarfile.SYMTYPE, link='fine.txt')\n"
                                 "add('hard-inside', kind=tarfile.LNKTYPE, link='fine.txt')\n"
                                 "add('fifo', kind=tarfile.FIFOTYPE)\n"));
    writeFile(dir.filePath(QStringLiteral("outside.txt")), "keep");
    const QString box = dir.filePath(QStringLiteral("box"));
    // The target lies one level inside `box`, so that one step up ends in a folder the test can
    // look into: ../escaped.txt would land in box/escaped.txt, and up/through-link.txt in
    // box/through-link.txt.
    const QString out = box + QStringLiteral("/target");
    QDir().mkpath(out);
    // The refused entries decide the result, yet the harmless ones after them are still extracted,
    // as the checks below show.
    EXPECT_EQ(extract(archive, out), ZipResult::OutsideTarget);
    EXPECT_FALSE(QFileInfo::exists(box + QStringLiteral("/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(box + QStringLiteral("/through-link.txt")));
    // Something named abs may exist, as an ordinary folder for abs/passwd-copy; what must not
    // exist is the link to /etc.
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/abs")).isSymLink());
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/up")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/hard")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/fifo")));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("outside.txt"))), QByteArray("keep"));
    // The absolute name is kept below the target, as for ZIP.
    EXPECT_EQ(readFile(out + QStringLiteral("/tmp/absolute-escape.txt")), QByteArray("x"));
    // What stays inside is made: the file, a link to it and a hard link to it.
    EXPECT_EQ(readFile(out + QStringLiteral("/fine.txt")), QByteArray("fine"));
    // The link stores just fine.txt; symLinkTarget resolves it against the link's folder and gives
    // the absolute path.
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/inside")).symLinkTarget(), out + QStringLiteral("/fine.txt"));
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/fine.txt")).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/hard-inside")).constData(), &b), 0);
    // The same inode number shows a real hard link; a copy with equal content would have another
    // one.
    EXPECT_EQ(a.st_ino, b.st_ino);
    // Looked up one by one, so neither the order of the skips nor further ones matter here.
    EXPECT_TRUE(skipped.contains(QStringLiteral("../escaped.txt:4")));
    EXPECT_TRUE(skipped.contains(QStringLiteral("abs:4")));
    EXPECT_TRUE(skipped.contains(QStringLiteral("hard:4")));
    EXPECT_TRUE(skipped.contains(QStringLiteral("fifo:8")));
}

TEST_F(ReadOnlyFormats, Hostile7zWritesNothingOutsideTheTarget) {
    if (!have("7z"))
        GTEST_SKIP() << "7z is not installed";
    // 7-Zip stores a name with ".." when it is given one on the command line.
    const QString inner = dir.filePath(QStringLiteral("deep/inner"));
    QDir().mkpath(inner);
    // The file lies beside `inner`, where 7-Zip is started, so its name from there is ../evil.txt.
    // The switch -spf makes 7-Zip keep the path as given.
    writeFile(dir.filePath(QStringLiteral("deep/evil.txt")), "evil");
    const QString archive = dir.filePath(QStringLiteral("hostile.7z"));
    ASSERT_TRUE(run(inner, QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-spf"), archive,
                     QStringLiteral("../evil.txt")}));
    // Makes sure that the archive really holds one entry with ".." in its name; without that, the
    // extraction below would prove nothing.
    ASSERT_EQ(list(archive), ZipResult::Success);
    ASSERT_EQ(listed.sizes.size(), 1u);
    ASSERT_TRUE(listed.sizes.begin()->first.contains(QStringLiteral("..")))
        << listed.sizes.begin()->first.toStdString();
    // One step up from this target is the folder `seven`, where evil.txt would appear.
    const QString out = dir.filePath(QStringLiteral("seven/target"));
    EXPECT_EQ(extract(archive, out), ZipResult::OutsideTarget);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("seven/evil.txt"))));
    // The entry is refused altogether, not written into the target under a shortened name.
    EXPECT_TRUE(QDir(out).isEmpty());
}

TEST_F(ReadOnlyFormats, DamagedAndMissingArchivesGiveTheEnginesCodes) {
    const QString archive = dir.filePath(QStringLiteral("cut.tar.gz"));
    ASSERT_TRUE(run(source, QStringLiteral("bsdtar"),
                    {QStringLiteral("-czf"), archive, QStringLiteral("a.txt"), QStringLiteral("docs")}));
    QByteArray bytes = readFile(archive);
    // b.bin makes up nearly all of the archive, so a cut after two thirds falls inside its data
    // whichever file of docs comes first.
    bytes.truncate(bytes.size() * 2 / 3);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The start of the file is intact, and that is enough to recognise the format.
    EXPECT_TRUE(isReadOnlyArchive(archive));
    const int16_t tested = test(archive);
    // Either code is accepted: the cut can be reported as damage to the entry or to the archive.
    EXPECT_TRUE(tested == ZipResult::EntryDamaged || tested == ZipResult::ArchiveDamaged) << tested;
    const QString out = dir.filePath(QStringLiteral("cut"));
    const int16_t extracted = extract(archive, out);
    EXPECT_TRUE(extracted == ZipResult::EntryDamaged || extracted == ZipResult::ArchiveDamaged) << extracted;
    // No half-written file is left, under its own name or a temporary one.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/docs/b.bin")));
    // Temporary files carry ".twk-" in their names. Hidden files are included, because names
    // starting with a dot would otherwise be left out of the list.
    for (const QFileInfo& left :
         QDir(out + QStringLiteral("/docs")).entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(left.fileName().contains(QStringLiteral(".twk-"))) << left.fileName().toStdString();

    // A ZIP archive still goes to the engine itself.
    EXPECT_EQ(list(dir.filePath(QStringLiteral("missing.zip"))), ZipResult::ArchiveNotFound);
}

TEST_F(ReadOnlyFormats, SevenZipWithEncryptedNamesSaysSo) {
    if (!have("7z"))
        GTEST_SKIP() << "7z is not installed";
    const QString archive = dir.filePath(QStringLiteral("secret.7z"));
    // -mhe=on encrypts the archive's headers too, so without the password not even the names can
    // be read.
    ASSERT_TRUE(run(source, QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-psecret"),
                     QStringLiteral("-mhe=on"), archive, QStringLiteral("a.txt")}));
    // The signature at the start is not encrypted, so the format is still recognised.
    EXPECT_EQ(formatOfFile(archive), ArchiveFormat::SevenZip);
    EXPECT_EQ(list(archive), ZipResult::EncryptedList);
    EXPECT_EQ(extract(archive, dir.filePath(QStringLiteral("secret"))), ZipResult::EncryptedList);
    EXPECT_NE(ZipEngine::describeResult(ZipResult::EncryptedList).indexOf(QStringLiteral("encrypted")), -1);

    // Encrypted data with readable names: the entries are listed, and skipped as not supported.
    const QString data = dir.filePath(QStringLiteral("data.7z"));
    // Without -mhe=on only the data is encrypted and the names stay readable.
    ASSERT_TRUE(run(source, QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-psecret"), data,
                     QStringLiteral("a.txt")}));
    ASSERT_EQ(list(data), ZipResult::Success);
    EXPECT_EQ(listed.sizes.size(), 1u);
    skipped.clear();
    // The listing works, but with the only entry skipped for reason 6 the extraction has to say so
    // in its result.
    EXPECT_EQ(extract(data, dir.filePath(QStringLiteral("data"))), ZipResult::UnsupportedMethod);
    EXPECT_EQ(skipped, QStringList{QStringLiteral("a.txt:6")});
}

} // namespace
