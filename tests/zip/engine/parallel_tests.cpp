// Extract and TestArchive with many workers against one: the same files (bytes, modes, times), the
// same events with the same values in the same order, the same results. The worker count is forced
// through TARNWICK_ENGINE_WORKERS.

#include "enginetest.h"
#include "zip/engine/extractedfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Every event with every value. Status events raised inside an item (at most ten a second) depend
// on the clock and are left out; those between items are kept.
struct FullLog {
    // One line for each logged event, in the order the handlers ran. Two runs are equal when these
    // lists are equal line by line, so a value that depends on the clock or on thread timing must
    // not get in here.
    QStringList lines;
    int fileEvents = 0;
    // True from a file event that is not completed until the completed one or a skip. The status
    // handler reads it to decide whether its event can be compared between runs.
    bool inItem = false;
};

// Installs handlers that turn engine events into lines of `log`. They hold `log` by reference, so
// it must live as long as the engine can raise events. A handler assigned later replaces the one
// set here, which the abort test uses for its own password answer.
void recordAll(ZipEngine& zip, FullLog& log) {
    zip.OnGlobalStatus = [&log](int64_t filesTotal, int64_t filesProcessed, int64_t filesSkipped,
                                int64_t bytesTotal, int64_t bytesProcessed, int64_t bytesSkipped,
                                int16_t percent, int64_t bytesOutput, int16_t ratio) {
        // Returns before a line is added, so a throttled status leaves no trace. A status that
        // follows a completed or skipped item is logged with all nine values.
        if (log.inItem)
            return;
        log.lines << QStringLiteral("status %1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(filesTotal)
                         .arg(filesProcessed)
                         .arg(filesSkipped)
                         .arg(bytesTotal)
                         .arg(bytesProcessed)
                         .arg(bytesSkipped)
                         .arg(percent)
                         .arg(bytesOutput)
                         .arg(ratio);
    };
    zip.OnFileStatus = [&log](const QString& name, int64_t size, int64_t compressed, int64_t processed,
                              int16_t percent, int16_t ratio, bool completed) {
        ++log.fileEvents;
        // A start event opens the item and a completed one closes it, so this must be kept up on
        // both kinds of call. Statuses raised between the two are then dropped.
        log.inItem = !completed;
        log.lines << QStringLiteral("file %1 %2 %3 %4 %5 %6 %7")
                         .arg(name)
                         .arg(size)
                         .arg(compressed)
                         .arg(processed)
                         .arg(percent)
                         .arg(ratio)
                         .arg(completed ? "done" : "start");
    };
    zip.OnSkippingFile = [&log](const QString& name, int32_t reason) {
        // A skip closes the item as well. If an item was started and then skipped without a
        // completed event, the flag would stay set and the statuses between later items would be
        // lost from the log.
        log.inItem = false;
        log.lines << QStringLiteral("skip %1 %2").arg(name).arg(reason);
    };
    zip.OnInvalidPassword = [&log](const QString& name, QString& password, bool& retry) {
        log.lines << QStringLiteral("password %1").arg(name);
        // One wrong answer, then the prompt is cancelled.
        const int asked = int(log.lines.filter(QStringLiteral("password ")).size());
        // The line for this question is already in the log, so the count starts at 1. Question 1
        // is odd and gets "wrong" with a retry; question 2 is even and leaves `password` and
        // `retry` as the engine passed them, which ends the prompt. The answers depend on the log
        // alone, so each run with a fresh log gives the same ones.
        if (asked % 2 == 1) {
            password = QStringLiteral("wrong");
            retry = true;
        }
    };
    zip.OnProcessCompleted = [&log](int64_t filesTotal, int64_t filesProcessed, int64_t filesSkipped,
                                    int64_t bytesTotal, int64_t bytesProcessed, int64_t bytesSkipped,
                                    int64_t bytesOutput, int16_t ratio, int16_t result) {
        log.lines << QStringLiteral("completed %1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(filesTotal)
                         .arg(filesProcessed)
                         .arg(filesSkipped)
                         .arg(bytesTotal)
                         .arg(bytesProcessed)
                         .arg(bytesSkipped)
                         .arg(bytesOutput)
                         .arg(ratio)
                         .arg(result);
    };
}

// What a folder holds, links not followed: path, kind, permission bits, modification time, and the
// bytes or link target. Folder times included.
QStringList treeState(const QString& root) {
    QStringList out;
    // Hidden brings in names that start with a dot, and System brings in links whose target does
    // not exist. Without these two a stray temporary file or a dangling link would go unseen. The
    // iterator is not told to follow links, so it does not walk into a linked folder.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat describes the link itself; stat would describe its target and fail on a dangling
        // link. A path that cannot be read still gives a line, so it shows up as a difference.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            out << path + " unreadable";
            continue;
        }
        // A folder without an entry of its own has the time it was last written into, and a link the
        // time it was made: the clock's.
        const bool recent =
            (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_mtim.tv_sec > ::time(nullptr) - 3600;
        // A folder or link changed within the last hour prints "now", so two runs a few seconds
        // apart agree. A folder set back to 2005 prints its exact seconds, and so does a regular
        // file of whatever age, so a wrongly restored file time is not hidden.
        QString line = QDir(root).relativeFilePath(path) +
                       QStringLiteral(" %1 %2 ")
                           .arg(st.st_mode, 0, 8)
                           .arg(recent ? QStringLiteral("now") : QString::number(qint64(st.st_mtim.tv_sec)));
        // A link adds its target. A regular file adds its first 32 bytes as 64 hex digits, which
        // can be read in a failure message, then its size and a hash of the whole content, so that
        // a difference further in shows too. A folder adds nothing more.
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink writes no terminating zero, so the length has to be passed on. On failure
            // it returns -1, which Qt would take as "up to the terminating zero"; the length is
            // therefore raised to 0.
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            line += QString::fromLocal8Bit(target, n > 0 ? n : 0);
        } else if (S_ISREG(st.st_mode))
            line += QString::fromLatin1(readFile(path).toHex().left(64)) +
                    QStringLiteral(" %1 %2").arg(st.st_size).arg(qHash(readFile(path)));
        out << line;
    }
    // The iterator gives entries in the order the file system holds them, which differs with the
    // order of creation. Sorting makes the lists of two folders comparable.
    out.sort();
    return out;
}

