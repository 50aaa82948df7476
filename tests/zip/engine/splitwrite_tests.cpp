// Split sets written by Compress (SpanMultipleDisks Always), checked part by part and by 7-Zip.

#include "enginetest.h"
#include "platform/tempfiles.h"
#include "zip/engine/splitwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The files of the set whose last part is `archive`, in disk order (the archive last).
QStringList partsOf(const QString& archive) {
    QStringList parts;
    for (int d = 0;; ++d) {
        const QString part = engine::segmentPath(archive, d, d + 2);
        if (!QFileInfo::exists(part))
            break;
        parts << part;
    }
    parts << archive;
    return parts;
}

// Reads the set the way a reader of split archives must, disk by disk, without joining it: every
// central header's disk and offset lead to its local header, no header crosses a part's end, the end
// records (ZIP64 ones too) name the last disk, the central directory's start and the disk count.
// Prints "ok <entries> <zip64>".
const char* const kCheckSet = R"(
import struct, sys, zlib
parts = sys.argv[1:]
data = [open(p, 'rb').read() for p in parts]
last = len(data) - 1
assert data[0][:4] == b'PK\x07\x08', 'no split signature'
t = data[last]
e = t.rfind(b'PK\x05\x06')
assert e >= 0
disk, cddisk, here, total, cdsize, cdoff, clen = struct.unpack('<HHHHIIH', t[e+4:e+22])
assert e + 22 + clen == len(t)
zip64 = e >= 20 and t[e-20:e-16] == b'PK\x06\x07'
if zip64:
    zdisk, zoff, ndisks = struct.unpack('<IQI', t[e-16:e])
    assert zdisk == last and ndisks == len(data), (zdisk, ndisks)
    r = t[zoff:zoff+56]
    assert r[:4] == b'PK\x06\x06'
    disk, cddisk, here, total, cdsize, cdoff = struct.unpack('<IIQQQQ', r[16:56])
assert disk == last, (disk, last)
# The central directory, read across parts from its starting disk.
cd = b''
d, off = cddisk, cdoff
while len(cd) < cdsize:
    chunk = data[d][off:off + cdsize - len(cd)]
    cd += chunk
    d, off = d + 1, 0
# Where each central header lies, to count those on the last disk and check none is cut.
pos, d, off = 0, cddisk, cdoff
onlast = 0
names = []
for i in range(total):
    while off >= len(data[d]):
        d, off = d + 1, 0
    assert cd[pos:pos+4] == b'PK\x01\x02'
    n, m, k = struct.unpack('<HHH', cd[pos+28:pos+34])
    length = 46 + n + m + k
    assert off + length <= len(data[d]), 'central header crosses a part'
    onlast += d == last
    csize, usize = struct.unpack('<II', cd[pos+20:pos+28])
    ldisk, = struct.unpack('<H', cd[pos+34:pos+36])
    loff, = struct.unpack('<I', cd[pos+42:pos+46])
    name = cd[pos+46:pos+46+n]
    x = pos + 46 + n
    while x < pos + 46 + n + m:
        xid, xlen = struct.unpack('<HH', cd[x:x+4])
        if xid == 1:
            f = x + 4
            if usize == 0xffffffff: usize, = struct.unpack('<Q', cd[f:f+8]); f += 8
            if csize == 0xffffffff: csize, = struct.unpack('<Q', cd[f:f+8]); f += 8
            if loff == 0xffffffff: loff, = struct.unpack('<Q', cd[f:f+8]); f += 8
        x += 4 + xlen
    p = data[ldisk]
    assert p[loff:loff+4] == b'PK\x03\x04', ('no local header', name, ldisk, loff)
    ln, lm = struct.unpack('<HH', p[loff+26:loff+30])
    assert loff + 30 + ln + lm <= len(p), 'local header crosses a part'
    assert p[loff+30:loff+30+ln] == name
    # The data, read across parts, must have the CRC of the central header.
    method, = struct.unpack('<H', cd[pos+10:pos+12])
    crc, = struct.unpack('<I', cd[pos+16:pos+20])
    flags, = struct.unpack('<H', cd[pos+8:pos+10])
    body, dd, o = b'', ldisk, loff + 30 + ln + lm
    while len(body) < csize:
        if o >= len(data[dd]):
            dd, o = dd + 1, 0
        chunk = data[dd][o:o + csize - len(body)]
        body += chunk
        o += len(chunk)
    if not flags & 1:
        raw = body if method == 0 else zlib.decompress(body, -15)
        assert zlib.crc32(raw) == crc and len(raw) == usize, name
    names.append(name)
    pos += length
    off += length
