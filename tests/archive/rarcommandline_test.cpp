// "-EXT archive folder" of a RAR archive: extracted through the RAR adapter and our libunrar.so,
// without a display (the real program) and in the window, with the exit status of any -EXT: 0 for
// success, 1 otherwise. Real archives made by the RAR maker's archiver (single and multi-volume) are
// compared with what bsdtar extracts from them; archives made here show the failures.

#include "../rar/unrar/rarbuilder.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;
using namespace tarnwick::test;

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The status stays -1 unless the program ended normally in time, so a crash or a timeout matches
// neither of the expected values 0 and 1.
struct ProgramRun {
    int status = -1;
    QString errors;
};

// The program without a display, its registry hive and settings inside `home`.
ProgramRun runProgramHeadless(const TempDir& home, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these three gone the program finds neither a display nor a forced Qt platform, even
    // when the tests are started from a desktop session.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Fixes the language of the messages, which the tests compare word for word, and makes the
    // names UTF-8.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // The current folder is one the test can look into, so files extracted there by mistake would
    // be found.
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
    ProgramRun run;
    // After two minutes the program is killed, and the second wait makes sure it has ended before
    // the QProcess object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // The exit code has no meaning after a crash, so it is read only after a normal exit.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Sets the name and the data and leaves the item's other fields at their defaults.
RarItem file(const QByteArray& name, const QByteArray& data) {
    RarItem item;
    item.name = name;
    item.data = data;
    return item;
}

// A RAR archive of two files in a folder, in either format.
QByteArray twoFiles(RarBuilder::Format format) {
    RarBuilder b(format);
    b.add(file("docs/readme.txt", "read me"));
    b.add(file("top.bin", QByteArray(5000, 'z')));
    return b.finish();
}

// A RAR 5 archive whose second entry's data does not match its CRC.
QByteArray damagedSecondEntry() {
    // The bad entry stands between two good ones, so the tests can see that extraction goes on
    // after it.
    RarBuilder b(RarBuilder::Format::Rar5);
    b.add(file("first.txt", "first"));
    RarItem bad = file("second.txt", "second");
    // Makes the builder store the CRC given here instead of the one that fits the data.
    bad.crcOverride = true;
    bad.crc = 0x12345678;
    b.add(bad);
    b.add(file("third.txt", "third"));
    return b.finish();
}

// One RAR archive among the fixtures, either a single file or a set of volumes. `volumes` is null
// for a single file; for a set its %1 is replaced by the numbers from 1 to `count`.
struct Fixture {
    const char* first;
    const char* volumes; // the volumes' name pattern, for joining them into one stream for bsdtar
    int count;
};

// The window test below takes the last row by its index, 6, so a row added before it would change
// which set that test uses. The pattern part0%1 gives part01 to part08 and would be right up to
// nine volumes.
const Fixture kFixtures[] = {
    {"rar4-basic.rar", nullptr, 1},
    {"rar4-unicode.rar", nullptr, 1},
    {"rar5-compressed.rar", nullptr, 1},
    {"rar5-multiple-files.rar", nullptr, 1},
    {"rar5-solid.rar", nullptr, 1},
    {"rar4-multivolume.part1.rar", "rar4-multivolume.part%1.rar", 6},
    {"rar5-multiarchive.part01.rar", "rar5-multiarchive.part0%1.rar", 8},
};

// What bsdtar extracts from the fixture (its volumes joined), in a fresh folder below `dir`.
QString extractedByBsdtar(const TempDir& dir, const Fixture& f) {
    const QString rar = fixturesDir() + QStringLiteral("/rar/");
    QString whole = rar + QString::fromUtf8(f.first);
    // A single file is handed to bsdtar where it lies; the volumes are joined in ascending order,
    // since bsdtar is given one file.
    if (f.count > 1) {
        QByteArray joined;
        for (int i = 1; i <= f.count; ++i)
            joined += readFile(rar + QString::fromUtf8(f.volumes).arg(i));
        whole = dir.write(QStringLiteral("joined/") + QString::fromUtf8(f.first), joined);
    }
    // Kept below `theirs`, apart from our own output folder, so that the two snapshots cannot mix.
    const QString theirs = dir.mkdir(QStringLiteral("theirs/") + QString::fromUtf8(f.first));
    QString output;
    // The ASSERT macros need a function without a return value, so a failure is only recorded
    // here. The folder is returned all the same, and the comparison by the caller then fails too.
    EXPECT_EQ(runProgram(QStringLiteral("bsdtar"),
                         {QStringLiteral("-xf"), whole, QStringLiteral("-C"), theirs}, &output),
              0)
        << output.toStdString();
    return theirs;
}

// Says whether the comparison with bsdtar can be made, and fills `why` only when it cannot. The
// skipping itself is left to the test, because GTEST_SKIP leaves just the function it stands in.
bool fixturesUsable(std::string* why) {
    if (fixturesDir().isEmpty()) {
        *why = "the third-party fixtures folder is absent";
        return false;
    }
    if (!haveProgram(QStringLiteral("bsdtar"))) {
        *why = "bsdtar is not installed";
        return false;
    }
    return true;
}

// ---- Without a display -------------------------------------------------------------------------

TEST(RarExtractCommandLine, HeadlessExtractsRealArchivesAndSetsAsBsdtarDoes) {
    std::string why;
    if (!fixturesUsable(&why))
        GTEST_SKIP() << why;
    // Set for the test process, so that programs inheriting its environment, bsdtar among them,
    // treat names as UTF-8; the headless run sets its own.
    qputenv("LC_ALL", "C.UTF-8");
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.first);
        // A new folder for each fixture, so the output of one cannot appear in the snapshot of the
        // next.
        TempDir dir;
        const QString out = dir.mkdir(QStringLiteral("out"));
        // Of a multi-volume set only the first volume is named; the program has to find the others
        // itself.
        const ProgramRun run = runProgramHeadless(
            dir, {QStringLiteral("-EXT"),
                  fixturesDir() + QStringLiteral("/rar/") + QString::fromUtf8(f.first), out});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, QString());
        const auto ours = snapshot(out);
        // Two empty snapshots would be equal, so it is checked first that anything was extracted
        // at all.
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, snapshot(extractedByBsdtar(dir, f)));
    }
}