// What one run leaves behind for comparison. `returned` is -1 until the engine has answered, and
// `files` stays empty for a run that only tests an archive, so comparing two such runs finds no
// difference there.
struct Outcome {
    int16_t returned = -1;
    QStringList events;
    QStringList files;
};

// Sets the worker count for the lifetime of the object. The runs below declare it before they make
// the engine, so the variable is set first and outlives the engine. The destructor removes the
// variable instead of putting back an earlier value, so these scopes must not be nested.
class WorkerCount {
public:
    explicit WorkerCount(int n) { qputenv("TARNWICK_ENGINE_WORKERS", QByteArray::number(n)); }
    ~WorkerCount() { qunsetenv("TARNWICK_ENGINE_WORKERS"); }
};

using EngineSetup = std::function<void(ZipEngine&)>;
using Prepare = std::function<void(const QString& target)>;

// Extracts the whole archive into an emptied `target` and records result, events and files. The
// order matters: `prepare` runs after the folder is emptied, or its files would be deleted again,
// and `setup` runs after the defaults, so that it can override them.
Outcome runExtract(const QString& archive, const QString& target, int workers, const EngineSetup& setup = {},
                   const Prepare& prepare = {}) {
    WorkerCount count(workers);
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    // An empty std::function tests as false, and calling it would throw. This check lets a caller
    // leave out either hook.
    if (prepare)
        prepare(target);
    auto zip = foregroundEngine();
    FullLog log;
    recordAll(*zip, log);
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    zip->UnzipToFolder = target;
    if (setup)
        setup(*zip);
    Outcome o;
    o.returned = zip->Extract();
    o.events = log.lines;
    // The tree is read before returning because the next run with the same `target` empties it.
    o.files = treeState(target);
    return o;
}

// The counterpart of runExtract for testing an archive: no target folder, and so no file state.
Outcome runTest(const QString& archive, int workers) {
    WorkerCount count(workers);
    auto zip = foregroundEngine();
    FullLog log;
    recordAll(*zip, log);
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    Outcome o;
    o.returned = zip->TestArchive(true);
    o.events = log.lines;
    return o;
}

