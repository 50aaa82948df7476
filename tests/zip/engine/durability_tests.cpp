// What changes leave behind and how writers meet: temporary files of ours and their cleanup, the
// lock that keeps a second writer from losing the first one's change, writes through symbolic links,
// and the messages of failed writes. The kill -9 runs are in killtest.py.

#include "enginetest.h"
#include "shelltesting.h"

#include "platform/changelock.h"
#include "platform/tempfiles.h"
#include "zip/engine/archive.h"
#include "zip/engine/commit.h"
#include "zip/ops/entryrename.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The tempfiles and ChangeLock calls take names as the bytes the file system uses, so a QString is
// encoded first.
std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Two calls with the same finalName give two different names, so a caller has to keep the result
// to find its file again.
QString ourName(const QString& finalName) {
    return QString::fromStdString(tempfiles::tempName(native(finalName)));
}

// Every name of ours (temporary or lock file) below `folder`, relative to it.
QStringList ourFiles(const QString& folder) {
    QStringList found;
    // Hidden is needed because our names begin with a dot, and System because Qt otherwise leaves
    // out links whose target is missing.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (tempfiles::isOurName(native(QFileInfo(path).fileName())))
            found << QDir(folder).relativeFilePath(path);
    }
    // A folder is read in no fixed order, so the list is sorted to make it comparable with an
    // expected one.
    found.sort();
    return found;
}

// Reads the text stored in the link without following it. readlink adds no terminating zero, so
// the buffer is cut to the count it returned; a failed call gives an empty array.
QByteArray linkText(const QString& path) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    target.resize(n < 0 ? 0 : n);
    return target;
}