TEST(RarExtractCommandLine, HeadlessExtractsArchivesMadeHereInAnyCaseOfTheWord) {
    // Four runs: both RAR formats, each with the option in capitals and in small letters.
    for (const auto format : {RarBuilder::Format::Rar4, RarBuilder::Format::Rar5}) {
        for (const char* word : {"-EXT", "-ext"}) {
            TempDir dir;
            // The content decides, not the name.
            const QString archive = dir.write(QStringLiteral("named-like.zip"), twoFiles(format));
            const QString out = dir.mkdir(QStringLiteral("out"));
            const ProgramRun run = runProgramHeadless(dir, {QString::fromLatin1(word), archive, out});
            EXPECT_EQ(run.status, 0) << word << ": " << run.errors.toStdString();
            EXPECT_EQ(run.errors, QString());
            EXPECT_EQ(readFile(out + QStringLiteral("/docs/readme.txt")), "read me");
            EXPECT_EQ(readFile(out + QStringLiteral("/top.bin")), QByteArray(5000, 'z'));
        }
    }
}

TEST(RarExtractCommandLine, HeadlessFailuresAreSaidAndEndWithStatusOne) {
    // Both parts below use this folder, which is also the program's home and current folder.
    TempDir dir;
    const QString good = dir.write(QStringLiteral("good.rar"), twoFiles(RarBuilder::Format::Rar5));
    {
        // A damaged entry: said, the others are extracted all the same, and the run has failed.
        const QString archive = dir.write(QStringLiteral("damaged.rar"), damagedSecondEntry());
        const QString out = dir.mkdir(QStringLiteral("damaged-out"));
        const ProgramRun run = runProgramHeadless(dir, {QStringLiteral("-EXT"), archive, out});
        EXPECT_EQ(run.status, 1);
        // The whole output is compared, so the error is said once and nothing else is written to
        // standard error.
        EXPECT_EQ(run.errors, QStringLiteral("Error: CRC error, data damaged\n"));
        // One entry before the damaged one and one after it; status 1 does not mean that nothing
        // was extracted.
        EXPECT_EQ(readFile(out + QStringLiteral("/first.txt")), "first");
        EXPECT_EQ(readFile(out + QStringLiteral("/third.txt")), "third");
    }
    {
        // No target folder, or one that does not exist: nothing is written anywhere, the current
        // folder included.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        // The first list leaves the target out, the second names a folder that is not there; both
        // have to end in the same message.
        for (const QStringList& arguments : {QStringList{QStringLiteral("-EXT"), good},
                                             QStringList{QStringLiteral("-EXT"), good, missing}}) {
            const ProgramRun run = runProgramHeadless(dir, arguments);
            EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
            EXPECT_EQ(run.errors,
                      QStringLiteral("Tarnwick 1.5: The target folder is not given or does not exist.\n"));
        }
        // The current folder of the run is `dir`, so an extraction into it would leave top.bin
        // here.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("top.bin"))));
        // The program must not create the target folder itself.
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

TEST(RarExtractCommandLine, HeadlessMissingVolumeIsSaidAndTheRunFails) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is absent";
    TempDir dir;
    // The first two volumes of six: nobody can insert the third.
    const QString rar = fixturesDir() + QStringLiteral("/rar/");
    // Copied into a folder of their own, because beside the originals the program would find the
    // rest of the set.
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("rar4-multivolume.part%1.rar").arg(i);
        ASSERT_TRUE(QFile::copy(rar + name, dir.filePath(name)));
    }
    const QString out = dir.mkdir(QStringLiteral("out"));
    const ProgramRun run = runProgramHeadless(
        dir, {QStringLiteral("-EXT"), dir.filePath(QStringLiteral("rar4-multivolume.part1.rar")), out});
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, as more text may follow. The volume asked for is expected in the
    // folder of the first one, under the next number in the name.
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("Information: Insert disk with ") +
                                      dir.filePath(QStringLiteral("rar4-multivolume.part3.rar")) +
                                      QLatin1Char('\n')))
        << run.errors.toStdString();
}

