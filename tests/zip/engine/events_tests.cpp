// Threads, events, busy state and abort, in the foreground and in the background.

#include "enginetest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Sizes and seeds are fixed, so a test can call sampleBytes again with the same pair to get the
// bytes it expects after extraction.
void makeFiles(const TempDir& dir) {
    dir.write("e/one.txt", sampleBytes(1000, 1));
    dir.write("e/two.txt", sampleBytes(2000, 2));
}

// Every file's events come as start ... done, the run starts with a status and ends with the completion.
void expectStandardOrder(const EventLog& log, const QStringList& files) {
    // first() and last() need a non-empty list. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.first(), "status");
    EXPECT_TRUE(log.lines.last().startsWith("completed")) << log.lines.join('|').toStdString();
    EXPECT_EQ(log.completions, 1);
    for (const QString& f : files) {
        // indexOf matches whole lines and gives -1 when there is none. A lost start fails the
        // first check, and a lost done fails the second because -1 is never greater than start.
        // The order of the files among themselves is not checked.
        const qsizetype start = log.lines.indexOf("file " + f + " start");
        const qsizetype done = log.lines.indexOf("file " + f + " done");
        EXPECT_GE(start, 0) << f.toStdString();
        EXPECT_GT(done, start) << f.toStdString();
    }
}

} // namespace

TEST(Events, ForegroundCallRaisesEverythingDuringTheCall) {
    TempDir dir;
    makeFiles(dir);
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = dir.filePath("f.zip");
    zip->BasePath = dir.path();
    zip->FilesToProcess = "e";
    bool timerRan = false;
    // The test runs no event loop between here and the check, so the timer can fire only if
    // Compress() serves the loop itself.
    QTimer::singleShot(0, [&] { timerRan = true; }); // the window keeps being served meanwhile
    EXPECT_EQ(zip->Compress(), 0);
    EXPECT_TRUE(timerRan);
    expectStandardOrder(log, {"e/one.txt", "e/two.txt"});
    // The engine still counts as busy inside the completion handler and is idle once the call has
    // returned.
    EXPECT_EQ(log.busyInCompletion, ZipBusy::Compressing);
    EXPECT_EQ(zip->BusyIndicator(), 0);
    EXPECT_EQ(log.result, 0);
    EXPECT_EQ(log.filesTotal, 2);
}

TEST(Events, BackgroundCallReturnsAtOnceAndRefusesWhileBusy) {
    TempDir dir;
    makeFiles(dir);
    ZipEngine zip(ZipEngine::Preset::X1);
    ASSERT_TRUE(zip.BackgroundProcessing);
    EventLog log;
    record(zip, log);
    zip.ZipFilename = dir.filePath("b.zip");
    zip.BasePath = dir.path();
    zip.FilesToProcess = "e";
    // In the background this 0 says only that the run was started; its outcome arrives with the
    // completion.
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(zip.BusyIndicator(), ZipBusy::Compressing);
    // Nothing has served the event loop since Compress(), so the count is still 0 however fast the
    // two small files are packed.
    EXPECT_EQ(log.completions, 0) << "events come through the event loop, not during the call";
    EXPECT_EQ(zip.Extract(), ZipResult::Busy);
    int64_t files = 0, packed = 0, unpacked = 0;
    int16_t ratio = 0;
    bool spanned = false;
    EXPECT_EQ(zip.QueryArchiveInfo(files, packed, unpacked, ratio, spanned), ZipResult::Busy);
    // qWaitFor serves the event loop while it waits, which is what delivers the events; a plain
    // sleep would leave the completion pending until the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 20000));
    EXPECT_EQ(log.completions, 1) << "the refused calls raised nothing";
    EXPECT_EQ(log.busyInCompletion, ZipBusy::Compressing);
    EXPECT_EQ(zip.BusyIndicator(), 0);
    expectStandardOrder(log, {"e/one.txt", "e/two.txt"});
    EXPECT_EQ(listNames(dir.filePath("b.zip")).size(), 2);
}

TEST(Events, PropertiesWrittenDuringARunAffectOnlyTheNext) {
    TempDir dir;
    makeFiles(dir);
    ZipEngine zip(ZipEngine::Preset::X1);
    EventLog log;
    record(zip, log);
    zip.ZipFilename = dir.filePath("s.zip");
    zip.BasePath = dir.path();
    zip.FilesToProcess = "e/one.txt";
    ASSERT_EQ(zip.Compress(), 0);
    // The run has already started with s.zip and e/one.txt. These writes change the properties at
    // once, yet the running job must not pick them up.
    zip.ZipFilename = dir.filePath("other.zip");
    zip.QueueFiles("e/two.txt");
    EXPECT_EQ(zip.FilesToProcess, "e/one.txt\ne/two.txt") << "reads back what was written";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 20000));
    EXPECT_EQ(listNames(dir.filePath("s.zip")), QStringList{"e/one.txt"});
    EXPECT_FALSE(QFile::exists(dir.filePath("other.zip")));
}

