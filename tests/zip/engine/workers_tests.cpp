// Compressing on several cores: chunks of one large file joined into one deflate stream, and whole
// archives that do not change by one byte with the number of workers.

#include "enginetest.h"
#include "zip/engine/chunkdeflate.h"
#include "zip/engine/deflatepool.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Inflates a raw deflate stream; empty with `ok` false when it is not one complete stream.
QByteArray inflateRaw(const QByteArray& stream, bool& ok) {
    // Zero-initialising also sets zalloc, zfree and opaque to null, which makes zlib use its own
    // allocator.
    z_stream z{};
    ok = false;
    // Negative window bits select raw deflate, with no zlib header and no checksum at the end. A
    // wrong byte is therefore not noticed here, and callers compare the returned bytes with the
    // original.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    char buffer[64 * 1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    int rc = Z_OK;
    // inflate returns Z_OK as long as it makes progress. When the input runs out before a final
    // block, the next call makes none and returns Z_BUF_ERROR, so a cut stream ends the loop
    // instead of spinning in it.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // Appending comes before the result is looked at, because the call that returns
        // Z_STREAM_END usually delivers the last bytes too.
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    // Both halves are needed: a final block in the middle of a joined stream also gives
    // Z_STREAM_END, but leaves the later pieces unread in avail_in.
    ok = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

// Puts 5000 zero bytes at the start of each 9000-byte stretch, so long runs alternate with 4000
// sample bytes. For a size of 400000 the last run starts at 387000, since the next start, 396000,
// would run past the end. Each replacement has the length of what it replaces, so the size stays
// the same.
QByteArray zeroRuns(int size, int seed) {
    QByteArray b = sampleBytes(size, seed);
    for (int at = 0; at + 5000 < size; at += 9000)
        b.replace(at, 5000, QByteArray(5000, '\0'));
    return b;
}

struct Piece {
    const char* what;
    QByteArray bytes;
};

// The inputs differ in how they compress and in length, from 1 byte to 700000, so that joins are
// tried after very short streams as well as long ones.
std::vector<Piece> pieces() {
    return {
        {"one byte", QByteArray("x")},      {"short text", QByteArray("hello, hello, hello world\n")},
        {"text", sampleBytes(300000, 3)},   {"noise (stored blocks)", noiseBytes(200000, 4)},
        {"zero runs", zeroRuns(400000, 5)}, {"one repeated byte", QByteArray(700000, 'a')},
    };
}

// CPUs this thread may run on, and a way to give it fewer for a while.
class Affinity {
public:
    // The mask is read once, before any limit, and the destructor puts it back. This also happens
    // when a failed ASSERT leaves the test early, so later tests in the process keep their CPUs.
    Affinity() { sched_getaffinity(0, sizeof m_saved, &m_saved); }
    ~Affinity() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    int available() const { return CPU_COUNT(&m_saved); }
    // Keeps this thread (and the threads it starts) on its first `n` CPUs.
    void limit(int n) {
        // The choice is made from the saved mask, not the current one, so limit(2) after limit(1)
        // widens the set again. With CPUs 2, 5 and 7 saved, limit(2) gives 2 and 5. An `n` above
        // available() takes all of them.
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        // An empty set is refused by the system, so `n` must be at least 1. A failed ASSERT
        // returns from limit() only, and the calling test goes on.
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    }

private:
    cpu_set_t m_saved;
};

// A file that cannot be opened reads as empty, so callers must check for an empty result before
// comparing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ChunkedDeflate, ContinuedStreamsJoinIntoOneThatInflatesToTheirBytes) {
    const std::vector<Piece> all = pieces();
    for (int level : {1, 6, 8, 12}) {
        std::vector<QByteArray> whole, continued;
        for (const Piece& p : all) {
            QByteArray s;
            ASSERT_TRUE(engine::deflateStream(p.bytes, level, s));
            // The finished stream is stored before continueDeflateStream() changes `s` in place,
            // so each piece exists in two forms: one that ends a stream and one that lets another
            // follow.
            whole.push_back(s);
            ASSERT_TRUE(engine::continueDeflateStream(s)) << p.what;
            continued.push_back(s);
        }
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = 0; j < all.size(); ++j) {
                SCOPED_TRACE(testing::Message()
                             << "level " << level << ": " << all[i].what << " + " << all[j].what);
                bool ok = false;
                // Only the last part is a finished stream; the two before it must leave the
                // decoder ready for more. Six pieces give 36 ordered pairs a level, so every kind
                // of piece is followed by every kind, itself included.
                const QByteArray joined = inflateRaw(continued[i] + continued[j] + whole[i], ok);
                ASSERT_TRUE(ok);
                EXPECT_TRUE(joined == all[i].bytes + all[j].bytes + all[i].bytes);
            }
        }
    }
}

