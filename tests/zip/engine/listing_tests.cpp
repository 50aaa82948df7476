// Listing straight from the central directory: every entry must read exactly as libzip reads it
// (the path every other operation takes), on archives of every maker we meet, and DOS times must
// convert exactly as mktime converts them, across changes of the clock and at the ends of the range.

#include "enginetest.h"
#include "zip/engine/archive.h"
#include "zip/engine/centraldirectory.h"
#include "zip/engine/entryfilter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tarnwick;
using namespace tarnwick::engine;
using tarnwick::test::python;

namespace {

// Runs the test body in the time zone `zone` (a zone file name), then restores the caller's.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

bool zoneInstalled(const char* zone) {
    return QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zone));
}

quint16 dosDate(int year, int month, int day) {
    return quint16(((year - 1980) << 9) | (month << 5) | day);
}
quint16 dosTime(int hour, int minute, int second) {
    return quint16((hour << 11) | (minute << 5) | (second / 2));
}

// Zones with a change of the clock at night, at midnight (no midnight that day), by half an hour,
// and one that skipped a whole day.
const char* const kZones[] = {"UTC",          "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe",
                              "Pacific/Apia", "America/Havana"};

// The same instant, and the same date, time of day and offset as the local time Qt makes.
void expectSameLocalTime(const QDateTime& got, const QDateTime& local) {
    EXPECT_EQ(got.isValid(), local.isValid());
    EXPECT_EQ(got, local);
    EXPECT_EQ(got.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_EQ(got.date(), local.date());
    EXPECT_EQ(got.time(), local.time());
    EXPECT_EQ(got.offsetFromUtc(), local.offsetFromUtc());
}

TEST(LocalTimes, EveryInstantReadsAsQtsLocalTime) {
    // A second's stride over 1901-2107 meets every hour of the day and, with the seconds around each
    // of the zone's changes, every kind of day: before 1970, at and around each change, leap days.
    std::vector<const char*> zones(std::begin(kZones), std::end(kZones));
    zones.push_back("right/Europe/Berlin"); // leap seconds in the zone
    for (const char* zone : zones) {
        if (!zoneInstalled(zone))
            continue;
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        std::vector<qint64> instants;
        const qint64 first = -2177452800LL; // 1901-01-01
        const qint64 last = 4354819200LL;   // 2108-01-01
        for (qint64 t = first; t < last; t += 7 * 3600 + 13 * 60 + 1)
            instants.push_back(t);
        const QTimeZone tz(zone);
        if (tz.isValid()) {
            const auto changes = tz.transitions(QDateTime::fromSecsSinceEpoch(first, Qt::UTC),
                                                QDateTime::fromSecsSinceEpoch(last, Qt::UTC));
            for (const QTimeZone::OffsetData& change : changes) {
                const qint64 at = change.atUtc.toSecsSinceEpoch();
                for (qint64 d : {-86400LL, -3601LL, -1LL, 0LL, 1LL, 1799LL, 3600LL, 86399LL})
                    instants.push_back(at + d);
            }
        }
        instants.push_back(0);
        instants.push_back(-1);
        LocalTimes times;
        int mismatches = 0;
        for (qint64 t : instants) {
            const QDateTime got = times.at(t);
            const QDateTime local = QDateTime::fromSecsSinceEpoch(t);
            // In a repeated hour that the C library's daylight-saving flag does not tell apart (two
            // kinds of summer time, a change of standard time), Qt's local time holds the other
            // instant of the same wall-clock time: there only the wall clock is Qt's.
            const bool qtHoldsTheInstant = local.toSecsSinceEpoch() == t;
            if ((got.date() != local.date() || got.time() != local.time() || got.toSecsSinceEpoch() != t ||
                 (qtHoldsTheInstant && (got.offsetFromUtc() != local.offsetFromUtc() || got != local))) &&
                ++mismatches <= 5)
                ADD_FAILURE() << t << ": " << got.toString(Qt::ISODate).toStdString() << " instead of "
                              << local.toString(Qt::ISODate).toStdString() << " (offsets "
                              << got.offsetFromUtc() << ", " << local.offsetFromUtc() << ")";
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_FALSE(times.at(kNoTime).isValid());
    }
}

TEST(DosTimes, EveryDayOfTheRangeConvertsAsMktimeDoes) {
    // Times around the hours where clocks change, the day's ends, and fields mktime normalises.
    const int times[][3] = {{0, 0, 0},    {0, 30, 0}, {1, 0, 0},    {1, 59, 58}, {2, 0, 0},
                            {2, 30, 0},   {3, 0, 0},  {3, 59, 58},  {12, 0, 0},  {23, 0, 0},
                            {23, 59, 58}, {24, 0, 0}, {31, 63, 62}, {23, 60, 0}};
    for (const char* zone : kZones) {
        if (!zoneInstalled(zone))
            continue;
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        DosTimeConverter converter;
        int mismatches = 0;
        for (int year = 1980; year <= 2107; ++year) {
            for (int month = 0; month <= 15; ++month) {
                for (int day = 0; day <= 31; ++day) {
                    // Every real day, and a sample of the impossible ones (month 0, 13; day 0, 31 April).
                    if ((month == 0 || month > 12 || day == 0) && year % 17 != 0)
                        continue;
                    for (const auto& t : times) {
                        const quint16 d = dosDate(year, month, day);
                        const quint16 tm = quint16((t[0] << 11) | (t[1] << 5) | (t[2] / 2));
                        const qint64 expected = dosTimeByMktime(tm, d);
                        const qint64 got = converter.toSecs(tm, d);
                        if (got != expected && ++mismatches <= 5)
                            ADD_FAILURE() << year << "-" << month << "-" << day << " " << t[0] << ":" << t[1]
                                          << ":" << t[2] << ": " << got << " instead of " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(DosTimes, MatchesTheCalendarOfTheZone) {
    if (!zoneInstalled("Europe/Berlin"))
        GTEST_SKIP() << "no zone file for Europe/Berlin";
    ZoneScope scope("Europe/Berlin");
    DosTimeConverter converter;
    // 1980-01-01 00:00 CET, the last DOS second, and an ordinary summer afternoon (CEST).
    EXPECT_EQ(converter.toSecs(dosTime(0, 0, 0), dosDate(1980, 1, 1)), 315529200);
    EXPECT_EQ(converter.toSecs(dosTime(23, 59, 58), dosDate(2107, 12, 31)), 4354815598LL);
    EXPECT_EQ(converter.toSecs(dosTime(15, 4, 6), dosDate(2021, 7, 1)), 1625144646);
}

// ---- Archives of many makers --------------------------------------------------------------------

bool sameEntry(const EntryInfo& a, const EntryInfo& b, std::string& why) {
    auto differs = [&](const char* what) {
        why = std::string(what) + " differs for " + a.name.toStdString() + " / " + b.name.toStdString();
        return false;
    };
    if (a.index != b.index)
        return differs("index");
    if (a.name != b.name || a.name.isNull() != b.name.isNull())
        return differs("name");
    if (a.size != b.size || a.compressedSize != b.compressedSize)
        return differs("size");
    if (a.crc != b.crc || a.method != b.method || a.encryption != b.encryption)
        return differs("crc, method or encryption");
    if (a.isFolder != b.isFolder || a.isSymlink != b.isSymlink || a.hasUnixMode != b.hasUnixMode ||
        a.unixMode != b.unixMode || a.attributes != b.attributes)
        return differs("attributes");
    if (a.modified != b.modified || a.accessed != b.accessed || a.created != b.created)
        return differs("time");
    if (a.comment != b.comment)
        return differs("comment");
    return true;
}

// The entries as libzip reads them, and as the listing reads them; `direct` tells whether the
// listing read them itself.
struct BothReadings {
    std::vector<EntryInfo> libzip;
    std::vector<EntryInfo> direct;
    bool readDirectly = false;
    bool libzipOpened = false;
};

BothReadings readBoth(const QString& path) {
    BothReadings out;
    ZipHandle za;
    out.libzipOpened =
        openArchive(path, ZIP_RDONLY, za) == ZipResult::Success && readAllEntries(za.get(), out.libzip);
    out.readDirectly = readEntriesDirectly(RawFile(path), out.direct);
    return out;
}

void expectSameAsLibzip(const QString& path, bool directExpected) {
    SCOPED_TRACE(path.toStdString());
    const BothReadings r = readBoth(path);
    ASSERT_TRUE(r.libzipOpened);
    EXPECT_EQ(r.readDirectly, directExpected);
    if (!r.readDirectly) {
        EXPECT_TRUE(r.direct.empty());
        return;
    }
    ASSERT_EQ(r.direct.size(), r.libzip.size());
    for (size_t i = 0; i < r.direct.size(); ++i) {
        std::string why;
        EXPECT_TRUE(sameEntry(r.direct[i], r.libzip[i], why)) << why;
    }
}

class ListingArchives : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zoneInstalled("Europe/Berlin"))
            GTEST_SKIP() << "no zone file for Europe/Berlin";
        m_zone = std::make_unique<ZoneScope>("Europe/Berlin");
    }
    void TearDown() override { m_zone.reset(); }

    // A small tree with folders, a hidden file, a read-only file and a name that is not UTF-8.
    QString makeTree() {
        const QString root = dir.mkdir(QStringLiteral("tree"));
        dir.write(QStringLiteral("tree/a.txt"), "alpha alpha alpha");
        dir.write(QStringLiteral("tree/sub/b.exe"), QByteArray(3000, 'b'));
        dir.write(QStringLiteral("tree/sub/deeper/.hidden"), "h");
        dir.write(QStringLiteral("tree/Grüße.txt"), "g");
        dir.mkdir(QStringLiteral("tree/empty"));
        QFile::setPermissions(dir.write(QStringLiteral("tree/readonly.txt"), "r"), QFile::ReadOwner);
        const QByteArray raw = QFile::encodeName(root) + "/caf\xe9.txt";
        if (FILE* f = std::fopen(raw.constData(), "wb")) {
            std::fputs("latin-1", f);
            std::fclose(f);
        }
        return root;
    }

    tarnwick::test::TempDir dir;
    std::unique_ptr<ZoneScope> m_zone;
};

TEST_F(ListingArchives, InfoZipArchiveReadsAsLibzipReadsIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    makeTree();
    const QString archive = dir.filePath(QStringLiteral("infozip.zip"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("zip"),
            {QStringLiteral("-qr"), QStringLiteral("-z"), archive, QStringLiteral("tree")});
    p.write("the archive's comment\n.\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    // An entry comment too (zip -c asks for one a line).
    QProcess c;
    c.setWorkingDirectory(dir.path());
    c.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-c"), archive, QStringLiteral("tree/a.txt")});
    c.write("a comment on a.txt\n");
    c.closeWriteChannel();
    ASSERT_TRUE(c.waitForFinished(60000));
    expectSameAsLibzip(archive, true);
}

TEST_F(ListingArchives, SevenZipArchiveReadsAsLibzipReadsIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
        GTEST_SKIP() << "7-Zip is not installed";
    makeTree();
    const QString archive = dir.filePath(QStringLiteral("seven.zip"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"),
                                   QStringLiteral("-bso0"), archive, QStringLiteral("tree")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    expectSameAsLibzip(archive, true);
}

TEST_F(ListingArchives, OurOwnArchiveReadsAsLibzipReadsIt) {
    const QString root = makeTree();
    const QString archive = dir.filePath(QStringLiteral("ours.zip"));
    ASSERT_EQ(tarnwick::test::compress(archive, {root + QStringLiteral("/*")}, dir.path()), 0);
    expectSameAsLibzip(archive, true);
}

// Python's zipfile writes what we ask: plain DOS times (no extra field) at the edges of the range
// and around Berlin's changes of the clock, flagged UTF-8 names, comments, encrypted-flag bits,
// folders without the trailing "/" but with the DOS folder bit.
const char* kPythonScript = R"(
import sys, zipfile
archive = sys.argv[1]
stamps = [(1980,1,1,0,0,0), (2107,12,31,23,59,58), (2021,3,28,1,59,58), (2021,3,28,2,0,0),
          (2021,3,28,2,30,0), (2021,3,28,3,0,0), (2021,10,31,2,0,0), (2021,10,31,2,30,0),
          (2021,10,31,3,0,0), (2000,2,29,12,0,0), (2021,7,1,15,4,6)]
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'archive comment'
    for i, stamp in enumerate(stamps):
        info = zipfile.ZipInfo('times/t%02d.txt' % i, date_time=stamp)
        z.writestr(info, b'x' * i)
    info = zipfile.ZipInfo('namen/Gr\u00fc\u00dfe \u65e5\u672c.txt', date_time=(2020,5,6,7,8,10))
    info.comment = 'ein Kommentar \u00e4'.encode('utf-8')
    info.flag_bits |= 0x800
    z.writestr(info, b'utf8')
    info = zipfile.ZipInfo('commented.txt', date_time=(2020,5,6,7,8,10))
    info.comment = b'plain comment'
    z.writestr(info, b'c')
    info = zipfile.ZipInfo('dosfolder', date_time=(2020,5,6,7,8,10))
    info.create_system = 0
    info.external_attr = 0x10
    z.writestr(info, b'')
    info = zipfile.ZipInfo('ro.txt', date_time=(2020,5,6,7,8,10))
    info.create_system = 0
    info.external_attr = 0x21
    z.writestr(info, b'ro')
    info = zipfile.ZipInfo('unix/link', date_time=(2020,5,6,7,8,10))
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    z.writestr(info, b'target')
    info = zipfile.ZipInfo('unix/bytes-@.txt', date_time=(2020,5,6,7,8,10))
    info.create_system = 3
    info.external_attr = (0o100644 << 16)
    z.writestr(info, b'raw')
    for name in ('secret.txt', 'strong.txt'):
        z.writestr(zipfile.ZipInfo(name, date_time=(2020,5,6,7,8,10)), b's')
    info = zipfile.ZipInfo('dos\\backslash\\name.TXT', date_time=(2020,5,6,7,8,10))
    info.create_system = 0
    z.writestr(info, b'b')
# A name of bytes that are not UTF-8 (made on Unix), and encryption flags in the directory.
data = bytearray(open(archive, 'rb').read())
data = data.replace(b'bytes-@', b'bytes-\xe9')
at = data.find(b'PK\x01\x02')
while at >= 0:
    n = int.from_bytes(data[at + 28:at + 30], 'little')
    name = bytes(data[at + 46:at + 46 + n])
    flags = int.from_bytes(data[at + 8:at + 10], 'little')
    if name == b'secret.txt':
        flags |= 0x01
    if name == b'strong.txt':
        flags |= 0x41
    data[at + 8:at + 10] = flags.to_bytes(2, 'little')
    at = data.find(b'PK\x01\x02', at + 46)
open(archive, 'wb').write(bytes(data))
)";

bool writePythonArchive(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonScript), archive});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

TEST_F(ListingArchives, PythonArchiveReadsAsLibzipReadsItAndItsTimesAsPythonWroteThem) {
    const QString archive = dir.filePath(QStringLiteral("python.zip"));
    ASSERT_TRUE(writePythonArchive(archive));
    expectSameAsLibzip(archive, true);
    // Python's date_time of each entry against the local time of what the listing read.
    QString out;
    ASSERT_EQ(python(QStringLiteral("import zipfile\nfor i in zipfile.ZipFile(%1).infolist(): "
                                    "print('%d %d %d %d %d %d' % i.date_time)")
                         .arg(QStringLiteral("'") + archive + QStringLiteral("'")),
                     &out),
              0);
    const QStringList stamps = out.split(u'\n', Qt::SkipEmptyParts);
    std::vector<EntryInfo> entries;
    ASSERT_TRUE(readEntriesDirectly(RawFile(archive), entries));
    ASSERT_EQ(size_t(stamps.size()), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QStringList f = stamps[qsizetype(i)].split(u' ');
        const QDateTime local = localTime(entries[i].modified);
        const QDateTime written(QDate(f[0].toInt(), f[1].toInt(), f[2].toInt()),
                                QTime(f[3].toInt(), f[4].toInt(), f[5].toInt()));
        // 02:00 and 02:30 on the night the clocks go forward do not exist in Berlin; every other
        // time reads back as written.
        if (entries[i].name == QLatin1String("times/t03.txt") ||
            entries[i].name == QLatin1String("times/t04.txt"))
            continue;
        EXPECT_EQ(local.date(), written.date()) << entries[i].name.toStdString();
        EXPECT_EQ(local.time(), written.time()) << entries[i].name.toStdString();
    }
}

TEST_F(ListingArchives, Zip64EndRecordReadsAsLibzipReadsIt) {
    // More entries than 16 bits count: Python writes a ZIP64 end record.
    const QString archive = dir.filePath(QStringLiteral("many.zip"));
    ASSERT_EQ(python(QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1', 'w') as z:\n"
                                    "    for i in range(70000):\n"
                                    "        z.writestr(zipfile.ZipInfo('d%d/f%d' % (i // 1000, i), "
                                    "date_time=(2021, 3, 28, (i // 60) % 24, i % 60, 0)), b'')\n")
                         .arg(archive)),
              0);
    expectSameAsLibzip(archive, true);
}

TEST_F(ListingArchives, ArchivesLeftToLibzipAreRecognised) {
    // A DOS name in code page 437 (libzip converts it), and a per-entry ZIP64 field: both are left
    // to libzip, whose reading the listing then shows.
    const QString cp437 = dir.filePath(QStringLiteral("cp437.zip"));
    ASSERT_EQ(python(QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1', 'w') as z:\n"
                                    "    i = zipfile.ZipInfo('cafXX.txt')\n"
                                    "    i.create_system = 0\n"
                                    "    z.writestr(i, b'x')\n"
                                    "data = open('%1','rb').read().replace(b'cafXX', b'caf\\x82\\x82')\n"
                                    "open('%1','wb').write(data)\n")
                         .arg(cp437)),
              0);
    expectSameAsLibzip(cp437, false);
    const QString zip64 = dir.filePath(QStringLiteral("zip64field.zip"));
    ASSERT_EQ(python(QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1', 'w') as z:\n"
                                    "    with z.open('big', 'w', force_zip64=True) as f:\n"
                                    "        f.write(b'data')\n")
                         .arg(zip64)),
              0);
    const BothReadings r = readBoth(zip64);
    ASSERT_TRUE(r.libzipOpened);
    if (r.readDirectly) {
        ASSERT_EQ(r.direct.size(), r.libzip.size());
        std::string why;
        EXPECT_TRUE(sameEntry(r.direct[0], r.libzip[0], why)) << why;
    }
}

TEST_F(ListingArchives, DamagedDirectoriesAreLeftToLibzip) {
    const QString archive = dir.filePath(QStringLiteral("python.zip"));
    ASSERT_TRUE(writePythonArchive(archive));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    const qsizetype end = good.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(end, 0);
    const qsizetype directory = good.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(directory, 0);
    // Each damage makes the direct reading refuse; whatever libzip then says is what is shown.
    auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray bad = good;
        bad.replace(at, bytes.size(), bytes);
        return bad;
    };
    // The archive's comment now ends in a second end record (libzip weighs the two).
    QByteArray secondEnd = good;
    secondEnd.chop(4);
    secondEnd.append(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const std::pair<const char*, QByteArray> damages[] = {
        {"directory size too large", patched(end + 12, QByteArray("\xff\xff\xff\x00", 4))},
        {"entry count too small", patched(end + 8, QByteArray("\x01\x00\x01\x00", 4))},
        {"a record's signature", patched(directory, QByteArray("PK\x01\x03", 4))},
        {"a name running past the directory", patched(directory + 28, QByteArray("\xff\xff", 2))},
        {"a disk number", patched(end + 4, QByteArray("\x01\x00", 2))},
        {"a second end record", secondEnd},
    };
    for (const auto& [what, bad] : damages) {
        SCOPED_TRACE(what);
        const QString path = dir.write(QStringLiteral("damaged.zip"), bad);
        std::vector<EntryInfo> entries;
        EXPECT_FALSE(readEntriesDirectly(RawFile(path), entries));
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(ListingArchives, ListingEventsCarryTheValuesOfTheEntries) {
    const QString archive = dir.filePath(QStringLiteral("python.zip"));
    ASSERT_TRUE(writePythonArchive(archive));
    ZipEngine zip(ZipEngine::Preset::X3);
    struct Row {
        QString name;
        int64_t size, packed;
        int32_t attributes;
        uint32_t crc;
        int32_t method;
        bool encrypted;
        QDateTime modified, accessed, created;
        int32_t disk;
        QString comment;
    };
    std::vector<Row> rows;
    zip.OnListingFile = [&](const QString& sFilename, int64_t lSize, int64_t lCompressedSize, int16_t,
                            int32_t xAttributes, uint32_t lCRC, int32_t xMethod, bool bEncrypted,
                            const QDateTime& dtLastModified, const QDateTime& dtLastAccessed,
                            const QDateTime& dtCreated, int32_t lDiskNumber, const QString& sComment) {
        rows.push_back({sFilename, lSize, lCompressedSize, xAttributes, lCRC, xMethod, bEncrypted,
                        dtLastModified, dtLastAccessed, dtCreated, lDiskNumber, sComment});
    };
    zip.ZipFilename = archive;
    zip.FilesToProcess = QStringLiteral("*");
    ASSERT_EQ(zip.ListArchive(), 0);
    ZipHandle za;
    ASSERT_EQ(openArchive(archive, ZIP_RDONLY, za), 0);
    std::vector<EntryInfo> old;
    ASSERT_TRUE(readAllEntries(za.get(), old));
    ASSERT_EQ(rows.size(), old.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const EntryInfo& e = old[i];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(rows[i].name, e.name);
        EXPECT_EQ(rows[i].size, e.size);
        EXPECT_EQ(rows[i].packed, e.compressedSize);
        EXPECT_EQ(rows[i].attributes, e.attributes);
        EXPECT_EQ(rows[i].crc, e.crc);
        EXPECT_EQ(rows[i].method, e.method);
        EXPECT_EQ(rows[i].encrypted, e.encryption != ZIP_EM_NONE);
        expectSameLocalTime(rows[i].modified, localTime(e.modified));
        expectSameLocalTime(rows[i].accessed, localTime(e.accessed != kNoTime ? e.accessed : e.modified));
        expectSameLocalTime(rows[i].created, localTime(e.created != kNoTime ? e.created : e.modified));
        EXPECT_EQ(rows[i].disk, 1);
        EXPECT_EQ(rows[i].comment, e.comment);
    }
}

} // namespace