assert pos == cdsize
assert here == onlast or (here == 0xffff and not zip64), (here, onlast)
print('ok', total, int(zip64))
)";

struct SetCheck {
    int parts = 0;
    int entries = 0;
    bool zip64 = false;
    bool centralSpans = false; // the central directory starts before the last part
};

// Checks the set of `archive` with part size `partSize`; adds failures to the test.
SetCheck checkSet(const QString& archive, qint64 partSize) {
    SetCheck c;
    const QStringList parts = partsOf(archive);
    c.parts = int(parts.size());
    for (const QString& p : parts)
        EXPECT_LE(QFileInfo(p).size(), partSize) << p.toStdString();
    QString script = QString::fromUtf8(kCheckSet);
    QString out;
    QStringList quoted;
    for (const QString& p : parts)
        quoted << QStringLiteral("'") + p + QStringLiteral("'");
    script.replace(QStringLiteral("parts = sys.argv[1:]"),
                   QStringLiteral("parts = [") + quoted.join(QLatin1Char(',')) + QStringLiteral("]"));
    EXPECT_EQ(python(script, &out), 0) << out.toStdString();
    const QStringList words = out.trimmed().split(QLatin1Char(' '));
    if (words.size() == 3) {
        c.entries = words[1].toInt();
        c.zip64 = words[2] == QLatin1String("1");
    }
    // The end record's disk of the central directory.
    const QByteArray last = readFile(archive);
    const qsizetype e = last.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (e >= 0) {
        const int cdDisk = uchar(last[e + 6]) | (uchar(last[e + 7]) << 8);
        c.centralSpans = cdDisk != 0xffff && cdDisk < c.parts - 1;
    }
    return c;
}