// The first line where two lists part, for a readable failure.
QString firstDifference(const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("(nothing)");
        const QString y = i < b.size() ? b[i] : QStringLiteral("(nothing)");
        // The two texts are inserted by one arg call, so a percent sign with a digit inside the
        // first is not taken for a placeholder of the second.
        if (x != y)
            return QStringLiteral("line %1: %2 <> %3").arg(i).arg(x, y);
    }
    // Equal lists give a null string, which callers compare with QString(). The failure message
    // then holds the one differing line instead of two complete lists.
    return QString();
}

// Uses EXPECT throughout, so a run that differs in its result still reports where its events and
// files first part.
void expectSame(const Outcome& one, const Outcome& many) {
    EXPECT_EQ(one.returned, many.returned);
    EXPECT_EQ(firstDifference(one.events, many.events), QString());
    EXPECT_EQ(firstDifference(one.files, many.files), QString());
}

// A tree with folders, an empty folder, many small files, stored and deflated data, files large
// enough to be streamed, an executable and a read-only file.
void makeTree(const TempDir& dir) {
    // File i lies in folder i % 7 and has 100 + 137 * i bytes: f3.txt is in d3 with 511 bytes, and
    // f59.txt is in d3 with 8183. The tests below name paths such as t/d2/f2.txt and t/d5/f5.txt,
    // so a change to the modulus or the count must keep these.
    for (int i = 0; i < 60; ++i)
        dir.write(QStringLiteral("t/d%1/f%2.txt").arg(i % 7).arg(i), sampleBytes(100 + i * 137, i));
    dir.write("t/big/streamed.bin", sampleBytes(9 << 20, 3));
    dir.write("t/big/noise.bin", noiseBytes(5 << 20, 4));
    // The suffix matters: the archives made with "-n .dat" store this file uncompressed, which
    // gives them a stored entry with data.
    dir.write("t/stored.dat", noiseBytes(70000, 5));
    dir.write("t/empty.txt", "");
    dir.mkdir("t/emptydir/inner");
    const QString tool = dir.write("t/tool.sh", "#!/bin/sh\necho hi\n");
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    const QString fixed = dir.write("t/readonly.txt", "fixed");
    ::chmod(QFile::encodeName(fixed).constData(), 0444);
    // Folder times far from now, so that restoring them shows.
    QDirIterator it(dir.filePath("t"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The iterator returns what lies below "t" but not "t" itself, so that folder is put in first.
    QStringList folders{dir.filePath("t")};
    while (it.hasNext())
        folders << it.next();
    // Runs after the last file is written, because creating a file in a folder sets that folder's
    // modification time to now.
    for (const QString& folder : folders) {
        // The second value is the modification time, in June 2005. It moves by two seconds for
        // each character of the path, so folders with paths of different length get different
        // times, and it stays even because DOS times in a ZIP count in steps of two seconds.
        const struct timespec times[2] = {{1118000000, 0}, {1118000000 + int(folder.size()) * 2, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0);
    }
}

// A Python script run in `dir`.
int pythonIn(const TempDir& dir, const QString& body) {
    // `body` is appended after arg has filled in the folder, so its own percent signs, as in
    // 'a/f%d.txt' % k, reach Python untouched. Relative names in the script then refer to files in
    // `dir`.
    return python(QStringLiteral("import os, zipfile, zlib\nos.chdir('%1')\n").arg(dir.path()) + body);
}

// Flips one byte in the middle of the data of `entry`.
int corrupt(const TempDir& dir, const QString& archive, const QString& entry) {
    // The data begins 30 bytes after the local header, plus the name and extra field, whose
    // lengths stand at offsets 26 and 28. They are read from the local header because the extra
    // field in the central directory can have another length. With the header at 0, a name of 12
    // bytes, an extra field of 28 and 70000 bytes of data, the byte at 70 + 35000 = 35070 changes.
    // XOR with a nonzero value is sure to change it. The entry must have data, or the byte would
    // belong to something else.
    return pythonIn(dir,
                    QStringLiteral("z = zipfile.ZipFile('%1')\n"
                                   "i = z.getinfo('%2')\n"
                                   "f = open('%1', 'r+b')\n"
                                   "f.seek(i.header_offset + 26)\n"
                                   "n = int.from_bytes(f.read(2), 'little') + "
                                   "int.from_bytes(f.read(2), 'little')\n"
                                   "at = i.header_offset + 30 + n + i.compress_size // 2\n"
                                   "f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x55]))\n")
                        .arg(archive, entry));
}

} // namespace

// Builds the archives first, then runs each case with one worker and with six and compares the two
// outcomes. Agreement alone would also pass if both were wrong in the same way, so the end of the
// test checks results and contents against fixed values.
TEST(ParallelExtract, ManyWorkersGiveWhatOneGives) {
    if (!haveProgram("zip")) {
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    }
    TempDir dir;
    makeTree(dir);
    const QString byZip = dir.filePath("byzip.zip");
    // Run from the folder above "t", so that entry names begin with "t/". The "-n .dat" option
    // stores t/stored.dat without compression, and the corruption below relies on that for its
    // stored entry.
    ASSERT_EQ(runProgram("zip", {"-qr", "-n", ".dat", byZip, "t"}, nullptr, dir.path()), 0);
    const QString byUs = dir.filePath("byus.zip");
    {
        auto zip = foregroundEngine();
        zip->ZipFilename = byUs;
        zip->FilesToProcess = dir.filePath("t");
        zip->BasePath = dir.path();
        zip->ExtraHeaders = 15;
        ASSERT_EQ(zip->Compress(), 0);
    }
    // Encrypted entries among plain ones: one asked for and refused, with a wrong answer first.
    const QString encrypted = dir.filePath("encrypted.zip");
    ASSERT_EQ(runProgram("zip", {"-qr", encrypted, "t/d1", "t/d2"}, nullptr, dir.path()), 0);
    // zip adds to an existing archive, and the password applies to the entries of this call. The
    // encrypted entry thus stands between the plain ones of the calls before and after, and
    // workers have plain entries to go on with on both sides of the question.
    ASSERT_EQ(runProgram("zip", {"-q", "-P", "secret", encrypted, "t/stored.dat"}, nullptr, dir.path()), 0);
    ASSERT_EQ(runProgram("zip", {"-qr", encrypted, "t/d3"}, nullptr, dir.path()), 0);
    // Damaged data: a stored entry and a deflated one with a byte changed (CRC and inflate errors),
    // and one whose declared size is larger than its data.
    const QString damaged = dir.filePath("damaged.zip");
    // Damages a copy, since byzip.zip itself is extracted as a whole archive in several cases
    // below.
    QFile::copy(byZip, damaged);
    ASSERT_EQ(corrupt(dir, damaged, "t/stored.dat"), 0);
    ASSERT_EQ(corrupt(dir, damaged, "t/d3/f3.txt"), 0);
    ASSERT_EQ(corrupt(dir, damaged, "t/big/streamed.bin"), 0);
    // Links (one inside, one leaving the folder, one a later entry would write through), the same
    // name twice, and a file where a later entry needs a folder.
    const QString tricky = dir.filePath("tricky.zip");
    ASSERT_EQ(
        pythonIn(dir, QStringLiteral("z = zipfile.ZipFile('tricky.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                                     "def link(name, target):\n"
                                     "    i = zipfile.ZipInfo(name); i.create_system = 3\n"
                                     "    i.external_attr = (0o120777 << 16); z.writestr(i, target)\n"
                                     "for k in range(20): z.writestr('a/f%d.txt' % k, 'first %d' % k * 50)\n"
                                     "link('a/inside', 'f1.txt')\n"
                                     "link('a/escape', '../../../etc/passwd')\n"
                                     "link('a/sub', '..')\n"
                                     "z.writestr('a/sub/through.txt', 'must not go through the link')\n"
                                     "z.writestr('dup.txt', 'one' * 1000)\n"
                                     "for k in range(20): z.writestr('b/g%d.txt' % k, 'second %d' % k * 70)\n"
                                     "z.writestr('dup.txt', 'two' * 900)\n"
                                     "z.writestr('c', 'a file named c')\n"
                                     "z.writestr('c/d.txt', 'needs c as a folder')\n"
                                     "z.writestr('C.TXT', 'upper')\n"
                                     "z.writestr('c.txt', 'lower')\n"
                                     "z.writestr('../up.txt', 'refused')\n"
                                     "z.close()\n")),
        0);

    // One comparison. An empty `setup` keeps the engine's defaults, and an empty `prepare` starts
    // from an empty folder.
    struct Case {
        const char* name;
        QString archive;
        EngineSetup setup;
        Prepare prepare;
    };
    // Puts two files where the archive has entries, f2.txt in d2 and f4.txt in d4, with other
    // contents, so that it shows whether they were kept or replaced. A failed ASSERT in here
    // leaves the lambda but not the test.
    const auto existing = [](const QString& target) {
        QDir().mkpath(target + "/t/d2");
        QFile f(target + "/t/d2/f2.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("already here");
        f.close();
        QDir().mkpath(target + "/t/d4");
        QFile g(target + "/t/d4/f4.txt");
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("old");
        g.close();
        // Both runs find the same old files, to the second, whenever each of them starts.
        static const struct timespec stamp = {std::time(nullptr), 0};
        // The static stamp is taken at the first call and reused by later ones. treeState prints a
        // regular file's time to the second, so without it a kept file would differ whenever the
        // second run started a second later. The files are closed first, as a late write would
        // move the time again.
        const struct timespec times[2] = {stamp, stamp};
        for (const QString& name : {target + "/t/d2/f2.txt", target + "/t/d4/f4.txt"})
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
    };
    // The size limit of 2000 falls within the range of the small files: f13.txt has 1881 bytes and
    // f14.txt has 2018.
    const QList<Case> cases = {
        {"made by Info-ZIP zip", byZip, {}, {}},
        {"made by the engine", byUs, {}, {}},
        {"without folders", byZip, [](ZipEngine& z) { z.PreservePaths = false; }, {}},
        {"filters", byZip, [](ZipEngine& z) { z.MinSizeToProcess = 2000; }, {}},
        {"skip existing", byZip, [](ZipEngine& z) { z.SkipIfExisting = true; }, existing},
        {"skip not existing", byZip, [](ZipEngine& z) { z.SkipIfNotExisting = true; }, existing},
        {"replace existing", byZip, {}, existing},
        {"encrypted, wrong password", encrypted, {}, {}},
        {"damaged entries", damaged, {}, {}},
        {"links, duplicates, a file in the way", tricky, {}, {}},
    };
    // The two runs use separate folders, each emptied by runExtract at the start, so nothing
    // carries over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = runExtract(c.archive, dir.filePath("one"), 1, c.setup, c.prepare);
        const Outcome many = runExtract(c.archive, dir.filePath("many"), 6, c.setup, c.prepare);
        expectSame(one, many);
        // Guards against a comparison that passes because neither run did anything.
        EXPECT_GT(one.events.size(), 10);
    }
    // What the workers wrote is what was compressed.
    runExtract(byZip, dir.filePath("many"), 6);
    EXPECT_EQ(compareTrees(dir.filePath("t"), dir.filePath("many/t")), QString());
    // This path is up.txt beside the target folders. Emptying "many" does not touch it, so a file
    // written there by any of the runs above, with one worker or six, would still be found.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("many/../up.txt")));
    // The results the cases above must give.
    EXPECT_EQ(runExtract(damaged, dir.filePath("many"), 6).returned, ZipResult::EntryDamaged);
    const Outcome links = runExtract(tricky, dir.filePath("many"), 6);
    EXPECT_EQ(links.returned, ZipResult::OutsideTarget);
    // The later of the two entries wins, also when workers finish them in another order. The
    // second content is shorter, 2700 bytes against 3000, so a leftover tail of the first would
    // show as well.
    EXPECT_EQ(readFile(dir.filePath("many/dup.txt")), QByteArray("two").repeated(900));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("many/a/escape")));
    EXPECT_EQ(runExtract(encrypted, dir.filePath("many"), 6).returned, ZipResult::BadPassword);
}