// Uses lstat, so for a link the times are those of the link itself and not of its target. If the
// call fails, the result stays zeroed.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Strictly older: equal times give false. Nanoseconds count only within the same second, so {5,
// 999999999} is older than {6, 0}.
bool olderThan(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Returns once the clock that stale files are measured by has passed the last change of `path`, so
// a run started now finds the file older than itself (a wait for a condition, not for a time).
void waitPastChange(const QString& path) {
    // The change time is read once, and the loop goes on while the run start equals it, because a
    // file counts as stale only when it is strictly older. Each round pauses for one millisecond.
    const struct timespec changed = statOf(path).st_ctim;
    while (!olderThan(changed, tempfiles::runStartNow())) {
        const struct timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
}

// A lock as a live writer holds it.
class HeldLock {
public:
    // An flock belongs to the opened file, not to the process, so this lock also shuts out code in
    // the same process that opens the file for itself. An empty path cannot be opened and leaves
    // held() false, which suits cases that want no lock. O_CLOEXEC keeps a started child process
    // from inheriting the descriptor and with it the lock.
    explicit HeldLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closing the only descriptor of the opened file releases its flock, so the lock lasts exactly
    // as long as this object.
    ~HeldLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The archive w/a.zip with b.txt, docs/ and docs/c.txt, and files to add in add/.
QString makeArchive(const TempDir& dir) {
    dir.write("src/b.txt", "top b");
    dir.write("src/docs/c.txt", sampleBytes(30000, 4));
    dir.write("add/n.txt", sampleBytes(5000, 5));
    dir.mkdir("w");
    const QString archive = dir.filePath("w/a.zip");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a QString. A failure here is recorded and the test goes
    // on.
    EXPECT_EQ(compress(archive, {"*"}, dir.filePath("src")), 0);
    return archive;
}

// The engine runs in the foreground, so the returned code is the final result of the removal, with
// 0 for success.
int16_t removeEntry(const QString& archive, const QString& entry) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = entry;
    return zip->RemoveQueued();
}

// Without a module the destination becomes a plain archive; with one, the operations below use it
// to make a self-extractor.
int16_t convertTo(const QString& archive, const QString& destination, const QString& module = QString()) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->SfxBinaryModule = module;
    return zip->ConvertArchive(destination);
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// The changing operations, each on the archive of makeArchive, with the folders it writes into.
struct Operation {
    const char* name;
    // Stale files are planted in these folders before the run, so a folder belongs here only if
    // the operation is expected to clean it.
    QStringList folders; // relative to the test folder
    std::function<int16_t(const TempDir&, const QString& archive)> run;
};

// The test runs each operation in a fresh test folder, so their order does not matter and none can
// rely on the result of another. Extraction names two folders because docs/c.txt is written into
// out/docs while b.txt goes into out itself.
QList<Operation> changingOperations() {
    return {
        {"add files",
         {"w"},
         [](const TempDir& d, const QString& a) { return compress(a, {"n.txt"}, d.filePath("add")); }},
        {"create an archive",
         {"w"},
         [](const TempDir& d, const QString&) {
             return compress(d.filePath("w/new.zip"), {"n.txt"}, d.filePath("add"));
         }},
        {"remove an entry", {"w"}, [](const TempDir&, const QString& a) { return removeEntry(a, "b.txt"); }},
        {"rename an entry",
         {"w"},
         [](const TempDir&, const QString& a) {
             auto zip = foregroundEngine();
             zip->ZipFilename = a;
             return zip->RenameEntry("b.txt", "renamed.txt");
         }},
        {"extract",
         {"out", "out/docs"},
         [](const TempDir& d, const QString& a) { return extractAll(a, d.filePath("out")); }},
        {"write a repaired copy",
         {"w"},
         [](const TempDir& d, const QString& a) { return convertTo(a, d.filePath("w/copy.zip")); }},
        {"make a self-extractor",
         {"w"},
         [](const TempDir& d, const QString& a) {
             return convertTo(a, d.filePath("w/sfx.bin"), d.write("module.bin", "MODULE"));
         }},
        {"add to a self-extractor",
         {"w"},
         [](const TempDir& d, const QString& a) {
             const QString sfx = d.filePath("w/sfx.bin");
             // Adding needs a self-extractor to add to, so one is made first. The caller expects
             // 0, so -1 makes a failed preparation fail the test instead of passing for the result
             // of the addition.
             if (convertTo(a, sfx, d.write("module.bin", "MODULE")) != 0)
                 return int16_t(-1);
             return compress(sfx, {"n.txt"}, d.filePath("add"));
         }},
    };
}

} // namespace

// ---- Temporary names ------------------------------------------------------------------------------

TEST(TempNames, OurNamesAreKnownAndNoOthers) {
    // The long name has 120 + 2 + 200 + 4 = 326 bytes, more than the 255 a file name may have on
    // common file systems, so it has to be shortened. Its two-byte character sits at offsets 120
    // and 121, where a cut by bytes could split it.
    const std::string longName = std::string(120, 'x') + "\xc3\xa9" + std::string(200, 'y') + ".zip";
    for (const std::string& finalName : {std::string("a.zip"), std::string(".hidden"), longName}) {
        const std::string temp = tempfiles::tempName(finalName);
        const std::string lock = tempfiles::lockName(finalName);
        EXPECT_TRUE(tempfiles::isOurName(temp)) << temp;
        EXPECT_TRUE(tempfiles::isOurName(lock)) << lock;
        EXPECT_LE(temp.size(), 255u);
        EXPECT_LE(lock.size(), 255u);
        // Decoding replaces a broken UTF-8 sequence with a substitute character, so the name
        // survives the trip to QString and back only if no character was split.
        EXPECT_TRUE(QString::fromUtf8(temp).toUtf8().toStdString() == temp) << "cut inside a character";
        EXPECT_NE(temp, tempfiles::tempName(finalName)) << "every temporary name is fresh";
        EXPECT_EQ(lock, tempfiles::lockName(finalName)) << "every run finds the same lock file";
    }
    // Two archives must not share a lock file, or writers of unrelated archives would wait for
    // each other.
    EXPECT_NE(tempfiles::lockName("a.zip"), tempfiles::lockName("b.zip"));
    // Near misses, each wrong in one place or more: a last digit that is not hexadecimal, capital
    // digits, no leading dot, text after the ending, 15 digits instead of 16, or no marker before
    // the digits. Accepting one would let the cleanup delete a user's file.
    for (const char* other :
         {"a.zip.Ab12Cd", ".a.zip.twk-0123456789abcdeg.tmp", ".a.zip.twk-0123456789ABCDEF.tmp",
          "a.zip.twk-0123456789abcdef.tmp", ".a.zip.twk-0123456789abcdef.tmpx",
          ".a.zip.twk-0123456789abcde.tmp", ".a.zip.0123456789abcdef.tmp", "a.zip"})
        EXPECT_FALSE(tempfiles::isOurName(other)) << other;
}

// ---- Crash leftovers ------------------------------------------------------------------------------

// The cleanup itself, against run starts chosen exactly: only stale, unlocked files of ours go.
TEST(CrashLeftovers, OnlyStaleUnlockedFilesOfOursAreRemoved) {
    TempDir dir;
    const QString victim = dir.write("victim.txt", "keep me");
    struct Case {
        const char* name;
        std::function<QString()> make; // returns the file's name in the folder
        // Whether a HeldLock is taken on the file while the cleanup runs.
        bool lockIt;
        // False makes the run start exactly at the file's change time. That file must stay,
        // because it could belong to a run that began at the same moment.
        bool runStartsAfterChange;
        bool removed;
    };
    // The victim lies outside this folder, so it can be harmed only by following the link of the
    // last case.
    const QString folder = dir.mkdir("f");
    // Returns a function instead of writing at once, so that each file appears only when its case
    // runs. The name is captured by value because the parameter is gone by the time the function
    // is called.
    auto file = [&](const QString& name) {
        return [&dir, name] {
            dir.write("f/" + name, "partial");
            return name;
        };
    };
    const QList<Case> cases = {
        {"a temporary file of a killed run", file(ourName("a.zip")), false, true, true},
        {"a lock file of a killed run", file(QString::fromStdString(tempfiles::lockName("a.zip"))), false,
         true, true},
        {"a live writer's file (locked)", file(ourName("b.zip")), true, true, false},
        {"a file changed when the run began", file(ourName("c.zip")), false, false, false},
        {"libzip's temporary file", file("a.zip.Ab12Cd"), false, true, false},
        {"a file that looks almost like ours", file(".a.zip.twk-XYZ.tmp"), false, true, false},
        {"a folder named like ours",
         [&] {
             const QString name = ourName("d.zip");
             dir.mkdir("f/" + name);
             return name;
         },
         false, true, false},
        {"a link of a killed run (the link goes, never its target)",
         [&] {
             const QString name = ourName("e.txt");
             QFile::link(victim, folder + "/" + name);
             return name;
         },
         false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.make();
        const QString path = folder + "/" + name;
        // For a case without a lock the path is empty, so the open fails and held() is false,
        // which the next line checks along with the locked case.
        HeldLock lock(c.lockIt ? path : QString());
        ASSERT_EQ(lock.held(), c.lockIt);
        // The start is derived from the file's own change time, so nothing here depends on the
        // clock. For a change at 100 s and 500 ns, a start at 501 ns makes the file stale, while a
        // start at 500 ns does not.
        struct timespec start = statOf(path).st_ctim;
        if (c.runStartsAfterChange)
            start.tv_nsec += 1;
        const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
        tempfiles::removeStale(dirFd, start);
        ::close(dirFd);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
        // a path counts as gone only when neither is true.
        EXPECT_EQ(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), c.removed);
        EXPECT_EQ(readFile(victim), "keep me");
        // Clears what the case was meant to keep: the first call is for the case that makes a
        // folder, the second for files and links.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

// Every changing operation clears what killed runs left in the folders it writes into, keeps what is
// live or not ours, and leaves nothing of its own.
TEST(CrashLeftovers, EveryChangeClearsItsFoldersOfStaleFiles) {
    for (const Operation& op : changingOperations()) {
        SCOPED_TRACE(op.name);
        TempDir dir;
        const QString archive = makeArchive(dir);
        const QString victim = dir.write("victim.txt", "keep me");
        QStringList stale, kept;
        // The locks sit behind pointers because HeldLock has no move of its own: a growing vector
        // would copy the descriptor and close it with the old element, dropping the lock.
        std::vector<std::unique_ptr<HeldLock>> live;
        for (const QString& folder : op.folders) {
            dir.mkdir(folder);
            const QString at = folder + "/";
            // The names stand for different final files, and one is a lock file for new.zip, which
            // only one of the operations creates. The cleanup must therefore go by the form of the
            // name and not by the archive being changed.
            stale << dir.write(at + ourName("a.zip"), "a killed run's archive")
                  << dir.write(at + ourName("c.txt"), "x")
                  << dir.write(at + QString::fromStdString(tempfiles::lockName("new.zip")), "");
            const QString link = dir.filePath(at + ourName("l.txt"));
            QFile::link(victim, link);
            stale << link;
            // Made from the same final name as the first stale file but with fresh digits, so the
            // two lie side by side and differ in the lock.
            const QString liveFile = dir.write(at + ourName("a.zip"), "another run's archive, being written");
            live.push_back(std::make_unique<HeldLock>(liveFile));
            kept << liveFile << dir.write(at + "a.zip.Ab12Cd", "not ours")
                 << dir.write(at + "notes.txt", "mine");
        }
        // The kept files are waited for too. The live one is then as stale by its time as the
        // others, so only its lock can save it, and the foreign ones only their names.
        for (const QString& path : stale + kept)
            waitPastChange(path);

        ASSERT_EQ(op.run(dir, archive), 0);

        for (const QString& path : stale)
            EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo(path).exists()) << path.toStdString();
        EXPECT_EQ(readFile(victim), "keep me");
        QStringList liveNames;
        // Among the kept files only the live ones carry a name of ours, so they are all that
        // ourFiles may still find. A lock or temporary file left by the operation would show up as
        // an extra name.
        for (const QString& path : kept)
            if (tempfiles::isOurName(native(QFileInfo(path).fileName())))
                liveNames << QDir(dir.path()).relativeFilePath(path);
        EXPECT_EQ(ourFiles(dir.path()), sorted(liveNames)) << "the operation left a file of its own";
    }
}

// ---- Locking --------------------------------------------------------------------------------------

namespace {

// A writer that waits for another one: started in the background while the test holds the lock.
struct Waiter {
    // BackgroundProcessing is left as the preset has it, unlike in foregroundEngine, because the
    // test thread must stay free to watch the wait and release the lock.
    std::unique_ptr<ZipEngine> zip = std::make_unique<ZipEngine>(ZipEngine::Preset::X1);
    EventLog log;
    // The handlers keep references to the engine and to the log, so a Waiter has to stay where it
    // was built.
    Waiter() { record(*zip, log); }
    bool waiting(const QString& fileName) const {
        // The engine reports the wait as the status of a file that is not completed, with the
        // waiting text in place of the name. record() turns that into a line of the form "file
        // <text> start".
        return log.lines.contains("file " + engine::waitingForArchiveText(fileName) + " start");
    }
    bool waitUntilWaiting(const QString& fileName) {
        // qWaitFor handles events between its checks, so handlers that need this thread's event
        // loop can run. It gives up and returns false after 60 seconds.
        return QTest::qWaitFor([&] { return waiting(fileName); }, 60000);
    }
    bool waitUntilDone() {
        return QTest::qWaitFor([&] { return log.completions > 0; }, 60000);
    }
};

// Another writer's result: the archive with other.txt added, put in place as a new file.
void replaceWithOthersVersion(const TempDir& dir, const QString& archive) {
    // The new version is built under another name because the test may be holding the lock of the
    // archive itself, and compress() on it would wait for that lock.
    const QString staged = dir.filePath("staged.zip");
    // Without an archive to copy, compress() creates the staged file, and it then holds other.txt
    // alone.
    if (QFileInfo::exists(archive))
        QFile::copy(archive, staged);
    dir.write("other/other.txt", "the other writer's file");
    ASSERT_EQ(compress(staged, {"other.txt"}, dir.filePath("other")), 0);
    // rename puts a different file under the archive's name in one step, so whoever opened the old
    // file before still has the old contents. An ASSERT that fails here leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(archive).constData()), 0);
}

} // namespace

// A second writer waits (and says so) while another holds the archive, then builds on the other's
// result, even though the other replaced the file it was waiting on; the result holds both changes.
TEST(Locking, ASecondWriterWaitsAndKeepsTheFirstOnesChange) {
    struct Case {
        const char* name;
        bool archiveExists;
        // Only starts the work. The result comes later through the EventLog, so what the call
        // itself returns is dropped.
        std::function<void(ZipEngine&, const TempDir&, const QString& archive)> start;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"add to an archive",
         true,
         [](ZipEngine& z, const TempDir& d, const QString& a) {
             z.ZipFilename = a;
             z.BasePath = d.filePath("add");
             z.FilesToProcess = "n.txt";
             z.Compress();
         },
         {"b.txt", "docs/", "docs/c.txt", "n.txt", "other.txt"}},
        {"create an archive that another writer creates first",
         false,
         [](ZipEngine& z, const TempDir& d, const QString& a) {
             z.ZipFilename = a;
             z.BasePath = d.filePath("add");
             z.FilesToProcess = "n.txt";
             z.Compress();
         },
         {"n.txt", "other.txt"}},
        {"remove an entry",
         true,
         [](ZipEngine& z, const TempDir&, const QString& a) {
             z.ZipFilename = a;
             z.FilesToProcess = "b.txt";
             z.RemoveQueued();
         },
         {"docs/", "docs/c.txt", "other.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QString archive = makeArchive(dir);
        if (!c.archiveExists) {
            archive = dir.filePath("w/fresh.zip");
        }
        tempfiles::ChangeLock other;
        // Taken before the waiter starts, so the waiter is certain to find the archive locked.
        ASSERT_EQ(other.acquire(native(archive), false), tempfiles::ChangeLock::Result::Locked);
        Waiter waiter;
        c.start(*waiter.zip, dir, archive);
        ASSERT_TRUE(waiter.waitUntilWaiting(QFileInfo(archive).fileName()))
            << waiter.log.lines.join('|').toStdString();
        EXPECT_EQ(waiter.log.completions, 0);
        // The replacement must come before the release. The other way round, the waiter could
        // finish first and the rename would wipe out its change.
        replaceWithOthersVersion(dir, archive);
        other.release();
        ASSERT_TRUE(waiter.waitUntilDone());
        EXPECT_EQ(waiter.log.result, 0);
        // The list holds both changes: after the removal, for example, b.txt is gone and other.txt
        // is there. A waiter that had kept the contents from before its wait would lose other.txt.
        EXPECT_EQ(sorted(listNames(archive)), c.expected);
        EXPECT_EQ(ourFiles(dir.path()), QStringList());
    }
}

TEST(Locking, AbortWhileWaitingLeavesEverythingAsItWas) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing archive" : "new archive");
        TempDir dir;
        QString archive = makeArchive(dir);
        if (!exists)
            archive = dir.filePath("w/fresh.zip");
        // For the new archive there is no file to read, so comparing contents says little there;
        // the separate check of existence below covers that case.
        const QByteArray before = readFile(archive);
        tempfiles::ChangeLock other;
        ASSERT_EQ(other.acquire(native(archive), false), tempfiles::ChangeLock::Result::Locked);
        Waiter waiter;
        waiter.zip->ZipFilename = archive;
        waiter.zip->BasePath = dir.filePath("add");
        waiter.zip->FilesToProcess = "n.txt";
        waiter.zip->Compress();
        ASSERT_TRUE(waiter.waitUntilWaiting(QFileInfo(archive).fileName()));
        // The lock is still held at this point and is released only after the run has ended, so
        // the waiter must notice the abort during its wait and not on getting the lock.
        waiter.zip->Abort = true;
        ASSERT_TRUE(waiter.waitUntilDone());
        EXPECT_EQ(waiter.log.result, ZipResult::Aborted);
        other.release();
        EXPECT_EQ(readFile(archive), before);
        EXPECT_EQ(QFileInfo::exists(archive), exists);
        EXPECT_EQ(ourFiles(dir.path()), QStringList());
    }
}

// What the user sees: the window's file panel names the wait, and the change is made afterwards.
TEST(Locking, TheWindowSaysThatItWaits) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    StartedForm started = startForm(dir, {});
    TForm1& form = *started.form;
    tempfiles::ChangeLock other;
    ASSERT_EQ(other.acquire(native(archive), false), tempfiles::ChangeLock::Result::Locked);
    form.XceedZip1->ZipFilename = archive;
    form.XceedZip1->BasePath = dir.filePath("add");
    form.XceedZip1->FilesToProcess = "n.txt";
    form.XceedZip1->BackgroundProcessing = true;
    form.XceedZip1->Compress();
    // The form's engine works in the background, so the panel is polled while this thread still
    // holds the lock.
    ASSERT_TRUE(waitFor([&] { return form.panelText(6).startsWith("Waiting until another program"); }, 60000))
        << form.panelText(6).toStdString();
    EXPECT_TRUE(form.panelText(6).contains("a.zip")) << form.panelText(6).toStdString();
    other.release();
    // The busy indicator falls back to 0 when the run is over; before that the archive may not yet
    // hold the new entry.
    ASSERT_TRUE(waitFor([&] { return form.XceedZip1->BusyIndicator() == 0; }, 60000));
    EXPECT_TRUE(listNames(archive).contains("n.txt"));
}