// ---- In the window -----------------------------------------------------------------------------

class RarExtractInWindow : public ::testing::Test {
protected:
    // Gives the form a program folder of its own with a link to the built libunrar.so, so these
    // tests use that library and not one installed on the system. If the library has not been
    // built, the ASSERT ends the test before its body runs.
    void SetUp() override {
        qputenv("LC_ALL", "C.UTF-8");
        program = dir.mkdir(QStringLiteral("program"));
        const QString library = QStringLiteral(TARNWICK_BIN_DIR "/libunrar.so");
        ASSERT_TRUE(QFile::exists(library)) << "the RAR library is not built";
        ASSERT_TRUE(QFile::link(library, program + QStringLiteral("/libunrar.so")));
    }

    TempDir dir;
    QString program;
};

TEST_F(RarExtractInWindow, ExtractsAndEndsWithSuccess) {
    const QString archive = dir.write(QStringLiteral("data.rar"), twoFiles(RarBuilder::Format::Rar4));
    const QString out = dir.mkdir(QStringLiteral("out"));
    // Declared before the form, so the scripted prompts are in place when the form starts and are
    // removed only after it is gone.
    InstalledScriptedPrompts prompts;
    StartedForm started = startForm(dir, {QStringLiteral("-Ext"), archive, out}, program);
    // The command is carried out within startForm: the request to close and the exit status can be
    // read as soon as it returns.
    EXPECT_TRUE(started.form->terminateRequested());
    EXPECT_EQ(started.form->exitStatus(), 0);
    // A successful run asks and reports nothing, so no prompt may have been recorded.
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(readFile(out + QStringLiteral("/docs/readme.txt")), "read me");
    EXPECT_EQ(readFile(out + QStringLiteral("/top.bin")), QByteArray(5000, 'z'));
    // After the last entry the status bar is as the RAR commands leave it.
    EXPECT_EQ(started.form->panelText(6), QStringLiteral(" "));
    // The gauge is back at its start and not left at the end of the last entry.
    EXPECT_EQ(started.form->gaugeValue(), 0);
}

TEST_F(RarExtractInWindow, FailuresAreShownAndEndWithStatusOne) {
    {
        const QString archive = dir.write(QStringLiteral("damaged.rar"), damagedSecondEntry());
        const QString out = dir.mkdir(QStringLiteral("damaged-out"));
        InstalledScriptedPrompts prompts;
        StartedForm started = startForm(dir, {QStringLiteral("-EXT"), archive, out}, program);
        EXPECT_TRUE(started.form->terminateRequested());
        EXPECT_EQ(started.form->exitStatus(), 1);
        // The same text as without a display, but shown as a message and without the line end.
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Error: CRC error, data damaged")});
        // As without a display, the entry after the damaged one is still extracted.
        EXPECT_EQ(readFile(out + QStringLiteral("/third.txt")), "third");
    }
    {
        // The archive itself is good, so the failure can come only from the target folder.
        const QString archive = dir.write(QStringLiteral("good.rar"), twoFiles(RarBuilder::Format::Rar5));
        InstalledScriptedPrompts prompts;
        StartedForm started = startForm(
            dir, {QStringLiteral("-EXT"), archive, dir.filePath(QStringLiteral("nowhere"))}, program);
        EXPECT_TRUE(started.form->terminateRequested());
        EXPECT_EQ(started.form->exitStatus(), 1);
        EXPECT_EQ(
            prompts.messageTexts(),
            QStringList{QStringLiteral("Tarnwick 1.5: The target folder is not given or does not exist.")});
        // The folder named on the command line must not have been created by the failed run.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    }
}

TEST_F(RarExtractInWindow, ExtractsARealMultiVolumeSet) {
    std::string why;
    if (!fixturesUsable(&why))
        GTEST_SKIP() << why;
    // The RAR 5 set of eight volumes, the last row of the table.
    const Fixture& set = kFixtures[6];
    const QString out = dir.mkdir(QStringLiteral("out"));
    InstalledScriptedPrompts prompts;
    StartedForm started = startForm(
        dir,
        {QStringLiteral("-EXT"), fixturesDir() + QStringLiteral("/rar/") + QString::fromUtf8(set.first), out},
        program);
    EXPECT_TRUE(started.form->terminateRequested());
    EXPECT_EQ(started.form->exitStatus(), 0);
    // No prompt may appear: the following volumes lie beside the first, so there is no need to ask
    // for one.
    EXPECT_TRUE(prompts.records().empty());
    const auto ours = snapshot(out);
    // Guards against two empty snapshots being taken for a match.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, snapshot(extractedByBsdtar(dir, set)));
}

} // namespace