// 7-Zip's test of the set and, with a `source`, its extraction compared with it; skipped without
// 7-Zip.
void checkWith7Zip(const QString& archive, const QString& source, const QString& scratch) {
    const QString tool = haveProgram("7zz") ? QStringLiteral("7zz") : QStringLiteral("7z");
    if (!haveProgram(tool)) {
        std::cout << "[ SKIPPED  ] 7-Zip (7zz or 7z) not installed: sets not checked by 7-Zip\n";
        return;
    }
    QString out;
    EXPECT_EQ(runProgram(tool, {"t", archive}, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("Warning"))) << out.toStdString();
    if (source.isEmpty())
        return;
    const QString target = scratch + QStringLiteral("/by7z");
    out.clear();
    EXPECT_EQ(runProgram(tool, {"x", "-y", QStringLiteral("-o") + target, archive}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(compareTrees(source, target), QString());
}

// Files of the benchmark corpus generator, or false when it is absent: a slice of about 3 MiB of
// its small preset, or by hand (SPLIT_CORPUS=medium, say) the whole of the preset named.
bool corpusSlice(const TempDir& dir, const QString& into) {
    const QString preset = qEnvironmentVariable("SPLIT_CORPUS");
    const qint64 bytes = preset.isEmpty() ? 3 << 20 : std::numeric_limits<qint64>::max();
    const QString script = qEnvironmentVariable("CORPUS_SCRIPT", QStringLiteral(TARNWICK_CORPUS_SCRIPT));
    if (!QFileInfo::exists(script))
        return false;
    const QString whole = dir.filePath("corpus");
    if (runProgram("python3", {script, whole, preset.isEmpty() ? QStringLiteral("small") : preset}) != 0)
        return false;
    QStringList files;
    QDirIterator it(whole, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    qint64 taken = 0;
    QDir().mkpath(into);
    for (const QString& f : files) {
        const qint64 size = QFileInfo(f).size();
        if (taken + size > bytes)
            continue;
        const QString to = into + f.mid(whole.size());
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(f, to))
            return false;
        taken += size;
    }
    return taken > 0;
}

int16_t compressSplit(const QString& archive, const QString& base, qint64 splitSize,
                      int16_t policy = SpanPolicy::Always, int64_t* bytesOutput = nullptr) {
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = archive;
    zip->BasePath = base;
    zip->FilesToProcess = QStringLiteral("*");
    zip->SpanMultipleDisks = policy;
    zip->SplitSize = splitSize;
    const int16_t r = zip->Compress();
    if (bytesOutput)
        *bytesOutput = log.bytesOutput;
    return r;
}

enum class Source { Corpus, Mixed, ManyNames };

struct Case {
    const char* name;
    Source source;
    qint64 partSize;
    bool centralSpans; // the set must have its central directory over more than one part
};

} // namespace

TEST(SplitWrite, SetsOfEveryPartSizeAreReadBy7ZipByUsAndPartByPart) {
    const Case cases[] = {
        {"corpus 64 KiB", Source::Corpus, 65536, false},
        {"corpus 100,000 bytes", Source::Corpus, 100000, false},
        {"corpus 1 MiB", Source::Corpus, 1 << 20, false},
        {"mixed 64 KiB", Source::Mixed, 65536, false},
        {"mixed 100,000 bytes", Source::Mixed, 100000, false},
        {"many long names, 64 KiB", Source::ManyNames, 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString src = dir.filePath("src");
        if (c.source == Source::Corpus) {
            if (!corpusSlice(dir, src)) {
                std::cout << "[ SKIPPED  ] " << c.name << ": make-corpus.py not found (CORPUS_SCRIPT)\n";
                continue;
            }
        } else if (c.source == Source::Mixed) {
            dir.write("src/noise.bin", noiseBytes(700000, 3));
            dir.write("src/text/guide.txt", sampleBytes(900000, 4));
            dir.write("src/exact.bin", noiseBytes(65536, 5));
            dir.write("src/empty.dat", QByteArray());
            dir.mkdir("src/emptyfolder");
            for (int i = 0; i < 40; ++i)
                dir.write(QStringLiteral("src/small/f%1.txt").arg(i), sampleBytes(1000 + 37 * i, i));
        } else {
            const QString longName(120, QLatin1Char('n'));
            for (int i = 0; i < 1500; ++i)
                dir.write(QStringLiteral("src/%1/%2-%3.txt").arg(i % 7).arg(longName).arg(i),
                          QByteArray::number(i));
        }
        const QString archive = dir.filePath("set.zip");
        int64_t bytesOutput = 0;
        ASSERT_EQ(compressSplit(archive, src, c.partSize, SpanPolicy::Always, &bytesOutput), 0);
        const SetCheck set = checkSet(archive, c.partSize);
        EXPECT_GE(set.parts, 2);
        std::cout << "[   INFO   ] " << c.name << ": " << set.parts << " parts, " << set.entries
                  << " entries\n";
        if (c.centralSpans) {
            EXPECT_TRUE(set.centralSpans);
        }
        qint64 total = 0;
        for (const QString& p : partsOf(archive))
            total += QFileInfo(p).size();
        EXPECT_EQ(bytesOutput, total);
        checkWith7Zip(archive, src, dir.path());
        // Our own reader takes the set as 7-Zip does.
        const QString ours = dir.mkdir("byus");
        EXPECT_EQ(extractAll(archive, ours), 0);
        EXPECT_EQ(compareTrees(src, ours), QString());
        // A split set is not changed afterwards, as before.
        dir.write("later.txt", "x");
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->FilesToProcess = dir.filePath("later.txt");
        EXPECT_EQ(zip->Compress(), ZipResult::SplitArchive);
    }
}

TEST(SplitWrite, Zip64EndRecordsGetTheDisksToo) {
    // More than 65,535 entries: the archive has the ZIP64 end records (written by Python here, which
    // is quicker than adding 70,000 files; Compress goes through the same cut).
    TempDir dir;
    const QString archive = dir.filePath("many.zip");
    QString out;
    const QString make = QStringLiteral(
        "import zipfile\n"
        "with zipfile.ZipFile('%1', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(70000):\n"
        "        z.writestr('d{:03d}/f{:06d}.txt'.format(i // 1000, i), str(i).encode() * 20)\n");
    ASSERT_EQ(python(make.arg(archive), &out), 0) << out.toStdString();
    qint64 output = 0;
    ASSERT_EQ(engine::cutArchive(
                  archive, 1 << 20, [] { return false; }, output),
              0);
    const SetCheck set = checkSet(archive, 1 << 20);
    EXPECT_TRUE(set.zip64);
    EXPECT_EQ(set.entries, 70000);
    EXPECT_TRUE(set.centralSpans);
    checkWith7Zip(archive, QString(), dir.path());
}

TEST(SplitWrite, SmallArchivesAndOtherPoliciesStayWhole) {
    TempDir dir;
    dir.write("src/a.txt", sampleBytes(50000, 1));
    struct {
        int16_t policy;
        qint64 size;
    } const whole[] = {
        {SpanPolicy::Always, 65536},                    // fits one part
        {SpanPolicy::Always, 2097152LL * 1024},         // 2,097,152 kB: a 64-bit size
        {SpanPolicy::Always, 5LL * 1024 * 1024 * 1024}, // beyond 32 bits
        {SpanPolicy::Never, 65536},
        {SpanPolicy::WhenRemovable, 65536}, // a fixed drive
    };
    for (const auto& w : whole) {
        SCOPED_TRACE(w.size);
        const QString archive = dir.filePath(QStringLiteral("a%1-%2.zip").arg(w.policy).arg(w.size));
        ASSERT_EQ(compressSplit(archive, dir.filePath("src"), w.size, w.policy), 0);
        EXPECT_FALSE(QFileInfo::exists(engine::segmentPath(archive, 0, 2)));
        EXPECT_EQ(listNames(archive), QStringList{"a.txt"});
    }
}

TEST(SplitWrite, AFailureOrAbortLeavesTheWholeArchiveAndNoPart) {
    TempDir dir;
    dir.write("src/noise.bin", noiseBytes(400000, 7));
    const QString archive = dir.filePath("w.zip");
    ASSERT_EQ(compressSplit(archive, dir.filePath("src"), 0), 0); // whole
    const QByteArray whole = readFile(archive);
    // An older part of the name stays as it was when the new set fails.
    dir.write("w.z01", "older file");
    auto entriesNow = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    const QStringList before = entriesNow();
    for (int failing : {0, 2, 6}) {
        SCOPED_TRACE(failing);
        qint64 output = 0;
        EXPECT_EQ(engine::cutArchive(
                      archive, 65536, [] { return false; }, output, [&](int d) { return d == failing; }),
                  ZipResult::CannotWriteArchive);
        EXPECT_EQ(readFile(archive), whole);
        EXPECT_EQ(entriesNow(), before); // no part, no temporary file
        EXPECT_EQ(readFile(dir.filePath("w.z01")), "older file");
    }
    int polls = 0;
    qint64 output = 0;
    EXPECT_EQ(engine::cutArchive(
                  archive, 65536, [&] { return ++polls > 3; }, output),
              ZipResult::Aborted);
    EXPECT_EQ(readFile(archive), whole);
    EXPECT_EQ(entriesNow(), before);
    // The same archive cut for real: seven parts of 64 KiB (400,000 bytes stored plus headers).
    ASSERT_EQ(engine::cutArchive(
                  archive, 65536, [] { return false; }, output),
              0);
    EXPECT_EQ(partsOf(archive).size(), 7);
    checkSet(archive, 65536);
}

TEST(SplitWrite, SegmentNames) {
    EXPECT_EQ(engine::segmentPath("/a/b.zip", 0, 3), "/a/b.z01");
    EXPECT_EQ(engine::segmentPath("/a/b.zip", 1, 3), "/a/b.z02");
    EXPECT_EQ(engine::segmentPath("/a/b.zip", 2, 3), "/a/b.zip");
    EXPECT_EQ(engine::segmentPath("/a/b.zip", 99, 200), "/a/b.z100");
    EXPECT_EQ(engine::segmentPath("/a.d/b", 0, 2), "/a.d/b.z01");
    EXPECT_EQ(engine::segmentPath("/a/.hidden", 0, 2), "/a/.hidden.z01");
}

// Compress onto removable media (SpanMultipleDisks WhenRemovable): a folder pretended to be a
// removable medium of a given free size; taking a disk out is moving the files of the folder away
// to a shelf of its own, as the OnInsertDisk handler of the test decides.
namespace {

class PretendMedium {
public:
    PretendMedium(const QString& folder, qint64 freeBytes, bool removable = true) : m_free(freeBytes) {
        engine::setMediaProbe({[folder, removable](const QString& f) {
                                   return removable &&
                                          (f == folder || f.startsWith(folder + QLatin1Char('/')));
                               },
                               [this](const QString&) { return m_free; }});
    }
    ~PretendMedium() { engine::setMediaProbe({}); }
    PretendMedium(const PretendMedium&) = delete;
    PretendMedium& operator=(const PretendMedium&) = delete;

private:
    qint64 m_free;
};

// The files of a folder but the change lock and temporary files of ours.
QStringList filesIn(const QString& folder) {
    QStringList files;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!tempfiles::isOurName(QFile::encodeName(f).toStdString()))
            files << f;
    return files;
}

// Moves every file of the medium onto the shelf of the disk taken out.
void takeOut(const QString& medium, const QString& shelf) {
    QDir().mkpath(shelf);
    for (const QString& f : filesIn(medium))
        ASSERT_TRUE(QFile::rename(medium + QLatin1Char('/') + f, shelf + QLatin1Char('/') + f));
}

// The parts of all disks (shelves disk1, disk2, ... and what is left on the medium) in one folder.
void gather(const QString& shelves, const QString& medium, const QString& into) {
    QDir().mkpath(into);
    for (const QString& d : QDir(shelves).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : filesIn(shelves + QLatin1Char('/') + d))
            QFile::copy(shelves + QLatin1Char('/') + d + QLatin1Char('/') + f, into + QLatin1Char('/') + f);
    for (const QString& f : filesIn(medium))
        QFile::copy(medium + QLatin1Char('/') + f, into + QLatin1Char('/') + f);
}

// About 700 KiB that does not compress, and some text.
void writeSource(TempDir& dir) {
    dir.write("src/noise.bin", noiseBytes(650000, 11));
    dir.write("src/text/guide.txt", sampleBytes(200000, 12));
    for (int i = 0; i < 30; ++i)
        dir.write(QStringLiteral("src/small/f%1.txt").arg(i), noiseBytes(1500 + 11 * i, 20 + i));
}

struct MediaRun {
    QList<int> inserts;  // disk numbers asked for
    QList<int> notEmpty; // disk numbers reported not empty
    int16_t result = -1; // the completion's
    int64_t bytesOutput = -1;
};

// Compresses src onto `medium`; `onInsert(disk, askedBefore)` plays the user (true: inserted),
// `onNotEmpty(disk)` answers OnDiskNotEmpty.
MediaRun compressOnto(TempDir& dir, const QString& archive, int16_t policy, qint64 splitSize,
                      const std::function<bool(int disk, int askedBefore)>& onInsert,
                      const std::function<int(int disk)>& onNotEmpty = {}) {
    MediaRun run;
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->OnInsertDisk = [&](int32_t disk, bool& inserted) {
        const int before = int(std::count(run.inserts.begin(), run.inserts.end(), disk));
        run.inserts << disk;
        if (onInsert(disk, before))
            inserted = true;
    };
    zip->OnDiskNotEmpty = [&](int32_t disk, int32_t& action) {
        run.notEmpty << disk;
        if (onNotEmpty)
            action = onNotEmpty(disk);
    };
    QDir().mkpath(dir.filePath("tmp"));
    zip->TempFolder = dir.filePath("tmp");
    zip->ZipFilename = archive;
    zip->BasePath = dir.filePath("src");
    zip->FilesToProcess = QStringLiteral("*");
    zip->SpanMultipleDisks = policy;
    zip->SplitSize = splitSize;
    const int16_t r = zip->Compress();
    run.result = log.result;
    EXPECT_EQ(r, log.result);
    run.bytesOutput = log.bytesOutput;
    EXPECT_TRUE(filesIn(dir.filePath("tmp")).isEmpty()) << "the temporary folder is left clean";
    EXPECT_TRUE(QDir(dir.filePath("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    return run;
}

} // namespace

TEST(SpanOntoMedia, EachMediumTakesOnePartOfAtMostItsFreeSpace) {
    struct Row {
        const char* name;
        int16_t policy;
        qint64 freeBytes;
        qint64 splitSize;
        bool removable;
        qint64 maxPart; // 0: one file, no disk asked for
    } const rows[] = {
        {"200 KiB medium", SpanPolicy::WhenRemovable, 200 * 1024, 0, true, 200 * 1024},
        {"SplitSize caps the parts", SpanPolicy::WhenRemovable, 200 * 1024, 128 * 1024, true, 128 * 1024},
        {"Always with SplitSize 0 spans too", SpanPolicy::Always, 200 * 1024, 0, true, 200 * 1024},
        {"fits the medium", SpanPolicy::WhenRemovable, 4 << 20, 0, true, 0},
        {"fixed drive", SpanPolicy::WhenRemovable, 200 * 1024, 65536, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeSource(dir);
        const QString medium = dir.filePath("medium/backup");
        QDir().mkpath(medium);
        const QString archive = medium + QStringLiteral("/set.zip");
        PretendMedium pretend(dir.filePath("medium"), row.freeBytes, row.removable);
        const MediaRun run = compressOnto(dir, archive, row.policy, row.splitSize, [&](int disk, int) {
            takeOut(medium, dir.filePath(QStringLiteral("shelf/disk%1").arg(disk - 1)));
            return true;
        });
        ASSERT_EQ(run.result, 0);
        EXPECT_TRUE(run.notEmpty.isEmpty());
        if (row.maxPart == 0) {
            EXPECT_TRUE(run.inserts.isEmpty());
            EXPECT_EQ(filesIn(medium), QStringList{"set.zip"});
            EXPECT_EQ(QFileInfo(archive).size(), run.bytesOutput);
            const QString out = dir.filePath("out");
            QDir().mkpath(out);
            ASSERT_EQ(extractAll(archive, out), 0);
            EXPECT_EQ(compareTrees(dir.filePath("src"), out), QString());
            continue;
        }
        const QString joined = dir.filePath("joined");
        gather(dir.filePath("shelf"), medium, joined);
        const QString set = joined + QStringLiteral("/set.zip");
        const QStringList parts = partsOf(set);
        ASSERT_GE(parts.size(), 4); // about 860 KiB over parts of 200 KiB at most
        // Disks 2..n asked for in order, once each; each disk holds its one part.
        QList<int> expected;
        for (int d = 2; d <= parts.size(); ++d)
            expected << d;
        EXPECT_EQ(run.inserts, expected);
        for (int d = 0; d + 1 < parts.size(); ++d)
            EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("shelf/disk%1").arg(d + 1))),
                      QStringList{QFileInfo(parts[d]).fileName()});
        EXPECT_EQ(filesIn(medium), QStringList{"set.zip"});
        qint64 total = 0;
        for (const QString& p : parts)
            total += QFileInfo(p).size();
        EXPECT_EQ(run.bytesOutput, total);
        // Full parts: every part but the last comes near its medium's limit.
        for (int d = 0; d + 1 < parts.size(); ++d)
            EXPECT_GT(QFileInfo(parts[d]).size(), row.maxPart - 2048) << parts[d].toStdString();
        checkSet(set, row.maxPart);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        ASSERT_EQ(extractAll(set, out), 0);
        EXPECT_EQ(compareTrees(dir.filePath("src"), out), QString());
        checkWith7Zip(set, dir.filePath("src"), dir.path());
    }
}

TEST(SpanOntoMedia, ANonEmptyDiskIsAnsweredAsDocumented) {
    struct Row {
        const char* name;
        int answer; // to OnDiskNotEmpty the first time
        int16_t result;
        QList<int> firstInserts;
    } const rows[] = {
        {"1 writes beside the files", 1, 0, {2, 3}},
        {"3 as 1: nothing deleted", 3, 0, {2, 3}},
        {"2 asks for another disk", 2, 0, {2, 2, 3}},
        {"0 stops", 0, ZipResult::MissingDisk, {2}},
        {"another value stops", 7, ZipResult::MissingDisk, {2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeSource(dir);
        const QString medium = dir.filePath("medium");
        QDir().mkpath(medium);
        const QString archive = medium + QStringLiteral("/set.zip");
        PretendMedium pretend(medium, 200 * 1024);
        // The first disk offered as disk 2 holds a file of the user's and an older part of the
        // set's name; a disk offered again is another, empty one.
        bool answered = false;
        const MediaRun run = compressOnto(
            dir, archive, SpanPolicy::WhenRemovable, 0,
            [&](int disk, int before) {
                takeOut(medium, before == 0 ? dir.filePath(QStringLiteral("shelf/disk%1").arg(disk - 1))
                                            : dir.filePath("rejected"));
                if (disk == 2 && before == 0) {
                    dir.write("medium/notes.txt", "the user's");
                    dir.write("medium/set.z02", "an older part");
                }
                return true;
            },
            [&](int) {
                const int a = answered ? 1 : row.answer;
                answered = true;
                return a;
            });
        EXPECT_EQ(run.result, row.result);
        EXPECT_EQ(run.notEmpty, QList<int>{2});
        EXPECT_EQ(run.inserts.mid(0, row.firstInserts.size()), row.firstInserts);
        if (row.result != 0) {
            // Nothing was written on disk 2; disk 1, taken out, keeps its part.
            EXPECT_EQ(filesIn(medium), (QStringList{"notes.txt", "set.z02"}));
            EXPECT_EQ(readFile(medium + QStringLiteral("/set.z02")), "an older part");
            EXPECT_EQ(filesIn(dir.filePath("shelf/disk1")), QStringList{"set.z01"});
            continue;
        }
        ASSERT_EQ(run.result, 0);
        if (row.answer == 2) {
            EXPECT_EQ(filesIn(dir.filePath("rejected")), (QStringList{"notes.txt", "set.z02"}));
            EXPECT_EQ(readFile(dir.filePath("rejected/set.z02")), "an older part");
            EXPECT_EQ(filesIn(dir.filePath("shelf/disk2")), QStringList{"set.z02"});
        } else {
            EXPECT_EQ(filesIn(dir.filePath("shelf/disk2")), (QStringList{"notes.txt", "set.z02"}));
            EXPECT_EQ(readFile(dir.filePath("shelf/disk2/notes.txt")), "the user's");
        }
        const QString joined = dir.filePath("joined");
        gather(dir.filePath("shelf"), medium, joined);
        checkSet(joined + QStringLiteral("/set.zip"), 200 * 1024);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        ASSERT_EQ(extractAll(joined + QStringLiteral("/set.zip"), out), 0);
        EXPECT_EQ(compareTrees(dir.filePath("src"), out), QString());
    }
}

TEST(SpanOntoMedia, ACancelledDiskEndsWith205AndLeavesNothingHalfWritten) {
    struct Row {
        const char* name;
        int cancelAt;    // the disk whose request is cancelled
        bool swapped;    // the disk before it was taken out (true) or is still in the drive
        bool hadArchive; // a plain archive of the name was on the first medium before
    } const rows[] = {
        {"disk 2, disk 1 still in", 2, false, false},
        {"disk 2, disk 1 still in, an older archive there", 2, false, true},
        {"disk 3, disk 2 still in", 3, false, false},
        {"disk 3, disk 2 taken out", 3, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeSource(dir);
        const QString medium = dir.filePath("medium");
        QDir().mkpath(medium);
        const QString archive = medium + QStringLiteral("/set.zip");
        QByteArray before;
        if (row.hadArchive) {
            dir.write("old/old.txt", "an older archive");
            ASSERT_EQ(compress(archive, {dir.filePath("old/old.txt")}, dir.filePath("old")), 0);
            before = readFile(archive);
        }
        PretendMedium pretend(medium, 200 * 1024);
        const MediaRun run = compressOnto(dir, archive, SpanPolicy::WhenRemovable, 0, [&](int disk, int) {
            if (disk == row.cancelAt) {
                if (row.swapped)
                    takeOut(medium, dir.filePath(QStringLiteral("shelf/disk%1").arg(disk - 1)));
                return false;
            }
            takeOut(medium, dir.filePath(QStringLiteral("shelf/disk%1").arg(disk - 1)));
            return true;
        });
        EXPECT_EQ(run.result, ZipResult::MissingDisk);
        QList<int> asked;
        for (int d = 2; d <= row.cancelAt; ++d)
            asked << d;
        EXPECT_EQ(run.inserts, asked);
        // The part in the drive is removed; an archive there before stays as it was.
        EXPECT_EQ(filesIn(medium), row.hadArchive ? QStringList{"set.zip"} : QStringList{});
        if (row.hadArchive) {
            EXPECT_EQ(readFile(archive), before);
        }
        // Parts on disks taken out stay there.
        for (int d = 1; d + 1 < row.cancelAt || (row.swapped && d + 1 == row.cancelAt); ++d)
            EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("shelf/disk%1").arg(d))),
                      QStringList{engine::segmentPath("set.zip", d - 1, d + 1)});
    }
}