// The rename cannot show a wait or be cancelled, so it refuses at once and changes nothing.
TEST(Locking, RenameWhileAnotherWriterIsAtWorkIsRefused) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray before = readFile(archive);
    tempfiles::ChangeLock other;
    ASSERT_EQ(other.acquire(native(archive), false), tempfiles::ChangeLock::Result::Locked);
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    // The call runs on the thread that holds the lock, so a rename that waited would hang the test
    // here. Returning at all shows that it does not wait.
    const EntryRenameOutcome outcome = entryRenameOutcome(zip->RenameEntry("b.txt", "renamed.txt"));
    EXPECT_EQ(outcome.status, EntryRenameOutcome::Status::Busy);
    EXPECT_TRUE(entryRenameFailure(outcome, "b.txt", "renamed.txt").contains("Another program is writing"));
    EXPECT_EQ(readFile(archive), before);
}

// Writers that really run at once, in one process and in two: whatever the interleaving, both
// changes are in the archive and both runs report success.
TEST(Locking, WritersAtTheSameTimeLoseNothing) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing archive" : "new archive");
        TempDir dir;
        QString archive = makeArchive(dir);
        if (!exists)
            archive = dir.filePath("w/fresh.zip");
        dir.write("one/one.txt", sampleBytes(200000, 7));
        dir.write("two/two.txt", sampleBytes(200000, 8));
        Waiter first, second;
        // The pairs hold pointers because the loop walks over copies, and a copied Waiter would
        // not be the one whose handlers were set.
        for (auto [w, folder] : {std::pair{&first, "one"}, std::pair{&second, "two"}}) {
            w->zip->ZipFilename = archive;
            w->zip->BasePath = dir.filePath(folder);
            w->zip->FilesToProcess = "*";
        }
        // Both runs are started before either is waited for, so they can overlap. Which one gets
        // the lock first is left open, and the checks hold for both orders.
        first.zip->Compress();
        second.zip->Compress();
        ASSERT_TRUE(first.waitUntilDone());
        ASSERT_TRUE(second.waitUntilDone());
        EXPECT_EQ(first.log.result, 0);
        EXPECT_EQ(second.log.result, 0);
        const QStringList names = listNames(archive);
        EXPECT_TRUE(names.contains("one.txt") && names.contains("two.txt")) << names.join(',').toStdString();
        // An existing archive keeps its old entry through both changes, while a new one must hold
        // nothing from a.zip.
        EXPECT_EQ(names.contains("b.txt"), exists);
    }
}

