// The real program run from a command line without a display: "-ADD" and "-EXT" work, report a
// failure on standard error, and end with status 0 for success and 1 otherwise; "--help" and
// "--version" print and end; the window's modes say that there is no display and end.

#include "shelltesting.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Starts the built program as a child process, with its settings kept in a temporary folder, and
// checks exit status, printed text and files written. Test data is made first, then the run
// helpers build an environment, wait for the child and hand back an Outcome. Archives are read
// back through Python's zipfile, so the program is not judged by its own reader. Later tests do
// the same work twice, once without a display and once on the offscreen platform, and compare
// texts and folder snapshots. The last ones read the dynamic loader's record, or move the program
// away from its window module.
struct Outcome {
    // Stays -1 when the program did not start, ran out of time or crashed. The tests expect 0, 1
    // or 2, so such a run cannot pass for an ordinary failure.
    int status = -1;
    QString errors;
    QString output;
};

// Begins with the test's own environment, takes out what would lead to a display, points the
// settings into `home`, and lays `extra` over the result. The call blocks until the child has
// ended, so it does not suit a run that is meant to stay open.
Outcome runHeadlessProgram(const test::TempDir& home, const QString& program, const QStringList& arguments,
                           const QString& workingDirectory,
                           const QProcessEnvironment& extra = QProcessEnvironment()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A developer's desktop session sets these. Left in, they would let the program open a real
    // window and the result would depend on where the tests run.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The program's registry hive and settings go into the test's folder, not the user's.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Comes after the removals and the defaults, so a caller can put DISPLAY or QT_QPA_PLATFORM
    // back or move a folder. The empty default changes nothing.
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDirectory);
    p.start(program, arguments);
    Outcome run;
    // False after two minutes, and also when the program could not be started. Either way the
    // untouched Outcome goes back, with status -1 and no text. The second wait lets the killed
    // child end before the QProcess is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit. A child ended by a signal gives -1
    // here, so a crash is not taken for the status 1 that many tests expect.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    run.output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return run;
}

Outcome runHeadless(const test::TempDir& home, const QStringList& arguments,
                    const QString& workingDirectory) {
    // QStringLiteral needs a string literal, so the build must define TARNWICK_PROGRAM as a quoted
    // path.
    return runHeadlessProgram(home, QStringLiteral(TARNWICK_PROGRAM), arguments, workingDirectory);
}

// Runs the program through the shell, so that arguments may hold bytes that are not UTF-8 (a
// QProcess argument is text): `script` sees the program as "$0".
Outcome runHeadlessScript(const test::TempDir& home, const QString& script, const QString& workingDirectory) {
    // With "sh -c" the first argument after the script becomes $0, so the program's path needs no
    // quoting inside the script. The scripts start it with exec, which puts it in the shell's
    // place: a crash then still shows as a signal and not as a shell's exit code.
    return runHeadlessProgram(home, QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), script, QStringLiteral(TARNWICK_PROGRAM)},
                              workingDirectory);
}

// The stored names of `archive` as bytes, hex-encoded one per line, sorted.
QString storedHex(const QString& archive) {
    // zipfile decodes a name as UTF-8 when flag 0x800 is set and as cp437 otherwise, so encoding
    // it back the same way gives the stored bytes. The byte e9 without the flag is read as a Greek
    // letter and comes out as e9 again. Hex keeps the bytes whole on their way through text
    // output.
    QString out;
    test::runProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "print('\\n'.join(sorted(i.orig_filename.encode("
                        "'utf-8' if i.flag_bits & 0x800 else 'cp437').hex() for i in z.infolist())))"),
         archive},
        &out);
    return out.trimmed();
}

// Sorted, so the tests do not depend on the order of entries in the archive. Folder entries are
// listed too and end in a slash, as "docs/" does.
QString listing(const QString& archive) {
    QString out;
    test::runProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile; print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))"),
         archive},
        &out);
    return out.trimmed();
}

} // namespace

TEST(HeadlessCommandLine, AddInAnyCaseCompressesAndEndsWithSuccess) {
    for (const char* word : {"-ADD", "-add", "-Add"}) {
        test::TempDir dir;
        dir.write(QStringLiteral("work/a.txt"), QByteArray(4000, 'a'));
        dir.write(QStringLiteral("work/docs/b.txt"), QByteArray(1000, 'b'));
        dir.write(QStringLiteral("work/c.log"), "not matched");
        // Lies beside the "work" folder and is given as a full path, while the mask is taken from
        // the working directory.
        const QString archive = dir.filePath(QStringLiteral("out.zip"));
        const Outcome run = runHeadless(dir, {QString::fromLatin1(word), QStringLiteral("*.txt"), archive},
                                        dir.filePath(QStringLiteral("work")));
        EXPECT_EQ(run.status, 0) << word << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        // The mask reaches into subfolders: docs/b.txt is found, and an entry for its folder is
        // stored with it. c.log does not match and must be absent.
        EXPECT_EQ(listing(archive), QStringLiteral("a.txt\ndocs/\ndocs/b.txt")) << word;
        if (test::haveProgram(QStringLiteral("unzip"))) {
            // Lets a second reader decompress each entry and check its CRC. The listing above
            // reads names only and would not notice spoiled data.
            EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}), 0);
        }
    }
}