TEST(Events, PasswordQuestionIsAnsweredOnTheOwnerThreadInTheBackground) {
    TempDir dir;
    makeFiles(dir);
    const QString archive = dir.filePath("p.zip");
    {
        // Packs the encrypted archive with an engine of its own, so the one under test has never
        // been given the password.
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->BasePath = dir.path();
        zip->FilesToProcess = "e";
        zip->EncryptionPassword = "pw";
        ASSERT_EQ(zip->Compress(), 0);
    }
    ZipEngine zip(ZipEngine::Preset::X1);
    EventLog log;
    record(zip, log);
    // The first entry uses up both answers: "bad" is refused and asked again, "pw" is accepted.
    // With no question for the second entry that makes 2 prompts; asking for each entry anew would
    // make more.
    log.passwordAnswers = {"bad", "pw"};
    zip.ZipFilename = archive;
    zip.FilesToProcess = "*";
    zip.UnzipToFolder = dir.mkdir("x");
    EXPECT_EQ(zip.Extract(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 20000));
    EXPECT_EQ(log.result, 0);
    EXPECT_TRUE(log.promptOnOwnerThread);
    EXPECT_EQ(log.passwordPrompts, 2) << "the second entry uses the password accepted for the first";
    // Correct contents in the second file show that the remembered password was really applied,
    // not just that the question was left out.
    EXPECT_EQ(readFile(dir.filePath("x/e/two.txt")), sampleBytes(2000, 2));
}

TEST(Events, AbortDuringALongCompressLeavesTheArchiveAsItWas) {
    TempDir dir;
    makeFiles(dir);
    const QString archive = dir.filePath("keep.zip");
    ASSERT_EQ(compress(archive, {"e"}, dir.path()), 0);
    // Both passes of the loop compare with this one copy. The archive is not rebuilt between them,
    // so the second pass also relies on the first having left it alone.
    const QByteArray before = readFile(archive);
    const QString big = dir.filePath("big/huge.bin");
    dir.mkdir("big");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 3 GiB keeps the run going long enough to be stopped midway. The cast comes before the
        // shift because 3 << 30 does not fit a 32-bit int.
        ASSERT_TRUE(f.resize(qint64(3) << 30)); // sparse: costs no disk
    }
    for (bool background : {false, true}) {
        SCOPED_TRACE(background);
        ZipEngine zip(ZipEngine::Preset::X1);
        zip.BackgroundProcessing = background;
        EventLog log;
        record(zip, log);
        ZipEngine* z = &zip;
        // Must come after record(), which binds every event and would replace this handler. Abort
        // is set from within the run's own event, so the stop falls in the middle of the big file.
        zip.OnFileStatus = [&log, z](const QString& name, int64_t, int64_t, int64_t, int16_t, int16_t, bool) {
            log.lines << "file " + name;
            if (name.endsWith("huge.bin"))
                z->Abort = true;
        };
        zip.ZipFilename = archive;
        zip.BasePath = dir.path();
        zip.CompressionLevel = 1;
        zip.FilesToProcess = "big";
        // Only the foreground call returns the outcome. In the background the code is known once
        // the completion has come, so the check shared by both modes reads log.result.
        const int16_t result = zip.Compress();
        if (background)
            ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 60000));
        else
            EXPECT_EQ(result, ZipResult::Aborted);
        EXPECT_EQ(log.result, ZipResult::Aborted);
        EXPECT_FALSE(zip.Abort) << "cleared after the completion";
        EXPECT_EQ(readFile(archive), before) << "byte for byte as before";
        QDir folder(dir.path());
        // The pattern also finds names that merely begin with keep.zip, hidden ones included, so a
        // leftover beside the archive would show up as an extra item.
        EXPECT_EQ(folder.entryList({"keep.zip*"}, QDir::Files | QDir::Hidden), QStringList{"keep.zip"})
            << "no temporary file left";
    }
}