TEST(ChunkedDeflate, ARefusedStreamIsReportedNotPassedOn) {
    QByteArray good;
    ASSERT_TRUE(engine::deflateStream(sampleBytes(100000, 7), 6, good));
    // The last stream is given with its length, because a QByteArray made from the literal alone
    // would stop at the first zero byte.
    const struct {
        const char* what;
        QByteArray stream;
    } bad[] = {
        {"cut short", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"reserved block type", QByteArray("\x07\x00\x00\x00", 4)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        QByteArray s = b.stream;
        EXPECT_FALSE(engine::continueDeflateStream(s));
    }
}

TEST(ChunkedDeflate, StreamOfAFileIsTheSameForAnyNumberOfWorkers) {
    TempDir dir;
    // Five full chunks and 12345 bytes more, so that the work does not divide evenly into chunks.
    QByteArray data = sampleBytes(int(5 * engine::ChunkedDeflater::kChunk + 12345), 8);
    // The noise starts 100 bytes before the end of the first chunk and runs on into the second, so
    // data that hardly compresses lies across a chunk boundary.
    data.replace(int(engine::ChunkedDeflater::kChunk) - 100, 300000, noiseBytes(300000, 9));
    dir.write("f.bin", data);
    const int fd = ::open(QFile::encodeName(dir.filePath("f.bin")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QByteArray first;
    for (int threads : {1, 2, 3, 16}) {
        SCOPED_TRACE(threads);
        engine::ChunkedDeflater d(
            fd, data.size(), 6, [] { return false; }, threads);
        QByteArray stream, piece;
        qint64 input = 0, covered = 0;
        // The loop ends on a failure as well as on the empty piece that marks the end. The sum of
        // `input` tells them apart: after an early failure `covered` falls short of the data size.
        while (d.next(piece, input) && !piece.isEmpty()) {
            stream += piece;
            covered += input;
        }
        EXPECT_EQ(covered, data.size());
        EXPECT_EQ(d.crc(), libdeflate_crc32(0, data.constData(), size_t(data.size())));
        // The single-worker run is inflated and becomes the reference. For the other counts equal
        // bytes are enough, since they then inflate to the same data.
        if (first.isEmpty()) {
            first = stream;
            bool ok = false;
            EXPECT_TRUE(inflateRaw(stream, ok) == data);
            EXPECT_TRUE(ok);
        }
        EXPECT_TRUE(stream == first);
    }
    ::close(fd);
}

TEST(CompressWorkers, FollowTheCpusTheThreadMayUse) {
    Affinity affinity;
    affinity.limit(1);
    EXPECT_EQ(engine::compressWorkers(), 1);
    // available() counts the saved mask, so it still gives the full number after limit(1).
    if (affinity.available() >= 2) {
        affinity.limit(2);
        EXPECT_EQ(engine::compressWorkers(), 2);
    }
}

// The archive's bytes do not depend on how many workers compressed it. Extra fields are left out
// (they hold the access time, which reading may move), so the files compare byte for byte.
TEST(CompressWorkers, ArchiveIsByteIdenticalWithOneTwoOrAllWorkers) {
    const qint64 whole = 8 * 1024 * 1024; // the whole-file limit: larger files go in chunks
    const struct {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> files;
    } inputs[] = {
        {"many small files",
         [] {
             // Every fourth file is noise and the rest is sample text growing by 97 bytes a file:
             // file 3 has 203 bytes of noise, file 298 has 29006 bytes of text.
             std::vector<std::pair<QString, QByteArray>> f;
             for (int i = 0; i < 300; ++i)
                 f.push_back({QStringLiteral("s/d%1/f%2.txt").arg(i % 5).arg(i),
                              i % 4 == 3 ? noiseBytes(200 + i, i) : sampleBytes(100 + 97 * i, i)});
             return f;
         }()},
        {"one file above the chunk size",
         {{QStringLiteral("big/one.log"),
           sampleBytes(int(whole + 3 * engine::ChunkedDeflater::kChunk + 777), 40)}}},
        {"mixed",
         [&] {
             std::vector<std::pair<QString, QByteArray>> f;
             for (int i = 0; i < 40; ++i)
                 f.push_back({QStringLiteral("m/small%1.txt").arg(i), sampleBytes(3000 + 500 * i, 50 + i)});
             // One byte above the limit is the smallest size that goes in chunks. Its second
             // mebibyte is then overwritten with noise, so one file holds zero runs, text and
             // noise.
             QByteArray large = zeroRuns(int(whole) + 1, 60);
             large.replace(1 << 20, 1 << 20, noiseBytes(1 << 20, 61));
             f.push_back({QStringLiteral("m/large.dat"), large});
             f.push_back({QStringLiteral("m/noise.jpg"), noiseBytes(int(whole) + 4096, 62)});
             f.push_back({QStringLiteral("m/empty"), QByteArray()});
             return f;
         }()},
    };
    Affinity affinity;
    const int all = affinity.available();
    for (const auto& input : inputs) {
        TempDir dir;
        for (const auto& [name, bytes] : input.files)
            dir.write(name, bytes);
        // The first folder of the first name, such as "s" from "s/d0/f0.txt", stands for the whole
        // input, so all names of one input must share it.
        const QString top = input.files.front().first.section(u'/', 0, 0);
        for (int level : {1, 6, 8}) {
            QByteArray first;
            for (int workers : {1, 2, all}) {
                SCOPED_TRACE(testing::Message()
                             << input.what << ", level " << level << ", " << workers << " workers");
                // The CPU limit is the only setting that differs between the runs of one level,
                // and it must be in place before the engine is made and compresses.
                affinity.limit(workers);
                const QString archive = dir.filePath(QStringLiteral("a%1-%2.zip").arg(level).arg(workers));
                auto zip = foregroundEngine();
                zip->ZipFilename = archive;
                zip->BasePath = dir.path();
                zip->CompressionLevel = int16_t(level);
                zip->ExtraHeaders = 0;
                zip->QueueFiles(top);
                ASSERT_EQ(zip->Compress(), 0);
                const QByteArray bytes = readAll(archive);
                ASSERT_FALSE(bytes.isEmpty());
                // The first archive, made with one worker, is checked by readers other than the
                // engine and by extracting it. Later archives only have to equal it byte for byte.
                if (first.isEmpty()) {
                    first = bytes;
                    QString out;
                    if (haveProgram("unzip")) {
                        EXPECT_EQ(runProgram("unzip", {"-tq", archive}, &out), 0) << out.toStdString();
                    }
                    out.clear();
                    EXPECT_EQ(python(QStringLiteral("import zipfile\nz=zipfile.ZipFile('%1')\n"
                                                    "assert z.testzip() is None\nprint(len(z.infolist()))\n")
                                         .arg(archive),
                                     &out),
                              0)
                        << out.toStdString();
                    // Each level extracts into its own folder, so files left from an earlier level
                    // cannot hide one that is missing now.
                    dir.mkdir(QStringLiteral("x%1").arg(level));
                    ASSERT_EQ(extractAll(archive, dir.filePath(QStringLiteral("x%1").arg(level))), 0);
                    EXPECT_EQ(compareTrees(dir.filePath(top),
                                           dir.filePath(QStringLiteral("x%1/").arg(level) + top)),
                              QString());
                }
                EXPECT_TRUE(bytes == first) << "differs from the archive of one worker";
            }
        }
    }
}