TEST(HeadlessCommandLine, ExtractInAnyCaseWritesEveryEntry) {
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    for (const char* word : {"-EXT", "-ext"}) {
        test::TempDir dir;
        dir.write(QStringLiteral("src/one.txt"), "first");
        dir.write(QStringLiteral("src/deep/two.txt"), "second");
        const QString archive = dir.filePath(QStringLiteral("in.zip"));
        // zip runs inside "src", so the entries are "one.txt" and "deep/two.txt" with no "src/" in
        // front. The paths checked below rely on that.
        ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                                   {QStringLiteral("-qr"), archive, QStringLiteral(".")}, nullptr,
                                   dir.filePath(QStringLiteral("src"))),
                  0);
        // The folder has to be there before the run: extracting into one that does not exist ends
        // with status 1, as a case in kCases shows.
        const QString target = dir.mkdir(QStringLiteral("target"));
        const Outcome run = runHeadless(dir, {QString::fromLatin1(word), archive, target}, dir.path());
        EXPECT_EQ(run.status, 0) << word << ": " << run.errors.toStdString();
        EXPECT_EQ(test::readFile(target + QStringLiteral("/one.txt")), QByteArray("first"));
        EXPECT_EQ(test::readFile(target + QStringLiteral("/deep/two.txt")), QByteArray("second"));
    }
}

TEST(HeadlessCommandLine, ExtractReadsSplitSetsAndVolumeSets) {
    // One way to make an archive in several parts. `named` and `missing` must be names that
    // `program` gives its parts when run with `arguments`.
    struct Maker {
        const char* program;
        QStringList arguments; // run in the folder holding "src"
        const char* named;     // the file the set is given by
        const char* missing;   // a middle part
    };
    // The two kinds are opened from opposite ends. zip writes set.z01, set.z02 and so on, and its
    // last part is set.zip, which is the one named. 7z cuts the finished archive into numbered
    // pieces, and the first of them is named.
    const Maker makers[] = {
        {"zip",
         {QStringLiteral("-qr"), QStringLiteral("-s"), QStringLiteral("64k"), QStringLiteral("set.zip"),
          QStringLiteral("src")},
         "set.zip",
         "set.z02"},
        {"7z",
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-v64k"), QStringLiteral("vol.zip"),
          QStringLiteral("src")},
         "vol.zip.001",
         "vol.zip.002"},
    };
    for (const Maker& m : makers) {
        // A tool that is not installed only drops its own kind of set. With neither present the
        // test passes without having checked anything.
        if (!test::haveProgram(QString::fromLatin1(m.program)))
            continue;
        SCOPED_TRACE(m.program);
        test::TempDir dir;
        // The data must not compress, or the archive would fit into one part. 300000 bytes at
        // 65536 a part need at least five, which makes number 02 a middle one.
        QByteArray noise(300000, '\0');
        quint32 x = 12345;
        for (char& c : noise) {
            // The unsigned product wraps at 32 bits by design, and the top byte is taken because
            // the low bits of such a generator repeat quickly. The seed 12345 gives 3554416254
            // first, so the first byte is 0xd3. The fixed seed makes the same file on each run.
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        dir.write(QStringLiteral("src/noise.bin"), noise);
        dir.write(QStringLiteral("src/deep/two.txt"), "second");
        ASSERT_EQ(test::runProgram(QString::fromLatin1(m.program), m.arguments, nullptr, dir.path()), 0);
        const QString target = dir.mkdir(QStringLiteral("target"));
        const Outcome run = runHeadless(
            dir, {QStringLiteral("-EXT"), dir.filePath(QString::fromLatin1(m.named)), target}, dir.path());
        EXPECT_EQ(run.status, 0) << run.errors.toStdString();
        EXPECT_EQ(test::readFile(target + QStringLiteral("/src/noise.bin")), noise);
        EXPECT_EQ(test::readFile(target + QStringLiteral("/src/deep/two.txt")), QByteArray("second"));

        // A part missing: no one to insert it, so the missing-disk text and status 1.
        ASSERT_TRUE(QFile::remove(dir.filePath(QString::fromLatin1(m.missing))));
        // A fresh folder, so the second extraction does not meet the files that the first one
        // wrote.
        const QString other = dir.mkdir(QStringLiteral("other"));
        const Outcome missing = runHeadless(
            dir, {QStringLiteral("-EXT"), dir.filePath(QString::fromLatin1(m.named)), other}, dir.path());
        EXPECT_EQ(missing.status, 1);
        EXPECT_TRUE(
            missing.errors.contains(QStringLiteral("A disk or segment of the split archive is missing.")))
            << missing.errors.toStdString();
    }
}

