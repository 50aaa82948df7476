// The real program run from a command line without a display: "-ADD" and "-EXT" work, report a
// failure on standard error, and end with status 0 for success and 1 otherwise; "--help" and
// "--version" print and end; the window's modes say that there is no display and end.

#include "shelltesting.h"
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

struct Outcome {
    int status = -1;
    QString errors;
    QString output;
};

Outcome runHeadlessProgram(const test::TempDir& home, const QString& program, const QStringList& arguments,
                           const QString& workingDirectory) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The program's registry hive and settings go into the test's folder, not the user's.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDirectory);
    p.start(program, arguments);
    Outcome run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    run.output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return run;
}

Outcome runHeadless(const test::TempDir& home, const QStringList& arguments,
                    const QString& workingDirectory) {
    return runHeadlessProgram(home, QStringLiteral(TARNWICK_PROGRAM), arguments, workingDirectory);
}

// Runs the program through the shell, so that arguments may hold bytes that are not UTF-8 (a
// QProcess argument is text): `script` sees the program as "$0".
Outcome runHeadlessScript(const test::TempDir& home, const QString& script, const QString& workingDirectory) {
    return runHeadlessProgram(home, QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), script, QStringLiteral(TARNWICK_PROGRAM)},
                              workingDirectory);
}

// The stored names of `archive` as bytes, hex-encoded one per line, sorted.
QString storedHex(const QString& archive) {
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
        const QString archive = dir.filePath(QStringLiteral("out.zip"));
        const Outcome run = runHeadless(dir, {QString::fromLatin1(word), QStringLiteral("*.txt"), archive},
                                        dir.filePath(QStringLiteral("work")));
        EXPECT_EQ(run.status, 0) << word << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        EXPECT_EQ(listing(archive), QStringLiteral("a.txt\ndocs/\ndocs/b.txt")) << word;
        if (test::haveProgram(QStringLiteral("unzip"))) {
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
        ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                                   {QStringLiteral("-qr"), archive, QStringLiteral(".")}, nullptr,
                                   dir.filePath(QStringLiteral("src"))),
                  0);
        const QString target = dir.mkdir(QStringLiteral("target"));
        const Outcome run = runHeadless(dir, {QString::fromLatin1(word), archive, target}, dir.path());
        EXPECT_EQ(run.status, 0) << word << ": " << run.errors.toStdString();
        EXPECT_EQ(test::readFile(target + QStringLiteral("/one.txt")), QByteArray("first"));
        EXPECT_EQ(test::readFile(target + QStringLiteral("/deep/two.txt")), QByteArray("second"));
    }
}

TEST(HeadlessCommandLine, ExtractReadsSplitSetsAndVolumeSets) {
    struct Maker {
        const char* program;
        QStringList arguments; // run in the folder holding "src"
        const char* named;     // the file the set is given by
        const char* missing;   // a middle part
    };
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
        if (!test::haveProgram(QString::fromLatin1(m.program)))
            continue;
        SCOPED_TRACE(m.program);
        test::TempDir dir;
        QByteArray noise(300000, '\0');
        quint32 x = 12345;
        for (char& c : noise) {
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
    const struct {
        QStringList arguments;
    } cases[] = {
        {{"-ADD"}},
        {{"-EXT"}},
        {{"-ext", dir.filePath(QStringLiteral("missing.zip")), dir.path()}},
        {{"-ADD", "*.nothing-matches", dir.filePath(QStringLiteral("never.zip"))}},
    };
    const QString empty = dir.mkdir(QStringLiteral("empty"));
    for (const auto& c : cases) {
        const Outcome run = runHeadless(dir, c.arguments, empty);
        EXPECT_EQ(run.status, 1) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(run.errors.trimmed().isEmpty()) << c.arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.zip"))));
}

TEST(HeadlessCommandLine, NamesThatAreNotUtf8AreAddedAndExtractedAsTheirBytes) {
    test::TempDir dir;
    const QByteArray cafe = QFile::encodeName(dir.path()) + "/work/s/caf\xe9.txt";
    ASSERT_TRUE(test::writeRawFile(cafe, "x"));
    dir.write(QStringLiteral("work/s/ok.txt"), "ok");
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString cafeHex = QString::fromLatin1(QByteArray("s/caf\xe9.txt").toHex());
    const QString okHex = QString::fromLatin1(QByteArray("s/ok.txt").toHex());

    // Found by a mask, and named on the command line as its own bytes.
    const Outcome byMask =
        runHeadless(dir, {QStringLiteral("-ADD"), QStringLiteral("s/*"), QStringLiteral("mask.zip")}, work);
    EXPECT_EQ(byMask.status, 0) << byMask.errors.toStdString();
    EXPECT_EQ(storedHex(dir.filePath(QStringLiteral("work/mask.zip"))), cafeHex + u'\n' + okHex);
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
    EXPECT_EQ(test::readRawFile(QFile::encodeName(work) + "/out\xfc/s/caf\xe9.txt"), QByteArray("x"));
}

TEST(HeadlessCommandLine, SpecialFilesLeftOutFailWithAMessage) {
    test::TempDir dir;
    dir.write(QStringLiteral("work/s/ok.txt"), "ok");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("work/s/pipe"))).constData(), 0600), 0);
    const QString work = dir.filePath(QStringLiteral("work"));
    const Outcome run =
        runHeadless(dir, {QStringLiteral("-ADD"), QStringLiteral("s/*"), QStringLiteral("a.zip")}, work);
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
    EXPECT_EQ(version.output, QStringLiteral("Tarnwick 1.5\n"));
    EXPECT_TRUE(version.errors.isEmpty()) << version.errors.toStdString();
}

TEST(HeadlessCommandLine, UnknownLongOptionPrintsUsageOnStandardErrorWithStatusTwo) {
    test::TempDir dir;
    const Outcome run =
        runHeadless(dir, {QStringLiteral("--frobnicate"), QStringLiteral("x.zip")}, dir.path());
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
    dir.write(QStringLiteral("a.zip"), QByteArray());
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("a.zip")},
                                         QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}}) {
        const Outcome run = runHeadless(dir, arguments, dir.path());
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("no display"))) << run.errors.toStdString();
    }
    // Asked for on purpose, the offscreen platform runs the window: it is still running when killed.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TARNWICK_PROGRAM), QStringList{});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    p.kill();
    p.waitForFinished();
}