// Testing writes no files, so results and events are what is compared. Each archive also has a
// fixed expected result, which catches a fault shared by both worker counts.
TEST(ParallelExtract, TestArchiveGivesWhatOneWorkerGives) {
    if (!haveProgram("zip")) {
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    }
    TempDir dir;
    makeTree(dir);
    const QString good = dir.filePath("good.zip");
    ASSERT_EQ(runProgram("zip", {"-qr", "-n", ".dat", good, "t"}, nullptr, dir.path()), 0);
    const QString damaged = dir.filePath("damaged.zip");
    QFile::copy(good, damaged);
    ASSERT_EQ(corrupt(dir, damaged, "t/d5/f5.txt"), 0);
    ASSERT_EQ(corrupt(dir, damaged, "t/big/noise.bin"), 0);
    const QString encrypted = dir.filePath("encrypted.zip");
    ASSERT_EQ(runProgram("zip", {"-qr", encrypted, "t/d1"}, nullptr, dir.path()), 0);
    ASSERT_EQ(runProgram("zip", {"-q", "-P", "secret", encrypted, "t/d2/f2.txt"}, nullptr, dir.path()), 0);
    ASSERT_EQ(runProgram("zip", {"-qr", encrypted, "t/d3"}, nullptr, dir.path()), 0);
    struct Case {
        const char* name;
        QString archive;
        int16_t result;
    };
    const QList<Case> cases = {
        {"good", good, ZipResult::Success},
        {"damaged", damaged, ZipResult::EntryDamaged},
        {"encrypted, wrong password", encrypted, ZipResult::BadPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = runTest(c.archive, 1);
        const Outcome many = runTest(c.archive, 6);
        expectSame(one, many);
        // Checking one of the two is enough, since expectSame has already compared the return
        // values.
        EXPECT_EQ(many.returned, c.result);
    }
    // Independent tools agree on which archive is damaged.
    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram("unzip", {"-tqq", good}), 0);
        // Accepts any nonzero exit code: unzip only has to see damage, whichever of its codes it
        // reports.
        EXPECT_NE(runProgram("unzip", {"-tqq", damaged}), 0);
    }
}

