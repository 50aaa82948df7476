// Split sets written by Compress (SpanMultipleDisks Always), checked part by part and by 7-Zip.

#include "enginetest.h"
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
