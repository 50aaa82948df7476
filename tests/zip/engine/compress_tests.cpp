// Archives written by the engine, checked by independent tools.

#include "enginetest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Collects the cases that are easy to lose: an empty file, an empty folder, a name outside ASCII,
// a link and two different modes. The text can be compressed and the noise cannot. The link's
// target is relative, so it still works after extraction into another folder.
void makeSampleTree(const TempDir& dir) {
    dir.write("src/readme.txt", "hello\n");
    dir.write("src/docs/guide.txt", sampleBytes(200000, 1));
    dir.write("src/docs/deep/notes.md", sampleBytes(3000, 2));
    dir.write("src/bin/noise.bin", noiseBytes(300000, 5));
    dir.write("src/empty.dat", QByteArray());
    dir.write("src/ünïcødé ñame.txt", "unicode\n");
    dir.mkdir("src/emptyfolder");
    QFile::link("readme.txt", dir.filePath("src/link-to-readme"));
    ::chmod(QFile::encodeName(dir.filePath("src/docs/guide.txt")).constData(), 0640);
    ::chmod(QFile::encodeName(dir.filePath("src/bin/noise.bin")).constData(), 0755);
}

// Has up to three independent readers check the whole archive. unzip and 7z take part when
// installed, Python in every run. The path is put between single quotes in the script, so it must
// not contain one itself.
void checkWithTools(const QString& archive) {
    QString out;
    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram("unzip", {"-t", archive}, &out), 0) << out.toStdString();
    }
    if (haveProgram("7z")) {
        // Emptied between tools so that a failure message shows the output of the tool that
        // failed.
        out.clear();
        EXPECT_EQ(runProgram("7z", {"t", archive}, &out), 0) << out.toStdString();
    }
    out.clear();
    EXPECT_EQ(python(QStringLiteral(
                         "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1] if len(sys.argv)>1 else %1)\n"
                         "assert z.testzip() is None\n")
                         .arg(QStringLiteral("'") + archive + QStringLiteral("'")),
                     &out),
              0)
        << out.toStdString();
}

} // namespace

