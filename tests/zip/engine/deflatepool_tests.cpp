// The small-file pool: its results and the archive's bytes do not depend on the number of workers,
// on the memory budget or on which worker finishes first.

#include "enginetest.h"
#include "zip/engine/deflatepool.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using tarnwick::engine::DeflatePool;

namespace {

QByteArray sampleBytesFor(int i) {
    switch (i % 5) {
    case 0:
        return sampleBytes(100 + 37 * i, i);
    case 1:
        return noiseBytes(50 + 13 * i, i); // does not shrink: stored
    case 2:
        return QByteArray(); // empty
    case 3:
        return sampleBytes(40000 + 11 * i, i);
    default:
        return QByteArray(3000 + i, char('a' + i % 26));
    }
}

struct Tree {
    TempDir dir;
    std::vector<DeflatePool::Job> jobs;
    std::vector<QByteArray> contents; // empty with `missing` for a file that is not there
    std::vector<bool> missing;
};

void makeTree(Tree& t, int count) {
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        const bool gone = i % 97 == 50;
        const QByteArray bytes = sampleBytesFor(i);
        if (!gone)
            t.dir.write(name, bytes);
        t.jobs.push_back({QFile::encodeName(t.dir.filePath(name)), qint64(bytes.size())});
        t.contents.push_back(bytes);
        t.missing.push_back(gone);
    }
}

std::vector<DeflatePool::Result> runPool(const Tree& t, int threads, qint64 budget, int level) {
    DeflatePool pool(
        t.jobs, level, [] { return false; }, budget, threads);
    std::vector<DeflatePool::Result> out;
    for (size_t i = 0; i < t.jobs.size(); ++i)
        out.push_back(pool.take(i));
    return out;
}

QString pyString(const QString& s) {
    return QStringLiteral("'") +
           QString(s)
               .replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
               .replace(QStringLiteral("'"), QStringLiteral("\\'")) +
           QStringLiteral("'");
}

} // namespace

TEST(DeflatePool, ResultsAreTheSameForAnyNumberOfWorkersAndAnyBudget) {
    Tree t;
    makeTree(t, 400);
    const int level = 8;
    // A budget of 0 lets only the file the writer waits for start: the pool must still finish.
    const struct {
        int threads;
        qint64 budget;
    } runs[] = {{1, 96 << 20}, {2, 96 << 20}, {5, 200 * 1024}, {16, 96 << 20}, {16, 0}, {3, 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message() << run.threads << " workers, budget " << run.budget);
        const std::vector<DeflatePool::Result> got = runPool(t, run.threads, run.budget, level);
        ASSERT_EQ(got.size(), t.jobs.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const DeflatePool::Result& r = got[i];
            if (t.missing[i]) {
                EXPECT_FALSE(r.ok);
                continue;
            }
            ASSERT_TRUE(r.ok);
            EXPECT_FALSE(r.changed);
            EXPECT_EQ(r.size, t.contents[i].size());
            QByteArray deflated;
            const bool shrinks = engine::deflateWhole(t.contents[i], level, deflated);
            EXPECT_EQ(r.deflated, shrinks);
            EXPECT_EQ(r.data, shrinks ? deflated : t.contents[i]);
        }
    }
}

TEST(DeflatePool, AbortedRunEndsAndLeavesNoResultThatLooksGood) {
    Tree t;
    makeTree(t, 200);
    DeflatePool pool(
        t.jobs, 6, [] { return true; }, 96 << 20, 4);
    for (size_t i = 0; i < t.jobs.size(); ++i)
        EXPECT_FALSE(pool.take(i).ok) << i;
}

TEST(DeflatePool, PoolLeftBeforeEveryFileWasTakenStopsItsWorkers) {
    Tree t;
    makeTree(t, 300);
    DeflatePool pool(
        t.jobs, 6, [] { return false; }, 64 * 1024, 8);
    EXPECT_TRUE(pool.take(0).ok);
    EXPECT_TRUE(pool.take(1).ok);
    // The destructor runs with workers busy or held back by the budget; it must not hang.
}

// Many small files, written twice: the workers finish in another order each time, the entries do not
// differ by one byte. (The extra fields are left out of the comparison: they hold the access time,
// which the first run's reading may move.)
TEST(DeflatePool, ArchiveOfManySmallFilesIsTheSameEveryRun) {
    TempDir dir;
    for (int i = 0; i < 600; ++i)
        dir.write(QStringLiteral("m/d%1/f%2.txt").arg(i % 7).arg(i), sampleBytesFor(i));
    const QString a = dir.filePath("a.zip");
    const QString b = dir.filePath("b.zip");
    ASSERT_EQ(compress(a, {"m"}, dir.path(), 8), 0);
    ASSERT_EQ(compress(b, {"m"}, dir.path(), 8), 0);
    EXPECT_EQ(listNames(a).size(), 607); // the files and their 7 folders
    const QString script = QStringLiteral(R"(
import sys, zipfile
def entries(path):
    out = []
    with zipfile.ZipFile(path) as z, open(path, 'rb') as f:
        for i in z.infolist():
            f.seek(i.header_offset)
            h = f.read(30)
            skip = int.from_bytes(h[26:28], 'little') + int.from_bytes(h[28:30], 'little')
            f.seek(i.header_offset + 30 + skip)
            out.append((i.filename, i.compress_type, i.CRC, i.file_size, i.compress_size, i.header_offset,
                        f.read(i.compress_size)))
    return out
ea, eb = entries(%1), entries(%2)
print(len(ea), len(eb))
sys.exit(0 if ea == eb else 1)
)")
                               .arg(pyString(a), pyString(b));
    QString output;
    EXPECT_EQ(python(script, &output), 0) << output.toStdString();
}