TEST(Locking, TwoProgramsAddingAtTheSameTimeLoseNothing) {
    const QString program = QStringLiteral(TARNWICK_PROGRAM);
    // The program is a separate build product, so its absence skips the test instead of failing
    // it.
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built";
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these two variables the program finds neither an X11 nor a Wayland display, so the
    // test does not depend on a desktop session.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The interleaving differs from run to run, so the race is tried five times. All trials share
    // one folder, so the trial number in the names keeps them apart.
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const QString archive = dir.filePath(QStringLiteral("t%1.zip").arg(trial));
        dir.write(QStringLiteral("x%1/a.txt").arg(trial), sampleBytes(100000, trial));
        dir.write(QStringLiteral("y%1/b.txt").arg(trial), sampleBytes(100000, trial + 10));
        QProcess a, b;
        for (auto [p, mask] :
             {std::pair{&a, QStringLiteral("x%1/*")}, std::pair{&b, QStringLiteral("y%1/*")}}) {
            p->setProcessEnvironment(env);
            // The masks are relative and resolve against this folder, which is why the entries are
            // expected as x2/a.txt and not under a full path.
            p->setWorkingDirectory(dir.path());
            p->start(program, {"-ADD", mask.arg(trial), archive});
        }
        ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        EXPECT_EQ(sorted(listNames(archive)), QStringList({QStringLiteral("x%1/a.txt").arg(trial),
                                                           QStringLiteral("y%1/b.txt").arg(trial)}));
    }
    // Checked once after all trials, since a file left by any of them would still be in the shared
    // folder.
    EXPECT_EQ(ourFiles(dir.path()), QStringList());
}

