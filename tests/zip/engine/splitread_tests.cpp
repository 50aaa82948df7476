// Reading archives that lie in several files: split sets made by Info-ZIP `zip -s` (name.z01 ...
// name.zip, named by the last part) and 7-Zip volume sets (name.zip.001, ..., named by the first),
// listed, extracted and tested byte for byte, each entry's disk as zipinfo or the joined bytes tell;
// missing parts asked for through OnInsertDisk; hostile sets fail cleanly and fast.
//
// TARNWICK_SPLIT_CORPUS=folder adds that folder (e.g. a benchmark corpus) to the table.

#include "enginetest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// One listing event as the engine reports it. The tests look `name` up in MadeSet::disks, so both
// sides must spell entry names alike, with forward slashes and the root folder in front.
struct Listed {
    QString name;
    // Counted from 1, like MadeSet::disks; 0 therefore means that no disk was recorded.
    int disk = 0;
};

// What one operation returned and raised. `result` starts at -1 so that an operation that was
// never run does not pass for success, which is 0. `disksAsked` keeps every request in order,
// repeats included, so a test can tell asking once from asking again.
struct SetRun {
    int16_t result = -1;
    std::vector<Listed> listed;
    std::vector<int> disksAsked;
};

// An engine whose OnInsertDisk records the disk and answers with `answer` (called with the count of
// requests so far, the disk).
std::unique_ptr<ZipEngine> engineFor(const QString& archive, SetRun& run,
                                     std::function<bool(int, int)> answer = {}) {
    // Both handlers keep a reference to `run`, so it must outlive the engine. The callers see to
    // this by declaring `run` before the engine, which is then destroyed first.
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->OnInsertDisk = [&run, answer](int32_t disk, bool& inserted) {
        // Recorded before `answer` is called, so the count passed to it is 1 on the first request.
        run.disksAsked.push_back(disk);
        // Without an `answer` every request is refused. Tests that expect no request at all still
        // see one in `disksAsked`.
        inserted = answer ? answer(int(run.disksAsked.size()), disk) : false;
    };
    zip->OnListingFile = [&run](const QString& name, int64_t, int64_t, int16_t, int32_t, uint32_t, int32_t,
                                bool, const QDateTime&, const QDateTime&, const QDateTime&, int32_t disk,
                                const QString&) {
        run.listed.push_back({name, disk});
    };
    return zip;
}

// Lists the set in the foreground, so `run` is complete when ListArchive returns.
SetRun listSet(const QString& archive, std::function<bool(int, int)> answer = {}) {
    SetRun run;
    auto zip = engineFor(archive, run, std::move(answer));
    run.result = zip->ListArchive();
    return run;
}

// Extracts every entry into `folder`. The result and the requested disks come back in the SetRun;
// the extracted files are compared by the caller.
SetRun extractSet(const QString& archive, const QString& folder, std::function<bool(int, int)> answer = {}) {
    SetRun run;
    auto zip = engineFor(archive, run, std::move(answer));
    zip->FilesToProcess = QStringLiteral("*");
    zip->UnzipToFolder = folder;
    run.result = zip->Extract();
    return run;
}

// With `readData` false the entries' data is not read and only the structure is checked. Disk
// requests are always refused here, since there is no `answer` to pass on.
SetRun testSet(const QString& archive, bool readData = true) {
    SetRun run;
    auto zip = engineFor(archive, run);
    zip->FilesToProcess = QStringLiteral("*");
    run.result = zip->TestArchive(readData);
    return run;
}

// A tree that crosses many 64 KiB parts: noise, text, zero runs, an empty file and folder, names
// with spaces and beyond ASCII.
void makeTree(const TempDir& dir, const QString& root) {
    // Noise hardly compresses, so this file alone needs more than four parts: 300000 / 65536 is
    // about 4.6. Its data has to be read across part boundaries.
    dir.write(root + QStringLiteral("/noise.bin"), noiseBytes(300000, 3));
    dir.write(root + QStringLiteral("/text/prose one.txt"), sampleBytes(400000, 5));
    dir.write(root + QStringLiteral("/text/sm\u00f6rg\u00e5s.txt"), sampleBytes(1000, 6));
    dir.write(root + QStringLiteral("/zeros.dat"), QByteArray(200000, '\0') + noiseBytes(70000, 8));
    dir.write(root + QStringLiteral("/empty.txt"), QByteArray());
    dir.mkdir(root + QStringLiteral("/nothing here"));
    // Sizes run from 1500 bytes (i = 0) to 39603 (i = 39), each with its own seed. Many small
    // entries put local headers on many different parts, which the disk numbers are checked
    // against.
    for (int i = 0; i < 40; ++i)
        dir.write(root + QStringLiteral("/many/f%1.txt").arg(i), sampleBytes(1500 + 977 * i, 100 + i));
}

