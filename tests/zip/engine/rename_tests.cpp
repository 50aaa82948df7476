// RenameEntry: one entry gets a new name, everything else of the archive stays as it was; refusals
// and failures leave the archive byte for byte as it was. What is written is read back with
// Python's zipfile.

#include "enginetest.h"

#include "platform/changelock.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// a.zip by Python's zipfile: top.txt, docs/ (a folder entry), docs/[x]*.txt, docs/readme.txt and
// docs/sub/deep.txt.
QString makeArchive(const TempDir& dir) {
    const QString archive = dir.filePath("a.zip");
    const QString script = QStringLiteral(R"(
import zipfile
with zipfile.ZipFile('%1', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('top.txt', 'top ' * 100)
    z.writestr(zipfile.ZipInfo('docs/'), '')
    z.writestr('docs/[x]*.txt', 'brackets')
    z.writestr('docs/readme.txt', 'read me ' * 200)
    z.writestr('docs/sub/deep.txt', 'deep')
)")
                               .arg(archive);
    EXPECT_EQ(python(script), 0);
    return archive;
}

// Every entry as "name crc size packed date method" lines, in directory order, read by zipfile.
QStringList seenByPython(const QString& archive) {
    QString out;
    python(QStringLiteral(R"(
import zipfile
for i in zipfile.ZipFile('%1').infolist():
    print(i.filename, i.CRC, i.file_size, i.compress_size, i.date_time, i.compress_type)
)")
               .arg(archive),
           &out);
    return out.split('\n', Qt::SkipEmptyParts);
}

// `before` with the line of `from` renamed to `to`.
QStringList renamedIn(QStringList before, const QString& from, const QString& to) {
    for (QString& line : before)
        if (line.startsWith(from + ' '))
            line = to + line.mid(from.size());
    return before;
}

QStringList filesBeside(const QString& archive) {
    return QDir(QFileInfo(archive).path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Rename, OnlyTheNameChangesAndTheEventsAreThoseOfAChange) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"docs/readme.txt", "docs/new.txt"},
        {"top.txt", "Top.txt"},
        // A name from the listing stands for exactly itself: "[", "*" are no wildcards.
        {"docs/[x]*.txt", "docs/plain.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TempDir dir;
        const QString archive = makeArchive(dir);
        const QStringList before = seenByPython(archive);
        ASSERT_EQ(before.size(), 5);
        const QStringList beside = filesBeside(archive);
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        EXPECT_EQ(zip->RenameEntry(c.from, c.to), 0);
        EXPECT_EQ(seenByPython(archive), renamedIn(before, c.from, c.to));
        EXPECT_EQ(log.lines,
                  QStringList({"status", QStringLiteral("file %1 start").arg(c.from),
                               QStringLiteral("file %1 done").arg(c.from), "status", "completed 0"}));
        EXPECT_EQ(log.busyInCompletion, ZipBusy::Renaming);
        EXPECT_EQ(log.filesTotal, 1);
        EXPECT_EQ(log.bytesOutput, QFileInfo(archive).size());
        EXPECT_EQ(zip->BusyIndicator(), 0);
        EXPECT_EQ(filesBeside(archive), beside) << "no temporary file or lock left";
        EXPECT_EQ(extractAll(archive, dir.mkdir("out")), 0);
    }
}

// In the background the call returns at once and the engine is busy until the completion handler
// has returned; calls meanwhile are refused with 100 and raise nothing.
TEST(Rename, InTheBackgroundItIsBusyUntilItsOneCompletion) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    ZipEngine zip(ZipEngine::Preset::X1);
    ASSERT_TRUE(zip.BackgroundProcessing);
    EventLog log;
    record(zip, log);
    int32_t busyAfterCompletion = -1;
    const auto recordCompletion = zip.OnProcessCompleted;
    zip.OnProcessCompleted = [&](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g,
                                 int16_t h, int16_t result) {
        recordCompletion(a, b, c, d, e, f, g, h, result);
        // Still busy inside the handler; another call is refused even here.
        busyAfterCompletion = zip.RenameEntry("top.txt", "other.txt");
    };
    zip.ZipFilename = archive;
    EXPECT_EQ(zip.RenameEntry("top.txt", "renamed.txt"), 0);
    EXPECT_EQ(zip.BusyIndicator(), ZipBusy::Renaming);
    EXPECT_EQ(log.completions, 0) << "events come through the event loop, not during the call";
    EXPECT_EQ(zip.RenameEntry("top.txt", "other.txt"), ZipResult::Busy);
    zip.FilesToProcess = "*";
    EXPECT_EQ(zip.RemoveQueued(), ZipResult::Busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zip.BusyIndicator() == 0; }, 60000));
    EXPECT_EQ(log.completions, 1);
    EXPECT_EQ(log.result, 0);
    EXPECT_EQ(log.busyInCompletion, ZipBusy::Renaming);
    EXPECT_EQ(busyAfterCompletion, ZipResult::Busy);
    EXPECT_TRUE(log.lines.first() == "status" && log.lines.last() == "completed 0")
        << log.lines.join('|').toStdString();
    EXPECT_EQ(listNames(archive),
              QStringList({"renamed.txt", "docs/", "docs/[x]*.txt", "docs/readme.txt", "docs/sub/deep.txt"}));
}