// What another program (one that takes no lock) writes meanwhile is never overwritten.
TEST(Locking, AnArchiveReplacedMeanwhileByAnotherProgramIsKept) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replaced" : "created");
        TempDir dir;
        QString archive = makeArchive(dir);
        if (!exists)
            archive = dir.filePath("w/fresh.zip");
        engine::ZipHandle za;
        ASSERT_EQ(engine::openArchive(archive, ZIP_CREATE, za), 0);
        // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees these
        // bytes. They have to stay alive until the commit has read them.
        const QByteArray data("ours");
        zip_source_t* source = zip_source_buffer(za.get(), data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(za.get(), "ours.txt", source, 0), 0);
        // Happens between opening and committing, the span in which a program that ignores the
        // lock can step in. For the new archive it creates a file where there was none when za was
        // opened.
        replaceWithOthersVersion(dir, archive);
        const QByteArray others = readFile(archive);
        // The last argument is true when no archive existed at opening, so a file that has
        // appeared since counts as a change just as a replaced one does.
        EXPECT_EQ(engine::commitArchive(
                      za, [] { return false; }, !exists),
                  ZipResult::ChangedMeanwhile);
        EXPECT_EQ(readFile(archive), others);
        EXPECT_EQ(ourFiles(dir.path()), QStringList());
    }
    // The result code needs a text of its own, or the user would see the fallback for unknown
    // codes.
    EXPECT_FALSE(ZipEngine::describeResult(ZipResult::ChangedMeanwhile).startsWith("Unknown"));
}