TEST(HeadlessCommandLine, FailuresGoToStandardErrorWithStatusOne) {
    test::TempDir dir;
    // Two commands without their operands, an archive that does not exist, and a mask that finds
    // nothing.
    const struct {
        QStringList arguments;
    } cases[] = {
        {{"-ADD"}},
        {{"-EXT"}},
        {{"-ext", dir.filePath(QStringLiteral("missing.zip")), dir.path()}},
        {{"-ADD", "*.nothing-matches", dir.filePath(QStringLiteral("never.zip"))}},
    };
    // The working directory for all the cases. As it holds no files, the mask cannot match by
    // accident.
    const QString empty = dir.mkdir(QStringLiteral("empty"));
    for (const auto& c : cases) {
        const Outcome run = runHeadless(dir, c.arguments, empty);
        EXPECT_EQ(run.status, 1) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(run.errors.trimmed().isEmpty()) << c.arguments.join(' ').toStdString();
    }
    // An add that found nothing must not leave an empty archive behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.zip"))));
}

TEST(HeadlessCommandLine, NamesThatAreNotUtf8AreAddedAndExtractedAsTheirBytes) {
    test::TempDir dir;
    // The byte e9 followed by a dot is not valid UTF-8, so the path is built as bytes and not as a
    // QString. The hex escape ends at the dot, which is no hex digit; a letter from a to f there
    // would be taken into it.
    const QByteArray cafe = QFile::encodeName(dir.path()) + "/work/s/caf\xe9.txt";
    ASSERT_TRUE(test::writeRawFile(cafe, "x"));
    dir.write(QStringLiteral("work/s/ok.txt"), "ok");
    const QString work = dir.filePath(QStringLiteral("work"));
    // The names expected in the archive, in the form storedHex prints. The first is
    // 732f636166e92e747874, with the single byte e9 in the middle; a program that converted the
    // name to UTF-8 would store c3a9 there.
    const QString cafeHex = QString::fromLatin1(QByteArray("s/caf\xe9.txt").toHex());
    const QString okHex = QString::fromLatin1(QByteArray("s/ok.txt").toHex());

    // Found by a mask, and named on the command line as its own bytes.
    const Outcome byMask =
        runHeadless(dir, {QStringLiteral("-ADD"), QStringLiteral("s/*"), QStringLiteral("mask.zip")}, work);
    EXPECT_EQ(byMask.status, 0) << byMask.errors.toStdString();
    // "s/c" sorts before "s/o", hence this order. The mask is not expanded on the way, as QProcess
    // uses no shell. No entry "s/" is expected, unlike the "docs/" that "*.txt" brings in above.
    EXPECT_EQ(storedHex(dir.filePath(QStringLiteral("work/mask.zip"))), cafeHex + u'\n' + okHex);
    // The doubled backslash leaves \351 for the shell's printf, which is octal for the byte e9. In
    // the same way \374 further down is fc.
    const Outcome byName = runHeadlessScript(
        dir, QStringLiteral("exec \"$0\" -ADD \"$(printf 's/caf\\351.txt')\" named.zip"), work);
    EXPECT_EQ(byName.status, 0) << byName.errors.toStdString();
    EXPECT_EQ(storedHex(dir.filePath(QStringLiteral("work/named.zip"))), cafeHex);

    // Extracted, also into a folder whose own name is not UTF-8.
    const Outcome extracted = runHeadlessScript(
        dir,
        QStringLiteral(
            "mkdir \"$(printf 'out\\374')\" && exec \"$0\" -EXT mask.zip \"$(printf 'out\\374')\""),
        work);
    EXPECT_EQ(extracted.status, 0) << extracted.errors.toStdString();
    // The expected path is made of bytes again: both the folder and the file must carry the same
    // single bytes that the shell and the archive gave, not a UTF-8 form of them.
    EXPECT_EQ(test::readRawFile(QFile::encodeName(work) + "/out\xfc/s/caf\xe9.txt"), QByteArray("x"));
}