// Every refusal comes before anything is written: the archive stays byte for byte, and the
// completion, the only event, carries the code.
TEST(Rename, RefusalsLeaveTheArchiveAsItWasWithTheirCode) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int16_t result;
    } cases[] = {
        {"no such entry", "docs/gone.txt", "docs/new.txt", ZipResult::NoMatch},
        {"a mask is no name", "docs/*.txt", "docs/new.txt", ZipResult::NoMatch},
        {"a file name alone is no full name", "readme.txt", "new.txt", ZipResult::NoMatch},
        {"a folder entry", "docs/", "files/", ZipResult::BadSetting},
        {"a folder entry by name", "docs/", "files", ZipResult::FolderEntry},
        {"name of another entry", "docs/readme.txt", "top.txt", ZipResult::NameTaken},
        {"name of a folder", "docs/readme.txt", "docs/sub", ZipResult::NameTaken},
        {"no new name", "docs/readme.txt", "", ZipResult::BadSetting},
        {"no old name", "", "docs/new.txt", ZipResult::NothingQueued},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString archive = makeArchive(dir);
        const QByteArray bytes = readFile(archive);
        const QStringList beside = filesBeside(archive);
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        EXPECT_EQ(zip->RenameEntry(c.from, c.to), c.result);
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("completed %1").arg(c.result)});
        EXPECT_EQ(readFile(archive), bytes);
        EXPECT_EQ(filesBeside(archive), beside);
    }
}

TEST(Rename, ArchivesThatCannotBeRenamedInAreLeftAsTheyWere) {
    TempDir dir;
    auto zip = foregroundEngine();
    zip->ZipFilename = QString();
    EXPECT_EQ(zip->RenameEntry("a", "b"), ZipResult::NoArchiveName);
    zip->ZipFilename = dir.filePath("missing.zip");
    EXPECT_EQ(zip->RenameEntry("a", "b"), ZipResult::ArchiveNotFound);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.zip")));

    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> make;
        int16_t result;
    } cases[] = {
        {"not a ZIP archive", [](const QByteArray&) { return QByteArray(4096, 'x'); }, ZipResult::NotAZip},
        // A self-extractor's program in front would be lost when libzip writes the archive anew.
        {"data in front", [](const QByteArray& zip) { return QByteArray(4096, '\x7f') + zip; },
         ZipResult::DataInFront},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = makeArchive(dir);
        const QByteArray bytes = c.make(readFile(archive));
        dir.write("a.zip", bytes);
        zip->ZipFilename = archive;
        EXPECT_EQ(zip->RenameEntry("top.txt", "new.txt"), c.result);
        EXPECT_EQ(readFile(archive), bytes);
    }

    if (!haveProgram("zip"))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    dir.write("s/noise.bin", noiseBytes(200000, 11));
    const QString split = dir.filePath("split.zip");
    ASSERT_EQ(runProgram("zip", {"-qr", "-s", "64k", split, "s"}, nullptr, dir.path()), 0);
    const QByteArray bytes = readFile(split);
    zip->ZipFilename = split;
    EXPECT_EQ(zip->RenameEntry("s/noise.bin", "s/other.bin"), ZipResult::SplitArchive);
    EXPECT_EQ(readFile(split), bytes);
}

// With another writer of ours at work the rename is refused at once: no wait, no change.
TEST(Rename, ALockedArchiveIsRefusedAtOnce) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray bytes = readFile(archive);
    tempfiles::ChangeLock other;
    ASSERT_EQ(other.acquire(QFile::encodeName(archive).toStdString(), false),
              tempfiles::ChangeLock::Result::Locked);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "foreground");
        ZipEngine zip(ZipEngine::Preset::X1);
        zip.BackgroundProcessing = background;
        EventLog log;
        record(zip, log);
        zip.ZipFilename = archive;
        const int16_t returned = zip.RenameEntry("top.txt", "new.txt");
        EXPECT_EQ(returned, background ? ZipResult::Success : ZipResult::ArchiveInUse);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.completions > 0; }, 60000));
        EXPECT_EQ(log.lines, QStringList{"completed 620"}) << "no waiting notice";
        EXPECT_EQ(readFile(archive), bytes);
    }
    other.release();
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    EXPECT_EQ(zip->RenameEntry("top.txt", "new.txt"), 0);
}

// The new archive cannot be written (no file of this process may grow beyond a few bytes; root too
// is bound by the limit): 604, and the old archive is byte for byte as it was, with nothing beside it.
TEST(Rename, AFailedWriteLeavesTheArchiveByteForByte) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray bytes = readFile(archive);
    const QStringList beside = filesBeside(archive);
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int16_t result = zip->RenameEntry("docs/readme.txt", "docs/new.txt");
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, ZipResult::CannotWriteArchive);
    EXPECT_EQ(readFile(archive), bytes);
    EXPECT_EQ(filesBeside(archive), beside);
}