// ---- Symbolic links -------------------------------------------------------------------------------

// A change through a link writes the file the link leads to; the link stays as it was.
TEST(SymlinkedArchive, ChangesGoToTheLinkedFileAndTheLinkStays) {
    struct Case {
        const char* name;
        QString link;   // made in the test folder
        QString target; // what the link holds
        bool exists;    // the linked archive exists already
    };
    // A relative target is resolved from the folder of the link, so the link in elsewhere/ needs
    // ../w/a.zip. The chain goes from link2.zip over link.zip to w/a.zip.
    const QList<Case> cases = {
        {"relative link", "link.zip", "w/a.zip", true},
        {"link in another folder", "elsewhere/link.zip", "../w/a.zip", true},
        {"chain of two links", "link2.zip", "link.zip", true},
        {"link to an archive not made yet", "new-link.zip", "w/new.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        makeArchive(dir);
        dir.mkdir("elsewhere");
        QFile::link("w/a.zip", dir.filePath("link.zip")); // for the chain
        const QString link = dir.filePath(c.link);
        // The first case uses link.zip, which was made just above; a second symlink call for the
        // same name would fail with EEXIST.
        if (c.link != "link.zip") {
            ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), QFile::encodeName(link).constData()),
                      0);
        }
        const QString real = c.exists ? dir.filePath("w/a.zip") : dir.filePath("w/new.zip");

        ASSERT_EQ(compress(link, {"n.txt"}, dir.filePath("add")), 0);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // Comparing the stored text also catches a link that was deleted and made again with
        // another target, such as an absolute path, which isSymLink() alone would miss.
        EXPECT_EQ(linkText(link), QFile::encodeName(c.target));
        EXPECT_TRUE(listNames(real).contains("n.txt"));
        // Only the existing archive holds b.txt, so the removal through the link is tried there
        // alone.
        if (c.exists) {
            ASSERT_EQ(removeEntry(link, "b.txt"), 0);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_FALSE(listNames(real).contains("b.txt"));
        }
        EXPECT_EQ(ourFiles(dir.path()), QStringList());
    }
}