// A copy of the first `limit` files of `corpus` (by name order) under `target`.
bool copySlice(const QString& corpus, const QString& target, int limit) {
    // The iterator gives no fixed order, so all paths are gathered and sorted first; only then
    // does the cut at `limit` pick the same files on each run.
    QStringList files;
    QDirIterator it(corpus, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString& f : files.mid(0, limit)) {
        // The path relative to the corpus is kept, so files of the same name in different folders
        // do not collide. QFile::copy does not create folders, hence the mkpath before it.
        const QString to = target + u'/' + QDir(corpus).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(f, to))
            return false;
    }
    // An empty or absent corpus counts as a failure, so a mistyped folder name fails the test
    // instead of testing nothing.
    return !files.isEmpty();
}

// Each entry's disk as `zipinfo -v` reports it for a split set (empty when zipinfo does not read the
// set: it refuses a directory that starts on an earlier part than the last).
std::map<QString, int> zipinfoDisks(const QString& archive) {
    // Walks the verbose report line by line and carries the entry's name from the offset line down
    // to the disk line that follows it. The numbers are taken as printed, counted from 1.
    QString out;
    std::map<QString, int> disks;
    if (runProgram(QStringLiteral("zipinfo"), {QStringLiteral("-v"), archive}, &out) != 0)
        return disks;
    const QStringList lines = out.split(u'\n');
    static const QRegularExpression diskLine(
        QStringLiteral("disk number on which file begins:\\s+disk (\\d+)"));
    QString name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The name stands on the last line with text before the local header's offset.
        if (lines[i].contains(QStringLiteral("offset of local header from start of archive:")))
            for (qsizetype j = i - 1; j >= 0; --j)
                if (!lines[j].trimmed().isEmpty()) {
                    // Drops the two characters of indent in front of the name. Trimming instead
                    // would also eat spaces that belong to the name.
                    name = lines[j].mid(2);
                    break;
                }
        // `name` is still the one set by the latest offset line. A disk line before any name is
        // passed over.
        const QRegularExpressionMatch m = diskLine.match(lines[i]);
        if (m.hasMatch() && !name.isEmpty())
            disks[name] = m.captured(1).toInt();
    }
    return disks;
}

// Each entry's disk as Python reads the split set's central directory (wherever it starts).
std::map<QString, int> pythonDisks(const QString& archive) {
    // Finds the end record by its last signature, then joins the parts from the directory's disk
    // onward, because the directory offset counts from the start of that part and the directory
    // may run over into later ones. With this = 3 and cddisk = 2 the parts are set.z01, set.z02,
    // set.z03 and set.zip, and the last two are joined. Disk numbers are stored from 0, hence the
    // + 1. Output goes through the byte buffer so that names beyond ASCII do not depend on the
    // locale.
    const QString script = QStringLiteral(R"(
import struct, sys
last = sys.argv[1]
tail = open(last, 'rb').read()
end = tail.rindex(b'PK\x05\x06')
this, cddisk, _, total, cdsize, cdoff = struct.unpack('<HHHHII', tail[end + 4:end + 20])
parts = ['%s.z%02d' % (last[:-4], d + 1) for d in range(this)] + [last]
data = b''.join(open(p, 'rb').read() for p in parts[cddisk:])
cd = data[cdoff:cdoff + cdsize]
at = 0
while at < len(cd):
    n, e, c = struct.unpack('<HHH', cd[at + 28:at + 34])
    disk = struct.unpack('<H', cd[at + 34:at + 36])[0]
    name = cd[at + 46:at + 46 + n].decode('utf-8')
    sys.stdout.buffer.write(('%d %s\n' % (disk + 1, name)).encode())
    at += 46 + n + e + c
)");
    QString out;
    std::map<QString, int> disks;
    if (runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}, &out) != 0)
        return disks;
    // Each line is "disk name", cut at the first space only, because names may hold spaces: "3
    // tree/text/prose one.txt" gives disk 3 and the whole rest as the name.
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        disks[line.mid(space + 1)] = line.left(space).toInt();
    }
    return disks;
}