// Adds `folder` (below dir) to `archive`, encrypted when `password` is given.
void addToArchive(const TempDir& dir, const QString& archive, const QString& folder,
                  const QString& password = QString()) {
    // Several calls with the same `archive` put their folders into it one after the other, and the
    // password holds for the entries of that call. The abort test builds its entry order this way.
    // A failed ASSERT leaves this helper but not the calling test, which would go on with an
    // incomplete archive.
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = dir.filePath(folder);
    zip->BasePath = dir.path();
    zip->CompressionLevel = 1;
    zip->EncryptionPassword = password;
    ASSERT_EQ(zip->Compress(), 0);
}

// Aborts from the password question, once with 120 plain entries before it and once with none. One
// worker and eight must then leave the same events and the same files, although the eight may
// already have worked on entries after the question.
TEST(ParallelExtract, AbortFromAnEventStopsEveryWorkerAndLeavesNoPartialFile) {
    TempDir dir;
    for (int i = 0; i < 120; ++i)
        dir.write(QStringLiteral("t/first/f%1.bin").arg(i, 3, 10, QChar(u'0')),
                  sampleBytes(20000 + i * 10, i));
    dir.write("t/secret/s.txt", "secret");
    dir.write("t/then/big.bin", sampleBytes(12 << 20, 9));
    for (int i = 0; i < 40; ++i)
        dir.write(QStringLiteral("t/then/h%1.bin").arg(i), sampleBytes(3000, i));
    // The password question is answered on this thread while the run waits for it: the one moment
    // an abort reaches the run at a fixed place. Everything after it is being worked on by then.
    const QString middle = dir.filePath("middle.zip");
    // The order of these calls decides the expected number of files: here all of t/first comes
    // before the question, while in start.zip the question comes first.
    addToArchive(dir, middle, "t/first");
    addToArchive(dir, middle, "t/secret", "pw");
    addToArchive(dir, middle, "t/then");
    const QString start = dir.filePath("start.zip");
    addToArchive(dir, start, "t/secret", "pw");
    addToArchive(dir, start, "t/first");
    addToArchive(dir, start, "t/then");

    for (const QString& archive : {middle, start}) {
        SCOPED_TRACE(archive.toStdString());
        QStringList files[2];
        QStringList events[2];
        for (int run = 0; run < 2; ++run) {
            // Run 0 uses one worker and is the reference; run 1 uses eight. The index also picks
            // the target folder and the slot in `events` and `files`.
            WorkerCount count(run == 0 ? 1 : 8);
            const QString target = dir.filePath(QStringLiteral("x%1").arg(run));
            QDir(target).removeRecursively();
            QDir().mkpath(target);
            auto zip = foregroundEngine();
            FullLog log;
            recordAll(*zip, log);
            ZipEngine* z = zip.get();
            // Must come after recordAll, whose handler it replaces. It logs the question in the
            // same form, then sets Abort while the run is waiting for the answer, and asks for no
            // retry.
            zip->OnInvalidPassword = [&log, z](const QString& name, QString&, bool& retry) {
                log.lines << QStringLiteral("password %1").arg(name);
                z->Abort = true;
                retry = false;
            };
            zip->ZipFilename = archive;
            zip->FilesToProcess = "*";
            zip->UnzipToFolder = target;
            EXPECT_EQ(zip->Extract(), ZipResult::Aborted);
            events[run] = log.lines;
            files[run] = treeState(target);
        }
        EXPECT_EQ(firstDifference(events[0], events[1]), QString());
        EXPECT_EQ(firstDifference(files[0], files[1]), QString());
        // Only the files before the question, each whole; nothing of those after it, no temporary
        // name, no half file.
        const QString target = dir.filePath("x1");
        // Looks at the folder of the run with eight workers. Hidden names are included so that a
        // temporary file beginning with a dot would be found.
        QDirIterator it(target, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(target).relativeFilePath(path);
            EXPECT_TRUE(relative.startsWith("t/first/")) << relative.toStdString();
            // The source tree lies under the same relative path in `dir`, so each extracted file
            // can be compared with its original. A file cut short by the abort would differ here.
            EXPECT_EQ(readFile(path), readFile(dir.filePath(relative))) << relative.toStdString();
            ++seen;
        }
        // The count complements the loop, which would also pass if files were missing: 120 for
        // middle.zip, none for start.zip.
        EXPECT_EQ(seen, archive == middle ? 120 : 0);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x1/t/then")));
    }
}