// ---- Messages of failed writes --------------------------------------------------------------------

namespace {
// No file of this process may grow beyond a few bytes while it lives (root too is bound by it).
class SmallFileLimit {
public:
    SmallFileLimit() {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with EFBIG instead, and the engine can report it. So this has
        // to come before the limit is lowered.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_before;
        // Only the soft limit is lowered. The hard one stays, because an unprivileged process
        // could not raise it again afterwards. Even one small entry exceeds 64 bytes: for n.txt
        // the ZIP headers alone take 35 + 51 + 22 = 108.
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undone in reverse order: the limit goes first, so the default action of the signal returns
    // only when writes are no longer cut short.
    ~SmallFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_before {};
    void (*m_handler)(int) = nullptr;
};
} // namespace

TEST(WriteFailure, ANewArchiveIsNotCalledUnchangedAndNothingIsLeft) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing archive" : "new archive");
        TempDir dir;
        QString archive = makeArchive(dir);
        if (!exists)
            archive = dir.filePath("w/fresh.zip");
        const QByteArray before = readFile(archive);
        int16_t result = 0;
        {
            // The limit binds every file the process writes, a redirected test log included, so it
            // covers the one call and the checks come after the block.
            SmallFileLimit limit;
            result = compress(archive, {"n.txt"}, dir.filePath("add"));
        }
        const QString text = ZipEngine::describeResult(result);
        // Both failures have the same cause but need different texts: with no earlier archive, a
        // message that the old one is unchanged would be false.
        if (exists) {
            EXPECT_EQ(result, ZipResult::CannotWriteArchive);
            EXPECT_TRUE(text.contains("the old archive is unchanged")) << text.toStdString();
            EXPECT_EQ(readFile(archive), before);
        } else {
            EXPECT_EQ(result, ZipResult::CannotWriteNewArchive);
            EXPECT_FALSE(text.contains("unchanged")) << text.toStdString();
            EXPECT_TRUE(text.contains("no archive was created")) << text.toStdString();
            EXPECT_FALSE(QFileInfo::exists(archive));
        }
        EXPECT_EQ(ourFiles(dir.path()), QStringList());
    }
}