TEST(Events, DestroyingABusyInstanceDoesNotHang) {
    TempDir dir;
    dir.mkdir("big");
    {
        QFile f(dir.filePath("big/huge.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    auto zip = std::make_unique<ZipEngine>(ZipEngine::Preset::X1);
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = dir.filePath("gone.zip");
    zip->BasePath = dir.path();
    zip->FilesToProcess = "big";
    ASSERT_EQ(zip->Compress(), 0);
    // Destroys the engine while its background run is under way and before any event loop has
    // served it. It is done by hand because log is declared later and would otherwise be gone
    // before the engine.
    zip.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.zip")));
}

namespace {

// An archive written by Python of `count` entries whose times all differ: every entry tells its
// time in its name ("n<i>_<yyyy><MM><dd><hh><mm><ss>").
QString makeManyEntries(const TempDir& dir, int count) {
    // Entry 5 gets the time (2005, 6, 6, 5, 5, 10) and the name n5_20050606050510. Seconds are
    // even because ZIP times count in steps of two, and days stop at 28 so that every month has
    // them. The times repeat after 840 entries; the number after the n keeps the names apart.
    const QString archive = dir.filePath("many.zip");
    // Concatenated, not arg(): the script's own "%" formats would read as place markers.
    const QString script =
        QStringLiteral("import zipfile\n"
                       "with zipfile.ZipFile(r'") +
        archive +
        QStringLiteral("', 'w', zipfile.ZIP_STORED) as z:\n"
                       "    for i in range(") +
        QString::number(count) +
        QStringLiteral("):\n"
                       "        t = (2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 2 * (i % 30))\n"
                       "        name = 'n%d_%04d%02d%02d%02d%02d%02d' % ((i,) + t)\n"
                       "        z.writestr(zipfile.ZipInfo(name, t), b'x')\n");
    // An empty path tells the caller that the script failed.
    return python(script) == 0 ? archive : QString();
}

// What the listing handler saw in one run. It counts mismatches instead of asserting for each
// entry, so a fault gives one failure and not thousands; the three counters must end at 0.
struct ListingRun {
    QStringList names;
    int badTimes = 0;
    int offThread = 0;
    int afterCompletion = 0;
};

} // namespace

TEST(Events, LongListingKeepsOrderAndTimesAndStopsOnAbort) {
    TempDir dir;
    constexpr int kEntries = 5000;
    const QString archive = makeManyEntries(dir, kEntries);
    ASSERT_FALSE(archive.isEmpty());
    // Holds "n0_", "n1_" and so on, the same cut of the name that the handler stores, so the two
    // lists compare directly.
    QStringList expected;
    for (int i = 0; i < kEntries; ++i)
        expected << QStringLiteral("n%1_").arg(i);
    struct Case {
        bool background;
        int abortAt; // the entry whose handler sets Abort; -1: none
        int nestAt;  // the entry whose handler serves the event loop (later entries arrive inside)
    };
    for (const Case& c : {Case{false, -1, -1}, Case{true, -1, -1}, Case{false, -1, 100}, Case{true, -1, 100},
                          Case{false, 300, -1}, Case{true, 300, -1}}) {
        const auto [background, abortAt, nestAt] = c;
        SCOPED_TRACE(QStringLiteral("background %1, abort at %2, nested loop at %3")
                         .arg(background)
                         .arg(abortAt)
                         .arg(nestAt)
                         .toStdString());
        ZipEngine zip(ZipEngine::Preset::X3);
        zip.BackgroundProcessing = background;
        EventLog log;
        record(zip, log);
        ListingRun run;
        ZipEngine* z = &zip;
        // Takes the place of the listing handler bound by record(), so it has to be set
        // afterwards. The other events still go to log.
        zip.OnListingFile = [&, z](const QString& name, int64_t, int64_t, int16_t, int32_t, uint32_t, int32_t,
                                   bool, const QDateTime& modified, const QDateTime& accessed,
                                   const QDateTime& created, int32_t, const QString&) {
            if (log.completions > 0)
                ++run.afterCompletion;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++run.offThread;
            // For n5_20050606050510 this gives 20050606050510, the time the entry must report; the
            // part before the underscore goes into names.
            const QString stamp = name.section(u'_', 1);
            // The script stores one time per entry, so all three must agree. The text alone would
            // match in any time zone; comparing offsets also proves that the value is local time
            // for that date.
            if (modified.toString(QStringLiteral("yyyyMMddHHmmss")) != stamp || accessed != modified ||
                created != modified || modified.offsetFromUtc() != modified.toLocalTime().offsetFromUtc())
                ++run.badTimes;
            // Stored before the nested loop below runs. Entries delivered inside that loop append
            // themselves too, so storing this one afterwards would put it behind them.
            run.names << name.section(u'_', 0, 0) + u'_';
            // The size counts this entry, so it is at least 1 and the -1 of the other cases never
            // matches.
            if (run.names.size() == abortAt)
                z->Abort = true;
            if (run.names.size() == nestAt)
                QCoreApplication::processEvents();
        };
        zip.ZipFilename = archive;
        zip.FilesToProcess = QStringLiteral("*");
        const int16_t result = zip.ListArchive();
        if (background) {
            EXPECT_EQ(result, 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 60000));
        } else {
            EXPECT_EQ(log.completions, 1) << "everything was raised during the call";
            EXPECT_EQ(result, log.result);
        }
        EXPECT_EQ(log.completions, 1);
        EXPECT_EQ(run.afterCompletion, 0);
        EXPECT_EQ(run.offThread, 0);
        EXPECT_EQ(run.badTimes, 0);
        EXPECT_EQ(log.busyInCompletion, ZipBusy::Listing);
        EXPECT_EQ(zip.BusyIndicator(), 0);
        EXPECT_FALSE(zip.Abort);
        if (abortAt < 0) {
            EXPECT_EQ(log.result, 0);
            EXPECT_EQ(run.names, expected);
            EXPECT_EQ(log.filesTotal, kEntries);
        } else {
            EXPECT_EQ(log.result, ZipResult::Aborted);
            // A few entries may still arrive after Abort is set, so the exact number is open: at
            // least 300, but fewer than 5000.
            EXPECT_GE(run.names.size(), abortAt);
            EXPECT_LT(run.names.size(), kEntries) << "the listing stopped";
            // Comparing with the beginning of the expected list rules out gaps, repeats and
            // swapped entries before the stop.
            EXPECT_EQ(run.names, expected.mid(0, run.names.size())) << "in order up to the stop";
        }
    }
}