// Checks folder times against the values in the entries and, where possible, against what unzip
// sets. The stored seconds are even, since a DOS time cannot hold odd ones.
TEST(ParallelExtract, FolderEntriesGetTheirStoredTimesAsUnzipSetsThem) {
    if (!haveProgram("unzip")) {
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    }
    TempDir dir;
    // Folder entries before and after their files, with times far from now.
    ASSERT_EQ(
        pythonIn(dir, QStringLiteral(
                          "z = zipfile.ZipFile('times.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                          "def folder(name, t):\n"
                          "    i = zipfile.ZipInfo(name, t); i.external_attr = (0o40755 << 16) | 0x10\n"
                          "    i.create_system = 3; z.writestr(i, '')\n"
                          "folder('top/', (2001, 2, 3, 4, 5, 6))\n"
                          "folder('top/mid/', (2002, 3, 4, 5, 6, 8))\n"
                          "for k in range(30):\n"
                          "    i = zipfile.ZipInfo('top/mid/deep/f%d.txt' % k, (2010, 1, 1, 0, 0, 0))\n"
                          "    i.external_attr = 0o644 << 16; i.create_system = 3\n"
                          "    z.writestr(i, 'x' * (k * 1000))\n"
                          "z.writestr(zipfile.ZipInfo('top/mid/late.txt', (2011, 1, 1, 0, 0, 0)), 'late')\n"
                          "folder('top/mid/deep/', (2003, 4, 5, 6, 7, 10))\n"
                          "z.close()\n")),
        0);
    const QString archive = dir.filePath("times.zip");
    ASSERT_EQ(runProgram("unzip", {"-q", archive, "-d", dir.filePath("byunzip")}), 0);
    for (int workers : {1, 5}) {
        SCOPED_TRACE(workers);
        // The entry for top/mid/ comes before top/mid/late.txt. Creating that file sets the
        // folder's time to now, so a time applied as soon as the folder entry is met would be
        // lost; it has to be set once the folder's contents are written.
        const Outcome o = runExtract(archive, dir.filePath("ours"), workers);
        ASSERT_EQ(o.returned, 0);
        // Each folder has the time stored in its entry, also the one whose entry comes after its
        // files; unzip sets the same for the folders it makes from their own entries.
        const QList<std::pair<const char*, QDateTime>> folders = {
            {"top", QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))},
            {"top/mid", QDateTime(QDate(2002, 3, 4), QTime(5, 6, 8))},
            {"top/mid/deep", QDateTime(QDate(2003, 4, 5), QTime(6, 7, 10))},
        };
        for (const auto& [folder, stored] : folders) {
            SCOPED_TRACE(folder);
            const QFileInfo ours(dir.filePath(QStringLiteral("ours/") + folder));
            EXPECT_EQ(ours.lastModified(), stored);
            // The entry for top/mid/deep/ follows its 30 files, so unzip has already made that
            // folder for them and does not serve as a reference for its time. The check against
            // the stored time above still covers it.
            if (QByteArray(folder) != "top/mid/deep") {
                EXPECT_EQ(ours.lastModified(),
                          QFileInfo(dir.filePath(QStringLiteral("byunzip/") + folder)).lastModified());
            }
        }
    }
}