TEST(HeadlessCommandLine, SpecialFilesLeftOutFailWithAMessage) {
    test::TempDir dir;
    dir.write(QStringLiteral("work/s/ok.txt"), "ok");
    // Opening a pipe for reading blocks until someone writes to it. A program that took this one
    // for an ordinary file would hang until the time limit and come back with status -1.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("work/s/pipe"))).constData(), 0600), 0);
    const QString work = dir.filePath(QStringLiteral("work"));
    const Outcome run =
        runHeadless(dir, {QStringLiteral("-ADD"), QStringLiteral("s/*"), QStringLiteral("a.zip")}, work);
    // Leaving something out counts as a failure although the archive is written, so a calling
    // script learns that it is not complete.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("pipes, sockets and devices cannot be stored")))
        << run.errors.toStdString();
    // What could be stored is.
    EXPECT_EQ(listing(dir.filePath(QStringLiteral("work/a.zip"))), QStringLiteral("s/ok.txt"));
}

TEST(HeadlessCommandLine, HelpAndVersionPrintOnStandardOutputAndEnd) {
    test::TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        const Outcome run = runHeadless(dir, {QString::fromLatin1(option)}, dir.path());
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(run.errors.isEmpty()) << option << ": " << run.errors.toStdString();
        // Every command-line mode of the README's table is there.
        for (const char* mode : {"tarnwick file.zip", "tarnwick file.rar", "tarnwick -ADD mask archive",
                                 "tarnwick -EXT archive folder", "--version"})
            EXPECT_TRUE(run.output.contains(QString::fromLatin1(mode))) << option << " lacks " << mode;
    }
    const Outcome version = runHeadless(dir, {QStringLiteral("--version")}, dir.path());
    EXPECT_EQ(version.status, 0);
    // Compares the whole output, so the number here has to change along with the program's
    // version, and an extra line would fail the test.
    EXPECT_EQ(version.output, QStringLiteral("Tarnwick 1.5\n"));
    EXPECT_TRUE(version.errors.isEmpty()) << version.errors.toStdString();
}

TEST(HeadlessCommandLine, UnknownLongOptionPrintsUsageOnStandardErrorWithStatusTwo) {
    test::TempDir dir;
    const Outcome run =
        runHeadless(dir, {QStringLiteral("--frobnicate"), QStringLiteral("x.zip")}, dir.path());
    // Status 2 sets a wrongly typed command line apart from a task that failed with 1. The usage
    // text goes to standard error, which leaves standard output empty for whatever reads it.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("--frobnicate"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("tarnwick -EXT archive folder")))
        << run.errors.toStdString();
}

// The window without a display would run unseen until killed: it says so and ends at once instead.
// The offscreen platform, asked for on purpose, still starts the window (the window's own tests use it).
TEST(HeadlessCommandLine, WindowModesWithoutDisplayEndWithStatusOne) {
    test::TempDir dir;
    // An empty file is enough, since the run has to end over the missing display.
    dir.write(QStringLiteral("a.zip"), QByteArray());
    // Started bare, with an archive, and with a platform named that itself needs a display. Naming
    // a platform must not get past the check when there is nothing to show a window on.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("a.zip")},
                                         QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}}) {
        const Outcome run = runHeadless(dir, arguments, dir.path());
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("no display"))) << run.errors.toStdString();
    }
    // Asked for on purpose, the offscreen platform runs the window: it is still running when killed.
    QProcess p;
    // Built by hand because runHeadlessProgram waits for the program to end, and this one is meant
    // to keep running.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TARNWICK_PROGRAM), QStringList{});
    // Must hold before the next check: waitForFinished also returns false for a process that never
    // started, which would look like a window still open.
    ASSERT_TRUE(p.waitForStarted());
    // False is the wanted answer here: the program is still running after a second and a half.
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    p.kill();
    p.waitForFinished();
}

// ---- The run without a window against the window's own run ------------------------------------
//
// Without a display "-ADD" and "-EXT" run without the window, on Qt Core alone. With a display the
// window runs them; the offscreen platform with a display named stands in for one here, and its
// questions go to the same headless prompts. The two must report, write and end alike.

namespace {

// Selects which of the program's two ways of doing the same command runOn brings about.
enum class Path { WithoutWindow, Window };

// Folders the window's toolkit may write to (its caches, its runtime folder), kept out of the
// folders compared.
struct ToolkitFolders {
    test::TempDir cache;
    test::TempDir runtime;
    // The desktop convention for XDG_RUNTIME_DIR asks for a folder that only its owner can enter,
    // and Qt checks the permissions and complains when they differ.
    ToolkitFolders() { ::chmod(QFile::encodeName(runtime.path()).constData(), 0700); }
};

// Runs the program in the "work" folder of `dir`, which must already exist. The values set here
// win over those in `more`. For WithoutWindow nothing is added about a display, and
// runHeadlessProgram has taken the inherited settings away.
Outcome runOn(Path path, const test::TempDir& dir, const QStringList& arguments,
              const QProcessEnvironment& more = QProcessEnvironment()) {
    // Made at the first call and shared by the later ones. It lies outside `dir`, so what the
    // toolkit writes there does not show up as a difference between the two runs.
    static ToolkitFolders toolkit;
    QProcessEnvironment env = more;
    env.insert(QStringLiteral("XDG_CACHE_HOME"), toolkit.cache.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), toolkit.runtime.path());
    // The private scratch folder lands in the compared folder too.
    env.insert(QStringLiteral("TMPDIR"), dir.mkdir(QStringLiteral("tmp")));
    if (path == Path::Window) {
        // No server needs to answer to this name, because the offscreen platform does not connect
        // to one. It only makes the program see a display and choose the window.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":tarnwick-test"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The toolkit's own notes on what the offscreen platform lacks are no message of ours.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.warning=false"));
    }
    Outcome run = runHeadlessProgram(dir, QStringLiteral(TARNWICK_PROGRAM), arguments,
                                     dir.filePath(QStringLiteral("work")), env);
    // The two runs work in different temporary folders. With the folder's path replaced, a message
    // naming <dir>/work/out.zip reads the same from both and can be compared as text.
    run.errors.replace(dir.path(), QStringLiteral("<dir>"));
    run.output.replace(dir.path(), QStringLiteral("<dir>"));
    return run;
}