// Each entry's volume for a volume set: Python's zipfile reads the joined bytes, and the volume is
// where the local header starts.
std::map<QString, int> volumeDisks(const QString& first, qint64 volumeSize) {
    QString out;
    std::map<QString, int> disks;
    // Volumes are plain cuts of one archive, so the joined bytes open as a normal ZIP and the
    // volume follows from the header's offset: with 65536 bytes a volume, offset 65535 is on
    // volume 1, 65536 on volume 2 and 140000 on volume 3. The folder and base name are escaped so
    // that brackets in a path are not taken as a pattern. A bad checksum trips the assert, and the
    // caller then gets an empty map.
    const QString script = QStringLiteral(R"(
import glob, io, sys, zipfile
first = sys.argv[1]
parts = sorted(glob.glob(glob.escape(first[:-3]) + '[0-9][0-9][0-9]'))
data = b''.join(open(p, 'rb').read() for p in parts)
z = zipfile.ZipFile(io.BytesIO(data))
assert z.testzip() is None
for i in z.infolist():
    sys.stdout.buffer.write(('%d %s\n' % (i.header_offset // int(sys.argv[2]) + 1, i.filename)).encode())
)");
    // `volumeSize` must be the size the set was really cut at, or every number after the first
    // volume is off.
    if (runProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"), script, first, QString::number(volumeSize)}, &out) != 0)
        return disks;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        disks[line.mid(space + 1)] = line.left(space).toInt();
    }
    return disks;
}

// The bytes of every file of a folder, by name: the set is never written to.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by name with the full contents, so comparing two snapshots shows a part that was
    // added, removed or renamed as well as one that was changed. Subfolders are not entered.
    std::map<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        files[f.fileName()] = readFile(f.filePath());
    return files;
}

// The maker decides the naming and thereby which part opens the set: Info-ZIP sets are opened by
// their last part, 7-Zip volumes by their first.
enum class Maker { InfoZip, SevenZip };

struct MadeSet {
    QString named; // the file the set is opened by
    // The reference for the engine's listing: every directory entry by name, folder entries
    // included, with its disk counted from 1.
    std::map<QString, int> disks;
    // The number of files the set consists of, the one it is opened by included.
    int parts = 0;
};

// Makes a set of `root` (relative to `dir`) in `dir`/sets; false when the maker is not installed.
bool makeSet(Maker maker, const TempDir& dir, const QString& root, MadeSet& set) {
    // Each set needs a TempDir of its own: the parts are counted as all files in this folder, so a
    // second set beside the first would be counted too.
    const QString sets = dir.mkdir(QStringLiteral("sets"));
    if (maker == Maker::InfoZip) {
        if (!haveProgram(QStringLiteral("zip")) || !haveProgram(QStringLiteral("zipinfo")))
            return false;
        set.named = sets + QStringLiteral("/set.zip");
        // Run from the folder above `root`, so entries are stored as "tree/..." and extraction
        // recreates the tree below the output folder.
        EXPECT_EQ(
            runProgram(QStringLiteral("zip"),
                       {QStringLiteral("-qr"), QStringLiteral("-s"), QStringLiteral("64k"), set.named, root},
                       nullptr, dir.path()),
            0);
        // Python's reading is the reference because it also copes with a directory that starts
        // before the last part. zipinfo only confirms it, where it reads the set at all.
        set.disks = pythonDisks(set.named);
        const std::map<QString, int> zipinfo = zipinfoDisks(set.named);
        if (!zipinfo.empty()) {
            EXPECT_EQ(zipinfo, set.disks);
        }
    } else {
        if (!haveProgram(QStringLiteral("7z")))
            return false;
        EXPECT_EQ(runProgram(QStringLiteral("7z"),
                             {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-v64k"),
                              sets + QStringLiteral("/vol.zip"), root},
                             nullptr, dir.path()),
                  0);
        // 7z adds the volume number to the name it is given, so vol.zip becomes vol.zip.001,
        // vol.zip.002 and so on.
        set.named = sets + QStringLiteral("/vol.zip.001");
        // 65536 is the 64k of the -v switch above; the two have to change together.
        set.disks = volumeDisks(set.named, 65536);
    }
    // Reached even when the maker failed: the EXPECT above marks the test as failed but does not
    // stop it.
    set.parts = int(QDir(sets).entryList(QDir::Files).size());
    return true;
}

// Where the tree to pack comes from: with `corpus` set it is copied from the folder in the
// environment variable, otherwise makeTree generates it.
struct Source {
    const char* label;
    bool corpus;
};

} // namespace

TEST(SplitRead, SetsOfInfoZipAnd7ZipListExtractAndTestByteForByte) {
    const QString corpus = qEnvironmentVariable("TARNWICK_SPLIT_CORPUS");
    std::vector<Source> sources = {{"generated tree", false}};
    if (!corpus.isEmpty())
        sources.push_back({"corpus", true});
    // Counts the sets really made. One absent maker only leaves out its own combinations; the test
    // is skipped as a whole when none could be made.
    int made = 0;
    for (const Source& source : sources) {
        for (Maker maker : {Maker::InfoZip, Maker::SevenZip}) {
            const std::string label =
                std::string(source.label) + (maker == Maker::InfoZip ? " / zip -s 64k" : " / 7z a -v64k");
            SCOPED_TRACE(label);
            TempDir dir;
            if (source.corpus)
                ASSERT_TRUE(copySlice(corpus, dir.filePath(QStringLiteral("tree")), 400));
            else
                makeTree(dir, QStringLiteral("tree"));
            MadeSet set;
            if (!makeSet(maker, dir, QStringLiteral("tree"), set))
                continue;
            ++made;
            // Guards the test itself: a set of few parts, or an empty reference map after a failed
            // script, would let the checks below pass without proving much.
            ASSERT_GT(set.parts, 3);
            ASSERT_FALSE(set.disks.empty());
            // Taken before the first operation and compared after the last one, so it covers
            // listing, extracting, testing and querying together.
            const auto before = snapshot(dir.filePath(QStringLiteral("sets")));

            const SetRun listed = listSet(set.named);
            EXPECT_EQ(listed.result, 0);
            // All parts are in place, so asking for a disk would mean that a part was looked up
            // under a wrong name or number.
            EXPECT_TRUE(listed.disksAsked.empty());
            ASSERT_EQ(listed.listed.size(), set.disks.size());
            std::set<int> disksSeen;
            for (const Listed& l : listed.listed) {
                // ASSERT, because at() on the next line throws for a name that is not in the map.
                ASSERT_TRUE(set.disks.count(l.name)) << l.name.toStdString();
                EXPECT_EQ(l.disk, set.disks.at(l.name)) << l.name.toStdString();
                disksSeen.insert(l.disk);
            }
            EXPECT_GT(disksSeen.size(), 2u); // the entries really lie on several parts

            const QString out = dir.mkdir(QStringLiteral("out"));
            const SetRun extracted = extractSet(set.named, out);
            EXPECT_EQ(extracted.result, 0);
            // compareTrees gives an empty string when the trees match; otherwise its text shows up
            // in the failure message.
            EXPECT_EQ(compareTrees(dir.filePath(QStringLiteral("tree")), out + QStringLiteral("/tree")),
                      QString());

            EXPECT_EQ(testSet(set.named).result, 0);
            EXPECT_EQ(testSet(set.named, false).result, 0); // libzip's consistency check of the view

            auto zip = foregroundEngine();
            zip->ZipFilename = set.named;
            int64_t files = 0, packed = 0, unpacked = 0;
            int16_t ratio = 0;
            bool spanned = false;
            EXPECT_EQ(zip->QueryArchiveInfo(files, packed, unpacked, ratio, spanned), 0);
            EXPECT_TRUE(spanned);
            // Folder entries count as files here, since the map holds every entry of the
            // directory.
            EXPECT_EQ(files, qint64(set.disks.size()));
            // The generated tree comes to 1793060 bytes: 300000 + 400000 + 1000 + 270000 for the
            // single files and 822060 for the forty small ones. A corpus slice has to exceed the
            // limit too.
            EXPECT_GT(unpacked, 1000000);
            EXPECT_GT(packed, 0);

            EXPECT_EQ(snapshot(dir.filePath(QStringLiteral("sets"))), before);
        }
    }
    if (made == 0)
        GTEST_SKIP() << "neither Info-ZIP zip nor 7z is installed";
}

TEST(SplitRead, AMissingPartIsAskedForByItsNumberAndNoStopsCleanly) {
    for (Maker maker : {Maker::InfoZip, Maker::SevenZip}) {
        SCOPED_TRACE(maker == Maker::InfoZip ? "zip -s" : "7z -v");
        TempDir dir;
        makeTree(dir, QStringLiteral("tree"));
        MadeSet set;
        if (!makeSet(maker, dir, QStringLiteral("tree"), set))
            continue;
        // A middle part is taken away, so the file that opens the set is still there and the gap
        // only shows while the set is being put together.
        const QString missing = maker == Maker::InfoZip ? dir.filePath(QStringLiteral("sets/set.z02"))
                                                        : dir.filePath(QStringLiteral("sets/vol.zip.003"));
        const QString aside = dir.filePath(QStringLiteral("aside"));
        ASSERT_TRUE(QFile::rename(missing, aside));
        // The disk number expected in the request: z02 is disk 2 and volume 003 is disk 3, both
        // counted from 1.
        const int wanted = maker == Maker::InfoZip ? 2 : 3;

        // No: the operation stops with the missing-disk code and writes nothing.
        const QString out = dir.mkdir(QStringLiteral("out"));
        const SetRun refused = extractSet(set.named, out);
        EXPECT_EQ(refused.result, ZipResult::MissingDisk);
        // Exactly one request: after a no the engine must not ask again.
        EXPECT_EQ(refused.disksAsked, std::vector<int>{wanted});
        EXPECT_TRUE(QDir(out).isEmpty());
        const SetRun listRefused = listSet(set.named);
        EXPECT_EQ(listRefused.result, ZipResult::MissingDisk);
        EXPECT_EQ(listRefused.disksAsked, std::vector<int>{wanted});
        EXPECT_TRUE(listRefused.listed.empty());
        SetRun tested = testSet(set.named);
        EXPECT_EQ(tested.result, ZipResult::MissingDisk);

        // Yes without the disk: asked again; then the part is put back and the answer is yes.
        const SetRun supplied = extractSet(set.named, out, [&](int count, int) {
            // The first two answers are yes while the part is still away, and each must lead to a
            // new request. It is moved back just before the third yes, so that one succeeds and no
            // fourth request follows.
            if (count == 3)
                QFile::rename(aside, missing);
            return true;
        });
        EXPECT_EQ(supplied.result, 0);
        EXPECT_EQ(supplied.disksAsked, (std::vector<int>{wanted, wanted, wanted}));
        // The refused run left `out` empty, so everything compared here comes from the run that
        // was supplied with the part.
        EXPECT_EQ(compareTrees(dir.filePath(QStringLiteral("tree")), out + QStringLiteral("/tree")),
                  QString());
    }
}

TEST(SplitRead, AnInfoZipSetNamedByItsFirstPartKeepsTodaysResult) {
    if (!haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    TempDir dir;
    makeTree(dir, QStringLiteral("tree"));
    MadeSet set;
    ASSERT_TRUE(makeSet(Maker::InfoZip, dir, QStringLiteral("tree"), set));
    const QString first = dir.filePath(QStringLiteral("sets/set.z01"));
    // The order matters: the last part is removed in the second round and not put back. The result
    // has to be the same whether or not the last part lies beside the first.
    for (bool lastThere : {true, false}) {
        if (!lastThere) {
            ASSERT_TRUE(QFile::remove(set.named));
        }
        const SetRun run = listSet(first);
        EXPECT_EQ(run.result, ZipResult::ArchiveDamaged) << lastThere;
        EXPECT_TRUE(run.disksAsked.empty());
    }
}

namespace {
// A set of Info-ZIP whose directory lies whole in the last part, for changing by hand.
struct HostileSet {
    TempDir dir;
    MadeSet set;
    // A copy in memory of the last part. put16 and put32 change only this copy; the set on disk
    // changes with save().
    QByteArray last;
    qsizetype end = 0;       // the end record in `last`
    qsizetype directory = 0; // the first central record in `last`

    // Must succeed before anything else is used, as it fills `last`, `end` and `directory`. The
    // two noise files make 250000 bytes, more than three parts of 65536, so set.z01 and set.z02
    // exist for the cases that replace them.
    bool make() {
        dir.write(QStringLiteral("tree/a.bin"), noiseBytes(150000, 1));
        dir.write(QStringLiteral("tree/b.txt"), sampleBytes(90000, 2));
        dir.write(QStringLiteral("tree/c.bin"), noiseBytes(100000, 4));
        if (!makeSet(Maker::InfoZip, dir, QStringLiteral("tree"), set))
            return false;
        last = readFile(set.named);
        end = last.lastIndexOf(QByteArray("PK\x05\x06", 4));
        // Little-endian, put together byte by byte. The uchar casts matter: a plain char of 0x80
        // or more may be negative and would set the upper bits as well.
        const quint16 cdDisk = quint16(uchar(last[end + 6]) | (uchar(last[end + 7]) << 8));
        const quint16 thisDisk = quint16(uchar(last[end + 4]) | (uchar(last[end + 5]) << 8));
        const quint32 cdOffset = quint32(uchar(last[end + 16])) | (quint32(uchar(last[end + 17])) << 8) |
                                 (quint32(uchar(last[end + 18])) << 16) |
                                 (quint32(uchar(last[end + 19])) << 24);
        EXPECT_EQ(cdDisk, thisDisk);
        // The offset counts from the start of the part the directory begins on. It can serve as an
        // index into `last` only because that part is the last one, which the return value
        // confirms.
        directory = qsizetype(cdOffset);
        return end > 0 && cdDisk == thisDisk;
    }
    // Stores the low byte first: 4999 is 0x1387 and becomes 87 13.
    void put16(qsizetype at, quint16 v) {
        last[at] = char(v & 0xff);
        last[at + 1] = char(v >> 8);
    }
    // Low half first: 70000 is 0x00011170 and becomes 70 11 01 00.
    void put32(qsizetype at, quint32 v) {
        put16(at, quint16(v & 0xffff));
        put16(at + 2, quint16(v >> 16));
    }
    // The central record `n` (0-based).
    qsizetype record(int n) const {
        // A record is 46 fixed bytes plus name, extra field and comment, whose lengths stand at
        // 28, 30 and 32. The walk reads them from `last`, so a change to one of these lengths
        // would misplace every later record; the cases below change only the disk at 34 and the
        // offset at 42. `n` must be less than the number of entries.
        qsizetype at = directory;
        for (int i = 0; i < n; ++i)
            at += 46 + (uchar(last[at + 28]) | (uchar(last[at + 29]) << 8)) +
                  (uchar(last[at + 30]) | (uchar(last[at + 31]) << 8)) +
                  (uchar(last[at + 32]) | (uchar(last[at + 33]) << 8));
        return at;
    }
    // Overwrites the file that set.named points to; the other parts stay as they are on disk.
    void save() { dir.write(QStringLiteral("sets/set.zip"), last); }
};
} // namespace

TEST(SplitRead, HostileSetsFailCleanlyWithoutHanging) {
    if (!haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    struct Case {
        const char* label;
        std::function<void(HostileSet&)> change;
        int16_t result;
        // The disks expected to be asked for. {-1} stands for a number known only once the set is
        // made; the loop below replaces it.
        std::vector<int> asked;
    };
    const std::vector<Case> cases = {
        {"an entry on a disk beyond the parts",
         [](HostileSet& h) { h.put16(h.record(1) + 34, 40); },
         ZipResult::ArchiveDamaged,
         {}},
        {"an entry on disk 0xffff without ZIP64 field",
         [](HostileSet& h) { h.put16(h.record(2) + 34, 0xffff); },
         ZipResult::ArchiveDamaged,
         {}},
        {"an offset beyond its part",
         [](HostileSet& h) { h.put32(h.record(1) + 42, 70000); },
         ZipResult::ArchiveDamaged,
         {}},
        {"an offset far beyond",
         [](HostileSet& h) { h.put32(h.record(2) + 42, 0xfffffff0u); },
         ZipResult::ArchiveDamaged,
         {}},
        {"the directory on a disk beyond the parts",
         [](HostileSet& h) { h.put16(h.end + 6, 60); },
         ZipResult::ArchiveDamaged,
         {}},
        {"the directory past the end",
         [](HostileSet& h) { h.put32(h.end + 16, 0x7ffffff0u); },
         ZipResult::ArchiveDamaged,
         {}},
        {"the directory longer than the set",
         [](HostileSet& h) { h.put32(h.end + 12, 0xfffffff0u); },
         ZipResult::ArchiveDamaged,
         {}},
        {"thousands of declared disks",
         [](HostileSet& h) {
             const int parts = h.set.parts;
             // Both disk fields get the same value, so the directory still claims to lie on the
             // last disk and only the number of parts is wrong. The first gap must end the search,
             // not thousands of requests.
             h.put16(h.end + 4, 4999);
             h.put16(h.end + 6, 4999);
             (void)parts;
         },
         ZipResult::MissingDisk,
         {-1}},
        {"a part that is a symlink to /dev/zero",
         [](HostileSet& h) {
             const QString part = h.dir.filePath(QStringLiteral("sets/set.z02"));
             // The real part has to go first, since symlink() does not replace an existing name.
             // The link's target never ends, so reading it to its end would never finish.
             QFile::remove(part);
             ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(part).constData()), 0);
         },
         ZipResult::MissingDisk,
         {2}},
        {"a part that is a FIFO",
         [](HostileSet& h) {
             const QString part = h.dir.filePath(QStringLiteral("sets/set.z01"));
             QFile::remove(part);
             // Opening a FIFO for reading normally blocks until a writer appears, and none does
             // here. The ASSERT leaves only this lambda, not the test.
             ASSERT_EQ(::mkfifo(QFile::encodeName(part).constData(), 0600), 0);
         },
         ZipResult::MissingDisk,
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh set for each case, so that no change carries over to the next.
        HostileSet h;
        ASSERT_TRUE(h.make());
        c.change(h);
        h.save();
        std::vector<int> asked = c.asked;
        // With four files the set is set.z01 to set.z03 and set.zip. Once more disks are declared,
        // the part after set.z03 is looked for as set.z04, which is disk 4, the number of files.
        if (asked == std::vector<int>{-1})
            asked = {h.set.parts}; // the first part that is not there
        const SetRun listed = listSet(h.set.named);
        EXPECT_EQ(listed.result, c.result);
        EXPECT_EQ(listed.disksAsked, asked);
        const QString out = h.dir.mkdir(QStringLiteral("out"));
        const SetRun extracted = extractSet(h.set.named, out);
        EXPECT_EQ(extracted.result, c.result);
        EXPECT_TRUE(QDir(out).isEmpty());
        EXPECT_EQ(testSet(h.set.named).result, c.result);
        auto zip = foregroundEngine();
        zip->ZipFilename = h.set.named;
        int64_t files = 0, packed = 0, unpacked = 0;
        int16_t ratio = 0;
        bool spanned = false;
        const int16_t info = zip->QueryArchiveInfo(files, packed, unpacked, ratio, spanned);
        // The summary may succeed or report damage, depending on the case, but it must return, and
        // with no other code.
        EXPECT_TRUE(info == 0 || info == ZipResult::ArchiveDamaged) << info;
    }
}

TEST(SplitRead, ChangingAVolumeOrSplitSetLeavesItsPartsAsTheyWere) {
    int made = 0;
    for (Maker maker : {Maker::InfoZip, Maker::SevenZip}) {
        SCOPED_TRACE(maker == Maker::InfoZip ? "zip -s" : "7z -v");
        TempDir dir;
        makeTree(dir, QStringLiteral("tree"));
        MadeSet set;
        if (!makeSet(maker, dir, QStringLiteral("tree"), set))
            continue;
        ++made;
        const auto before = snapshot(dir.filePath(QStringLiteral("sets")));
        // Lies outside the sets folder, so it does not show up in the snapshot.
        dir.write(QStringLiteral("later.txt"), "x");
        auto zip = foregroundEngine();
        zip->ZipFilename = set.named;
        zip->FilesToProcess = dir.filePath(QStringLiteral("later.txt"));
        EXPECT_EQ(zip->Compress(), ZipResult::SplitArchive);
        zip->FilesToProcess = QStringLiteral("*");
        EXPECT_EQ(zip->RemoveQueued(), ZipResult::SplitArchive);
        // The entry exists in the set, so the refusal is about the split archive and not about a
        // name that was not found.
        EXPECT_EQ(zip->RenameEntry(QStringLiteral("tree/noise.bin"), QStringLiteral("tree/x.bin")),
                  ZipResult::SplitArchive);
        EXPECT_EQ(snapshot(dir.filePath(QStringLiteral("sets"))), before);
    }
    if (made == 0)
        GTEST_SKIP() << "neither Info-ZIP zip nor 7z is installed";
}