// A worker gives a complete file its name when the name is free; until the entry is taken the file
// can go again, but only while the name still holds that very file.
TEST(ExtractedFile, AFileNamedAheadGoesAgainOnlyWhileTheNameHoldsIt) {
    TempDir dir;
    const QString folderPath = dir.filePath("out");
    QDir().mkpath(folderPath);
    // The files are created relative to this descriptor, so it stays open until the last block is
    // done and is closed at the end of the test.
    const int folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const QString target = dir.filePath("out/f.txt");
    // Gives a file that is written but does not have its final name yet. Each block calls it with
    // a fresh object and then takes another path through linkIfFree, commit and discard.
    auto made = [&](engine::ExtractedFile& file) {
        return file.create(folder, "f.txt") && file.write("new", 3);
    };
    {
        SCOPED_TRACE("free name, the run stops: nothing is left");
        engine::ExtractedFile file;
        ASSERT_TRUE(made(file));
        ASSERT_TRUE(file.linkIfFree());
        EXPECT_EQ(readFile(target), QByteArray("new"));
        // linkIfFree has already put the file under its name, so discard has to remove that name
        // too and not just stop writing.
        file.discard();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    {
        SCOPED_TRACE("free name, taken: the file stays, also past its object");
        engine::ExtractedFile file;
        ASSERT_TRUE(made(file));
        ASSERT_TRUE(file.linkIfFree());
        EXPECT_TRUE(file.commit());
    }
    // Stands after the block on purpose: the object has been destroyed by now, so this shows that
    // its destructor leaves a committed file alone.
    EXPECT_EQ(readFile(target), QByteArray("new"));
    {
        SCOPED_TRACE("name taken: left for commit, which replaces the old file");
        dir.write("out/f.txt", "old");
        engine::ExtractedFile file;
        ASSERT_TRUE(made(file));
        EXPECT_FALSE(file.linkIfFree());
        // Read before any other call that could set errno. EEXIST tells a name already in use from
        // other failures, and the old content must be untouched until commit.
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readFile(target), QByteArray("old"));
        EXPECT_TRUE(file.commit());
        EXPECT_EQ(readFile(target), QByteArray("new"));
    }
    {
        SCOPED_TRACE("another file took the name meanwhile: it is kept");
        // The block before left a file under this name, and linkIfFree would fail on it.
        ASSERT_TRUE(QFile::remove(target));
        engine::ExtractedFile file;
        ASSERT_TRUE(made(file));
        ASSERT_TRUE(file.linkIfFree());
        dir.write("out/other.txt", "other");
        // rename puts another file under the name in one step. The name still exists afterwards
        // but holds a different file, so a discard that went by the name alone would delete a file
        // it did not make.
        ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("out/other.txt")).constData(),
                           QFile::encodeName(target).constData()),
                  0);
        file.discard();
        EXPECT_EQ(readFile(target), QByteArray("other"));
    }
    ::close(folder);
}