// Everything below `root`: each folder, each file's bytes (a ZIP archive by its entries, whose
// times follow the files they were made from), each link's target.
QString snapshot(const QString& root) {
    // Paths are printed relative to `root`, so snapshots of two different folders can be equal.
    // The walk is done on bytes, which print in escaped form, so a name that is not valid text
    // does not stop it. Entries keep the order they have in the archive, so a different order
    // counts as a difference.
    QString out;
    test::runProgram(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QStringLiteral(R"(
import hashlib, os, sys, zipfile
root = os.fsencode(sys.argv[1])
for folder, dirs, files in sorted(os.walk(root)):
    dirs.sort()
    rel = os.path.relpath(folder, root)
    print('dir', rel, oct(os.stat(folder).st_mode & 0o777))
    for name in sorted(files):
        path = os.path.join(folder, name)
        shown = os.path.relpath(path, root)
        if os.path.islink(path):
            print('link', shown, os.readlink(path))
        elif zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as z:
                for i in z.infolist():
                    print('entry', shown, i.orig_filename, i.CRC, i.file_size, i.compress_type, i.flag_bits & 1)
        else:
            with open(path, 'rb') as f:
                print('file', shown, oct(os.stat(path).st_mode & 0o777), hashlib.sha256(f.read()).hexdigest())
)"),
                      root},
                     &out);
    return out;
}