TEST(Compress, WritesArchivesThatOtherToolsReadAndExtractIdentically) {
    // Covers storing at 0 and compression up to 8, the highest level used here. Level 9 is
    // refused, as the settings test below shows.
    for (int level : {0, 1, 6, 8}) {
        SCOPED_TRACE(level);
        TempDir dir;
        makeSampleTree(dir);
        const QString archive = dir.filePath("out.zip");
        ASSERT_EQ(compress(archive, {"src"}, dir.path(), level), 0);
        checkWithTools(archive);
        if (haveProgram("unzip")) {
            dir.mkdir("byunzip");
            ASSERT_EQ(runProgram("unzip", {"-q", archive, "-d", dir.filePath("byunzip")}), 0);
            // compareTrees returns an empty string when both trees match, otherwise text that the
            // failure message will show.
            EXPECT_EQ(compareTrees(dir.filePath("src"), dir.filePath("byunzip/src")), QString());
        }
        dir.mkdir("byengine");
        // The same archive is also unpacked by the engine, so its writer and reader are each
        // checked, not just against each other.
        ASSERT_EQ(extractAll(archive, dir.filePath("byengine")), 0);
        EXPECT_EQ(compareTrees(dir.filePath("src"), dir.filePath("byengine/src")), QString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("byengine/src/bin/noise.bin")).constData(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << "executable bit kept";
    }
}

TEST(Compress, StoresWhatDoesNotShrinkAndKeepsLinksAndModes) {
    TempDir dir;
    makeSampleTree(dir);
    const QString archive = dir.filePath("out.zip");
    ASSERT_EQ(compress(archive, {"src"}, dir.path(), 6), 0);
    QString out;
    ASSERT_EQ(
        python(QStringLiteral(
                   "import zipfile,stat\nz=zipfile.ZipFile('%1')\n"
                   "i={x.filename:x for x in z.infolist()}\n"
                   "print(i['src/bin/noise.bin'].compress_type, i['src/docs/guide.txt'].compress_type)\n"
                   "m=i['src/link-to-readme'].external_attr>>16\n"
                   "print(stat.S_ISLNK(m), z.read('src/link-to-readme').decode())\n"
                   "print(oct(i['src/docs/guide.txt'].external_attr>>16 & 0o777))\n"
                   "print('src/emptyfolder/' in i, 'src/ünïcødé ñame.txt' in i)\n")
                   .arg(archive),
               &out),
        0)
        << out.toStdString();
    // The first line gives the methods: 0 for the stored noise, 8 for the deflated text. Then the
    // link is kept as a link whose content is its target, not the text of readme.txt. The mode
    // comes from the upper 16 bits of the external attributes. The last line confirms the empty
    // folder and the name outside ASCII.
    EXPECT_EQ(out, "0 8\nTrue readme.txt\n0o640\nTrue True\n");
}

TEST(Compress, KeepsModificationTimes) {
    TempDir dir;
    const QString file = dir.write("t/old.txt", "old\n");
    // An even second, since the basic ZIP time has steps of two seconds and an odd one could be
    // rounded.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}}; // 2001-09-09
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    const QString archive = dir.filePath("t.zip");
    ASSERT_EQ(compress(archive, {"t"}, dir.path()), 0);
    dir.mkdir("x");
    ASSERT_EQ(extractAll(archive, dir.filePath("x")), 0);
    EXPECT_EQ(QFileInfo(dir.filePath("x/t/old.txt")).lastModified().toSecsSinceEpoch(), 1000000000);
}

TEST(Compress, EncryptsWithAesThat7zAndTheEngineOpen) {
    TempDir dir;
    dir.write("s/secret.txt", sampleBytes(50000, 3));
    const QString archive = dir.filePath("aes.zip");
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->BasePath = dir.path();
    zip->FilesToProcess = "s";
    zip->EncryptionPassword = "s3cret pass";
    ASSERT_EQ(zip->Compress(), 0);
    EXPECT_FALSE(readFile(archive).contains("alpha")) << "data is encrypted";
    if (haveProgram("7z")) {
        QString out;
        // The password follows -p directly in one argument. Its space needs no quotes because the
        // arguments are passed as a list.
        EXPECT_EQ(runProgram("7z", {"t", "-ps3cret pass", archive}, &out), 0) << out.toStdString();
    }
    dir.mkdir("x");
    EXPECT_EQ(extractAll(archive, dir.filePath("x"), "s3cret pass"), 0);
    // The sample data depends only on its length and seed, so calling the helper again gives the
    // original content to compare with.
    EXPECT_EQ(readFile(dir.filePath("x/s/secret.txt")), sampleBytes(50000, 3));
}

TEST(Compress, MasksMatchFilesOnDisk) {
    struct Case {
        const char* name;
        QStringList masks;
        bool subfolders;
        QStringList expected; // stored names, sorted
        int16_t result;
    };
    const QList<Case> cases = {
        {"dir/* recursing", {"d/*"}, true, {"d/a.txt", "d/b.log", "d/sub/", "d/sub/c.txt"}, 0},
        {"dir/* flat", {"d/*"}, false, {"d/a.txt", "d/b.log"}, 0},
        {"dir/*.txt recursing", {"d/*.txt"}, true, {"d/a.txt", "d/sub/", "d/sub/c.txt"}, 0},
        {"dir/*.txt flat", {"d/*.txt"}, false, {"d/a.txt"}, 0},
        {"bare file path", {"d/sub/c.txt"}, true, {"d/sub/c.txt"}, 0},
        {"backslash separator", {"d\\sub\\c.txt"}, true, {"d/sub/c.txt"}, 0},
        {"mask matching nothing", {"d/*.none"}, false, {}, 501},
        {"missing path", {"nothere/x.txt"}, true, {}, 501},
        {"same file twice", {"d/a.txt", "d/a.txt", "d/*.txt"}, false, {"d/a.txt"}, 0},
        {"folder by name", {"d/sub"}, true, {"d/sub/c.txt"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("d/a.txt", "a");
        dir.write("d/b.log", "b");
        dir.write("d/sub/c.txt", "c");
        const QString archive = dir.filePath("m.zip");
        EXPECT_EQ(compress(archive, c.masks, dir.path(), 6, c.subfolders), c.result);
        // A run that matched nothing makes no archive, so there is nothing to list and the empty
        // list is compared instead.
        QStringList names = QFileInfo::exists(archive) ? listNames(archive) : QStringList();
        names.sort();
        EXPECT_EQ(names, c.expected);
        if (c.result == 501) {
            EXPECT_FALSE(QFileInfo::exists(archive)) << "no archive made for nothing";
        }
    }
}

TEST(Compress, StoredNamesFollowBasePathAndPreservePaths) {
    TempDir dir;
    const QString file = dir.write("t/d/n.txt", "n");
    {
        // A relative name is looked up under BasePath and stored as it was given, without the
        // base.
        auto zip = foregroundEngine();
        zip->ZipFilename = dir.filePath("a.zip");
        zip->BasePath = dir.filePath("t");
        zip->FilesToProcess = "d/n.txt";
        ASSERT_EQ(zip->Compress(), 0);
        EXPECT_EQ(listNames(dir.filePath("a.zip")), QStringList{"d/n.txt"});
    }
    {
        auto zip = foregroundEngine();
        zip->ZipFilename = dir.filePath("b.zip");
        zip->FilesToProcess = file; // absolute: full path without the root
        ASSERT_EQ(zip->Compress(), 0);
        QString expected = file.mid(1);
        EXPECT_EQ(listNames(dir.filePath("b.zip")), QStringList{expected});
    }
    {
        // Without paths, the mask still goes down into d but stores just the file name, and the
        // folder gets no entry.
        auto zip = foregroundEngine();
        zip->ZipFilename = dir.filePath("c.zip");
        zip->PreservePaths = false;
        zip->FilesToProcess = dir.filePath("t/*");
        ASSERT_EQ(zip->Compress(), 0);
        EXPECT_EQ(listNames(dir.filePath("c.zip")), QStringList{"n.txt"});
    }
}

TEST(Compress, TwoFilesForOneStoredNameKeepTheFirst) {
    TempDir dir;
    dir.write("x/same.txt", "first");
    dir.write("y/same.txt", "second");
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = dir.filePath("d.zip");
    zip->PreservePaths = false;
    // Both files would be stored as same.txt. The one queued first wins, and the second is
    // reported as skipped with reason 7. The result names the conflict, yet the archive is still
    // written and can be extracted.
    zip->QueueFiles(dir.filePath("x/same.txt"));
    zip->QueueFiles(dir.filePath("y/same.txt"));
    EXPECT_EQ(zip->Compress(), ZipResult::DuplicateName);
    EXPECT_EQ(log.skipped, QStringList{"same.txt:7"});
    dir.mkdir("out");
    ASSERT_EQ(extractAll(dir.filePath("d.zip"), dir.filePath("out")), 0);
    EXPECT_EQ(readFile(dir.filePath("out/same.txt")), "first");
}

TEST(Compress, ReplacesOrSkipsAnEntryOfTheSameName) {
    TempDir dir;
    const QString file = dir.write("r/f.txt", "version 1");
    const QString archive = dir.filePath("r.zip");
    ASSERT_EQ(compress(archive, {"r/f.txt"}, dir.path()), 0);
    dir.write("r/f.txt", "version 2");
    {
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        zip->BasePath = dir.path();
        zip->FilesToProcess = "r/f.txt";
        // With this set, the existing entry stays and the run has nothing to do, which has its own
        // result code. The skip is reported with reason 1, unlike the name conflict above.
        zip->SkipIfExisting = true;
        EXPECT_EQ(zip->Compress(), ZipResult::NothingNeeded);
        EXPECT_EQ(log.skipped, QStringList{"r/f.txt:1"});
    }
    ASSERT_EQ(compress(archive, {"r/f.txt"}, dir.path()), 0);
    // The new version takes the place of the old one. A second entry of the same name would show
    // up here as a longer list.
    EXPECT_EQ(listNames(archive), QStringList{"r/f.txt"});
    dir.mkdir("o");
    ASSERT_EQ(extractAll(archive, dir.filePath("o")), 0);
    EXPECT_EQ(readFile(dir.filePath("o/r/f.txt")), "version 2");
}

TEST(Compress, NeverAddsTheArchiveToItselfNorReadsSpecialFiles) {
    TempDir dir;
    dir.write("w/a.txt", "a");
    // The archive lies inside the folder being packed, so the second run finds it among its own
    // input.
    const QString archive = dir.filePath("w/self.zip");
    ASSERT_EQ(compress(archive, {"w"}, dir.path()), 0);
    // Made after the first run, which must succeed without it. The second run then meets both the
    // pipe and the finished archive.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("w/pipe")).constData(), 0600), 0);
    dir.write("w/b.txt", "b");
    // A FIFO would block the read forever: it is left out, said, and the run fails for it.
    ASSERT_EQ(compress(archive, {"w"}, dir.path()), ZipResult::SpecialFilesLeftOut);
    // Neither self.zip nor pipe is listed, but b.txt is: leaving out a special file changes the
    // result code and does not stop the other files from being added.
    QStringList names = listNames(archive);
    names.sort();
    EXPECT_EQ(names, (QStringList{"w/a.txt", "w/b.txt"}));
    // Kernel pseudo file systems are never entered (adding "/" must end).
    for (const QString& mask :
         {QStringLiteral("/proc/self/*"), QStringLiteral("/sys/kernel/*"), QStringLiteral("/dev/*")})
        EXPECT_EQ(compress(dir.filePath("pseudo.zip"), {mask}, QString(), 6, true), ZipResult::NoMatch)
            << mask.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pseudo.zip")));
}

TEST(Compress, ChecksSettingsAndNames) {
    TempDir dir;
    dir.write("a.txt", "a");
    // One engine is used for all three calls, and each step corrects the setting that failed
    // before. This fixes the order of the checks: archive name first, then the queue, then the
    // level.
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    EXPECT_EQ(zip->Compress(), ZipResult::NoArchiveName);
    zip->ZipFilename = dir.filePath("x.zip");
    EXPECT_EQ(zip->Compress(), ZipResult::NothingQueued);
    zip->FilesToProcess = dir.filePath("a.txt");
    zip->CompressionLevel = 9;
    EXPECT_EQ(zip->Compress(), ZipResult::BadSetting);
    EXPECT_EQ(log.completions, 3) << "every accepted call completes";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.zip")));
}

TEST(Compress, LargeFilesDeflatedInChunksFormOneValidStream) {
    TempDir dir;
    // The text is 12 MiB long. Two MiB of noise replace an equal stretch starting at 3 MiB, so the
    // size stays the same while compression has to get past a part that does not shrink.
    QByteArray mixed = sampleBytes(12 << 20, 21);
    mixed.replace(3 << 20, 2 << 20, noiseBytes(2 << 20, 22)); // an incompressible stretch inside
    dir.write("l/mixed.bin", mixed);
    // Three bytes over 9 MiB, so the length is odd and the data cannot divide evenly into chunks
    // of any power of two above one byte.
    dir.write("l/odd.txt", sampleBytes((9 << 20) + 3, 23));
    dir.write("l/noise.bin", noiseBytes(9 << 20, 24)); // stored: the sample shows it does not shrink
    const QString archive = dir.filePath("large.zip");
    ASSERT_EQ(compress(archive, {"l"}, dir.path(), 8), 0);
    checkWithTools(archive);
    QString out;
    ASSERT_EQ(
        python(QStringLiteral(
                   "import zipfile\nz=zipfile.ZipFile('%1')\n"
                   "print(z.getinfo('l/mixed.bin').compress_type, z.getinfo('l/noise.bin').compress_type)\n")
                   .arg(archive),
               &out),
        0);
    // The mixed file is deflated despite its noisy stretch, while the file of pure noise is
    // stored.
    EXPECT_EQ(out, "8 0\n");
    dir.mkdir("x");
    ASSERT_EQ(extractAll(archive, dir.filePath("x")), 0);
    // Comparing the extracted trees catches data lost or repeated where two chunks meet.
    EXPECT_EQ(compareTrees(dir.filePath("l"), dir.filePath("x/l")), QString());
}
