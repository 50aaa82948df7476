// The real program run from a command line without a display: "-ADD" and "-EXT" work, report a
// failure on standard error, and end with status 0 for success and 1 otherwise.

#include "shelltesting.h"
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

struct Outcome {
    int status = -1;
    QString errors;
};

Outcome runHeadless(const test::TempDir& home, const QStringList& arguments,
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
    p.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
    Outcome run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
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