// A file whose bytes are a ZIP archive's with the compressed data of its first entry spoiled.
QByteArray spoiledZip(const QString& madeIn) {
    const QString good = madeIn + QStringLiteral("/good.zip");
    // EXPECT and not ASSERT, because ASSERT leaves by a plain return, which a function that
    // returns a value does not allow. The set-up functions in kCases are bound by the same rule.
    EXPECT_TRUE(test::makeZipWithPython(good, {{"a.txt", 5000}, {"b.txt", 3000}}));
    QByteArray bytes = test::readFile(good);
    // The good archive has served its purpose once its bytes are read. Left in place, it would
    // turn up in the snapshots.
    QFile::remove(good);
    // The first entry's header takes 30 bytes and its name "a.txt" 5 more, so byte 60 lies beyond
    // them and the archive can still be opened. XOR with a value other than zero changes each byte
    // it touches. The size check keeps the loop inside a short archive.
    for (int i = 60; i < 120 && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    return bytes;
}

// One command, run both with and without the window. `setUp` is called once for each of two
// folders and must return the same arguments both times, so the cases use names relative to "work"
// and never the folder's own path.
struct Case {
    const char* name;
    const char* needs; // a program the case needs, or nullptr
    int status;        // the exit status both runs end with
    // Makes the case's files below `dir` (the runs start in its "work" folder); returns the arguments.
    std::function<QStringList(const test::TempDir& dir)> setUp;
};

// Covers successes and failures of both commands. Besides a program's name, `needs` may be the
// word "non-root", which the test checks against the user it runs as.
const Case kCases[] = {
    {"compress", nullptr, 0,
     [](const test::TempDir& d) {
         d.write(QStringLiteral("work/a.txt"), QByteArray(4000, 'a'));
         d.write(QStringLiteral("work/docs/b.txt"), QByteArray(1000, 'b'));
         d.write(QStringLiteral("work/c.log"), "not matched");
         return QStringList{QStringLiteral("-ADD"), QStringLiteral("*.txt"), QStringLiteral("out.zip")};
     }},
    {"compress into an archive that exists", nullptr, 0,
     [](const test::TempDir& d) {
         // An archive is already there with another entry in it. The snapshot lists its entries in
         // order, so both runs must treat old.txt alike and put new.txt in the same place.
         EXPECT_TRUE(test::makeZipWithPython(d.filePath(QStringLiteral("work/out.zip")), {{"old.txt", 700}}));
         d.write(QStringLiteral("work/new.txt"), QByteArray(900, 'n'));
         return QStringList{QStringLiteral("-add"), QStringLiteral("new.txt"), QStringLiteral("out.zip")};
     }},
    {"a mask that matches nothing", nullptr, 1,
     [](const test::TempDir& d) {
         d.mkdir(QStringLiteral("work"));
         return QStringList{QStringLiteral("-ADD"), QStringLiteral("*.nothing"), QStringLiteral("never.zip")};
     }},
    {"no arguments after -ADD", nullptr, 1,
     [](const test::TempDir& d) {
         d.mkdir(QStringLiteral("work"));
         return QStringList{QStringLiteral("-ADD")};
     }},
    {"compress into a split archive", "zip", 1,
     [](const test::TempDir& d) {
         // 200000 bytes that do not compress need at least four parts of 65536, so set.zip is the
         // last part of a real set and not a whole archive. The run must refuse to add to it, with
         // status 1.
         QByteArray noise(200000, '\0');
         quint32 x = 99;
         for (char& c : noise) {
             x = x * 1103515245u + 12345u;
             c = char(x >> 24);
         }
         d.write(QStringLiteral("work/noise.bin"), noise);
         test::runProgram(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"),
                           QStringLiteral("set.zip"), QStringLiteral("noise.bin")},
                          nullptr, d.filePath(QStringLiteral("work")));
         d.write(QStringLiteral("work/more.txt"), "more");
         return QStringList{QStringLiteral("-ADD"), QStringLiteral("more.txt"), QStringLiteral("set.zip")};
     }},
    {"extract", nullptr, 0,
     [](const test::TempDir& d) {
         EXPECT_TRUE(test::makeZipWithPython(d.filePath(QStringLiteral("work/in.zip")),
                                             {{"one.txt", 3000}, {"deep/two.txt", 100}}));
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("in.zip"), QStringLiteral("target")};
     }},
    {"extract a missing archive", nullptr, 1,
     [](const test::TempDir& d) {
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-ext"), QStringLiteral("missing.zip"), QStringLiteral("target")};
     }},
    {"extract a file that is no archive", nullptr, 1,
     [](const test::TempDir& d) {
         d.write(QStringLiteral("work/junk.zip"), QByteArray("PK\x03\x04 this is not an archive at all", 36));
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("junk.zip"), QStringLiteral("target")};
     }},
    {"extract a damaged archive", nullptr, 1,
     [](const test::TempDir& d) {
         d.write(QStringLiteral("work/damaged.zip"), spoiledZip(d.path()));
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("damaged.zip"), QStringLiteral("target")};
     }},
    {"extract into a folder that does not exist", nullptr, 1,
     [](const test::TempDir& d) {
         // "nowhere" is left out on purpose: the program is expected to fail and not to create the
         // folder.
         EXPECT_TRUE(test::makeZipWithPython(d.filePath(QStringLiteral("work/in.zip")), {{"one.txt", 30}}));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("in.zip"), QStringLiteral("nowhere")};
     }},
    {"extract into a folder that cannot be written", "non-root", 1,
     [](const test::TempDir& d) {
         // Mode 0555 lets the folder be entered and read but not written. That does not hold root
         // back, hence the "non-root" mark on this case.
         EXPECT_TRUE(test::makeZipWithPython(d.filePath(QStringLiteral("work/in.zip")), {{"one.txt", 30}}));
         ::chmod(QFile::encodeName(d.mkdir(QStringLiteral("work/locked"))).constData(), 0555);
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("in.zip"), QStringLiteral("locked")};
     }},
    {"extract over files that exist", nullptr, 0,
     [](const test::TempDir& d) {
         EXPECT_TRUE(test::makeZipWithPython(d.filePath(QStringLiteral("work/in.zip")),
                                             {{"one.txt", 3000}, {"deep/two.txt", 100}}));
         // Two files stand where entries will go and a third has no entry. The snapshot takes in
         // the bytes of all three, so both runs must agree on what becomes of each.
         d.write(QStringLiteral("work/target/one.txt"), "the old one");
         d.write(QStringLiteral("work/target/deep/two.txt"), "the old two");
         d.write(QStringLiteral("work/target/other.txt"), "not in the archive");
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("in.zip"), QStringLiteral("target")};
     }},
    {"extract a split set with a part missing", "zip", 1,
     [](const test::TempDir& d) {
         QByteArray noise(200000, '\0');
         quint32 x = 7;
         for (char& c : noise) {
             x = x * 1103515245u + 12345u;
             c = char(x >> 24);
         }
         d.write(QStringLiteral("work/noise.bin"), noise);
         test::runProgram(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"),
                           QStringLiteral("set.zip"), QStringLiteral("noise.bin")},
                          nullptr, d.filePath(QStringLiteral("work")));
         // At least four parts were made, so this one is from the middle: set.zip, with the
         // archive's directory at its end, is still there to open.
         QFile::remove(d.filePath(QStringLiteral("work/set.z02")));
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("set.zip"), QStringLiteral("target")};
     }},
    {"extract an encrypted entry, nobody to give the password", "zip", 1,
     [](const test::TempDir& d) {
         d.write(QStringLiteral("work/secret.txt"), "hidden");
         d.write(QStringLiteral("work/open.txt"), "plain");
         test::runProgram(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                           QStringLiteral("locked.zip"), QStringLiteral("secret.txt")},
                          nullptr, d.filePath(QStringLiteral("work")));
         // A second call without a password adds a plain entry to the same archive. It holds one
         // entry that cannot be read and one that can, and both runs must leave the same files
         // behind.
         test::runProgram(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("locked.zip"), QStringLiteral("open.txt")},
                          nullptr, d.filePath(QStringLiteral("work")));
         d.mkdir(QStringLiteral("work/target"));
         return QStringList{QStringLiteral("-EXT"), QStringLiteral("locked.zip"), QStringLiteral("target")};
     }},
};

} // namespace

TEST(HeadlessCommandLine, WithoutWindowReportsWritesAndEndsAsTheWindowDoes) {
    for (const Case& c : kCases) {
        // Has to come first, because "non-root" is not a program and the search for one would skip
        // the case for everybody.
        if (c.needs && QByteArray(c.needs) == "non-root") {
            if (::geteuid() == 0)
                continue; // root writes into any folder
        } else if (c.needs && !test::haveProgram(QString::fromLatin1(c.needs))) {
            continue;
        }
        SCOPED_TRACE(c.name);
        test::TempDir without;
        test::TempDir window;
        // runOn starts the program in this folder, so it must exist even for a case that puts no
        // files there.
        without.mkdir(QStringLiteral("work"));
        window.mkdir(QStringLiteral("work"));
        const QStringList arguments = c.setUp(without);
        // Fills the second folder and also makes sure the two runs get the same command. Each run
        // has a folder to itself, so nothing the first one writes can affect the second.
        ASSERT_EQ(c.setUp(window), arguments);
        const QString before = snapshot(without.path());

        const Outcome a = runOn(Path::WithoutWindow, without, arguments);
        const Outcome b = runOn(Path::Window, window, arguments);
        EXPECT_EQ(a.status, c.status) << a.errors.toStdString();
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.errors.toStdString(), b.errors.toStdString());
        EXPECT_EQ(a.output.toStdString(), b.output.toStdString());
        // A failure says why; a success says nothing.
        EXPECT_EQ(a.errors.isEmpty(), c.status == 0) << a.errors.toStdString();
        const QString after = snapshot(without.path());
        // The settings and the scratch folder lie inside these folders too, so leftover temporary
        // files or a different registry would show here, not only a difference in the archives.
        EXPECT_EQ(after.toStdString(), snapshot(window.path()).toStdString());
        if (c.status == 0) {
            EXPECT_NE(after, before) << "a success that wrote nothing";
        }
        // Both leave the file types associated.
        EXPECT_TRUE(after.contains(QStringLiteral("config/tarnwick/registry.json")));
    }
}

// The run without a window loads no GUI library and no platform plugin: the dynamic loader's own
// record of what it loaded says so. The window's run, on the same record, loads both.
TEST(HeadlessCommandLine, WithoutWindowLoadsNoGuiLibraryNorPlatformPlugin) {
    // The window's run is the control. It shows that these names do appear in the record when the
    // libraries are loaded, so their absence in the other run means something.
    for (const Path path : {Path::WithoutWindow, Path::Window}) {
        test::TempDir dir;
        dir.write(QStringLiteral("work/a.txt"), "a");
        // The loader creates files but no folders, so the folder has to be there first. It is kept
        // out of "work", where the archive is made.
        const QString record = dir.mkdir(QStringLiteral("loader")) + QStringLiteral("/files");
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), record);
        const Outcome run =
            runOn(path, dir, {QStringLiteral("-ADD"), QStringLiteral("a.txt"), QStringLiteral("a.zip")}, env);
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        // The loader writes one file per process: "files.<pid>".
        QString loaded;
        for (const QFileInfo& f : QDir(dir.filePath(QStringLiteral("loader"))).entryInfoList(QDir::Files))
            loaded += QString::fromLocal8Bit(test::readFile(f.filePath()));
        // An empty record would satisfy the checks for absent libraries. Qt Core is needed either
        // way, so finding it proves that the loader did write its record.
        ASSERT_TRUE(loaded.contains(QLatin1String("libQt6Core"))) << "no record of the loader";
        const bool window = path == Path::Window;
        for (const char* gui : {"libQt6Gui", "libQt6Widgets", "platforms/", "tarnwick-window"})
            EXPECT_EQ(loaded.contains(QLatin1String(gui)), window)
                << (window ? "window: " : "without: ") << gui;
    }
}

// libarchive is loaded when a format of its is first needed: a ZIP run goes without it, and a tar.gz
// is still extracted by the program (the only process here that does not link libarchive itself).
TEST(HeadlessCommandLine, LibarchiveIsLoadedOnlyForTheFormatsItReads) {
    test::TempDir dir;
    dir.write(QStringLiteral("work/in/a.txt"), "alpha");
    dir.write(QStringLiteral("work/in/b/c.txt"), "gamma");
    const QString work = dir.filePath(QStringLiteral("work"));
    // "-C" makes tar store names that begin with "in/", the same layout as the zip made below, so
    // both can be checked by the same paths.
    ASSERT_EQ(test::runProgram(QStringLiteral("tar"),
                               {QStringLiteral("-czf"), dir.filePath(QStringLiteral("t.tar.gz")),
                                QStringLiteral("-C"), work, QStringLiteral("in")}),
              0);
    struct Run {
        const char* what;
        QStringList arguments;
        bool loads;
    };
    // The order matters: the second run extracts the a.zip that the first one makes. The target
    // folders are created while this table is built, before any run.
    const Run runs[] = {
        {"-ADD of a zip",
         {QStringLiteral("-ADD"), QStringLiteral("in"), dir.filePath(QStringLiteral("a.zip"))},
         false},
        {"-EXT of a zip",
         {QStringLiteral("-EXT"), dir.filePath(QStringLiteral("a.zip")), dir.mkdir(QStringLiteral("z"))},
         false},
        {"-EXT of a tar.gz",
         {QStringLiteral("-EXT"), dir.filePath(QStringLiteral("t.tar.gz")), dir.mkdir(QStringLiteral("t"))},
         true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        // Each run records into a folder of its own. The files are named by process, so in a
        // shared folder a library loaded by one run would be counted for the others too.
        const QString record =
            dir.mkdir(QStringLiteral("loader/") + QLatin1String(r.what)) + QStringLiteral("/files");
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), record);
        const Outcome run = runHeadlessProgram(dir, QStringLiteral(TARNWICK_PROGRAM), r.arguments, work, env);
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        QString loaded;
        for (const QFileInfo& f : QFileInfo(record).dir().entryInfoList(QDir::Files))
            loaded += QString::fromLocal8Bit(test::readFile(f.filePath()));
        ASSERT_TRUE(loaded.contains(QLatin1String("libQt6Core"))) << "no record of the loader";
        EXPECT_EQ(loaded.contains(QLatin1String("libarchive.so")), r.loads);
    }
    // The loader's record says only which libraries came in. These checks show that both
    // extractions also produced the files.
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("z/in/b/c.txt"))), QByteArray("gamma"));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("t/in/a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("t/in/b/c.txt"))), QByteArray("gamma"));
}

// The window's code is a file of its own beside the program: without it the window modes say so and
// end, and -ADD without a display, which needs none of it, still works.
TEST(HeadlessCommandLine, WithoutTheWindowModuleTheWindowModesSaySoAndEnd) {
    test::TempDir dir;
    const QString program = dir.filePath(QStringLiteral("bin/tarnwick"));
    dir.mkdir(QStringLiteral("bin"));
    // QFile::copy does not create folders, so "bin" is made first. It carries the permissions
    // over, which keeps the copy executable. Only the program itself is copied, so nothing lies
    // beside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_PROGRAM), program));
    dir.write(QStringLiteral("work/a.txt"), "a");
    QProcessEnvironment offscreen;
    // Gets the run past the check for a display. Without it the program would end with the "no
    // display" message before it tried to load the window.
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Outcome window =
        runHeadlessProgram(dir, program, {}, dir.filePath(QStringLiteral("work")), offscreen);
    EXPECT_EQ(window.status, 1);
    EXPECT_TRUE(window.errors.contains(QStringLiteral("cannot load the window from ") +
                                       dir.filePath(QStringLiteral("bin/tarnwick-window.so"))))
        << window.errors.toStdString();
    // The same copy, now without the offscreen platform, so the command takes the way that does
    // not need the window. The listing confirms that it did its work and did not merely end with
    // 0.
    const Outcome add = runHeadlessProgram(
        dir, program, {QStringLiteral("-ADD"), QStringLiteral("a.txt"), QStringLiteral("a.zip")},
        dir.filePath(QStringLiteral("work")));
    EXPECT_EQ(add.status, 0) << add.errors.toStdString();
    EXPECT_EQ(listing(dir.filePath(QStringLiteral("work/a.zip"))), QStringLiteral("a.txt"));
}
