// The repair of damaged archives, on archives written by Python's zipfile and Info-ZIP zip and then
// damaged the ways real archives break. Every repaired copy is checked by Info-ZIP unzip, 7-Zip and
// Python's zipfile, and its entries compared byte for byte with the originals.

#include "zip/engine/repair.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Readable names in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace tarnwick;
using tarnwick::test::haveProgram;
using tarnwick::test::readFile;
using tarnwick::test::runProgram;
using tarnwick::test::TempDir;

namespace {

const QString Password = QStringLiteral("tarnwick-secret");

QString helperScript() {
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/zip/repair/zipcheck.py");
}

int python(const QStringList& args, QString* out) {
    return runProgram(QStringLiteral("python3"), QStringList{helperScript()} + args, out);
}

struct EntryPlace {
    QString name;
    qint64 header = 0;
    qint64 data = 0;
    qint64 compressedSize = 0;
    bool encrypted = false;
};

struct Layout {
    std::vector<EntryPlace> entries;
    qint64 centralDirectory = 0;
    qint64 endRecord = 0;
    qint64 end = 0; // the ZIP64 end record when there is one, else the end record
};

Layout layoutOf(const QString& zip) {
    QString out;
    Layout l;
    if (python({QStringLiteral("layout"), zip}, &out) != 0) {
        ADD_FAILURE() << "layout failed: " << out.toStdString();
        return l;
    }
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    for (const QJsonValue& v : o.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        l.entries.push_back({e.value(QStringLiteral("name")).toString(),
                             qint64(e.value(QStringLiteral("header")).toDouble()),
                             qint64(e.value(QStringLiteral("data")).toDouble()),
                             qint64(e.value(QStringLiteral("csize")).toDouble()),
                             e.value(QStringLiteral("encrypted")).toBool()});
    }
    l.centralDirectory = qint64(o.value(QStringLiteral("cd")).toDouble());
    l.endRecord = qint64(o.value(QStringLiteral("eocd")).toDouble());
    l.end = qint64(o.value(QStringLiteral("end")).toDouble());
    return l;
}

QByteArray junk(qsizetype n, quint32 seed) {
    QByteArray b(n, '\0');
    QRandomGenerator rng(seed);
    for (char& c : b)
        c = char(rng.bounded(256));
    // Never a chance signature in the junk.
    b.replace("PK", "pk");
    return b;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// The archives every case starts from, made once.
struct Archives {
    TempDir dir;
    bool ready = false;
    QString reason;

    Archives() {
        if (!haveProgram(QStringLiteral("python3")) || !haveProgram(QStringLiteral("zip"))) {
            reason = QStringLiteral("python3 and Info-ZIP zip are needed to make the archives");
            return;
        }
        QString out;
        if (python({QStringLiteral("make"), dir.path()}, &out) != 0) {
            reason = QStringLiteral("making the archives failed: ") + out;
            return;
        }
        // Info-ZIP: two encrypted entries (with data descriptors, as zip writes them), then a plain one.
        const QString files = dir.filePath(QStringLiteral("files"));
        const QString enc = dir.filePath(QStringLiteral("encrypted.zip"));
        if (runProgram(QStringLiteral("zip"),
                       {QStringLiteral("-q"), QStringLiteral("-P"), Password, enc,
                        QStringLiteral("stored.txt"), QStringLiteral("big.bin")},
                       &out, files) != 0 ||
            runProgram(QStringLiteral("zip"),
                       {QStringLiteral("-q"), enc, QStringLiteral("docs/deflated.txt")}, &out, files) != 0) {
            reason = QStringLiteral("zip failed: ") + out;
            return;
        }
        ready = true;
    }

    static Archives& get() {
        static Archives a;
        return a;
    }
};

struct CheckOptions {
    QString password;        // empty: no encrypted entries
    bool attributes = false; // compare external attributes and host too
    bool unzip = true;       // Info-ZIP unzip reads every method used
    bool python = true;      // Python's zipfile reads every method used
    bool crcOnly = false;    // compare CRCs and sizes with the original's instead of the bytes (many entries)
};

// Runs the independent checkers on a repaired copy; returns the names it holds (zipfile's listing).
QStringList checkCopy(const QString& copy, const QString& original, const CheckOptions& o) {
    QString out;
    if (o.unzip && haveProgram(QStringLiteral("unzip"))) {
        QStringList args{QStringLiteral("-t")};
        if (!o.password.isEmpty())
            args << QStringLiteral("-P") << o.password;
        EXPECT_EQ(runProgram(QStringLiteral("unzip"), args << copy, &out), 0) << out.toStdString();
    }
    if (haveProgram(QStringLiteral("7z"))) {
        out.clear();
        QStringList args{QStringLiteral("t")};
        if (!o.password.isEmpty())
            args << QStringLiteral("-p") + o.password;
        EXPECT_EQ(runProgram(QStringLiteral("7z"), args << copy, &out), 0) << out.toStdString();
    }
    if (!o.python)
        return {};
    out.clear();
    QStringList args{QStringLiteral("check"), copy, original};
    if (!o.password.isEmpty())
        args << QStringLiteral("--password") << o.password;
    if (o.attributes)
        args << QStringLiteral("--attrs");
    if (o.crcOnly)
        args << QStringLiteral("--crc-only");
    if (python(args, &out) != 0) {
        ADD_FAILURE() << "zipfile check: " << out.toStdString();
        return {};
    }
    QStringList names;
    for (const QJsonValue& v : QJsonDocument::fromJson(out.toUtf8()).array())
        names << v.toString();
    return names;
}

QStringList namesOf(const std::vector<RepairDroppedEntry>& dropped) {
    QStringList l;
    for (const RepairDroppedEntry& d : dropped)
        l << d.name;
    return l;
}

// ---------------------------------------------------------------------------------------------
// The table: each good archive, damaged in each way.

enum class Damage {
    None,
    TruncatedInSecondEntry,
    TruncatedInCentralDirectory,
    TruncatedBeforeEndRecord,
    EndRecordOverwritten,
    CentralDirectoryOverwritten,
    EntryDataCorrupted,
    JunkPrepended,
    JunkPrependedAndDirectoryOverwritten,
    DirectoryOffsetsWrong,
};

struct Expected {
    int16_t code = ZipResult::Success;
    QStringList saved;
    QStringList dropped;
    bool usedCentralDirectory = true;
    bool attributesKept = true; // external attributes and host come back as the original had them
    qint64 prefix = 0;
};

struct DamageCase {
    const char* label;
    Damage damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.label;
}

const DamageCase damageCases[] = {
    {"intact", Damage::None},
    {"truncated_in_second_entry", Damage::TruncatedInSecondEntry},
    {"truncated_in_central_directory", Damage::TruncatedInCentralDirectory},
    {"truncated_before_end_record", Damage::TruncatedBeforeEndRecord},
    {"end_record_overwritten", Damage::EndRecordOverwritten},
    {"central_directory_overwritten", Damage::CentralDirectoryOverwritten},
    {"entry_data_corrupted", Damage::EntryDataCorrupted},
    {"junk_prepended", Damage::JunkPrepended},
    {"junk_prepended_directory_overwritten", Damage::JunkPrependedAndDirectoryOverwritten},
    {"directory_offsets_wrong", Damage::DirectoryOffsetsWrong},
};

struct ArchiveCase {
    const char* label;
    const char* file;
    bool encrypted;
    int corruptIndex; // an entry whose data can be verified (encrypted data cannot)
};
void PrintTo(const ArchiveCase& c, std::ostream* os) {
    *os << c.label;
}

const ArchiveCase archiveCases[] = {
    {"python_seekable", "plain.zip", false, 1},
    {"python_streamed_descriptors", "streamed.zip", false, 1},
    {"infozip_encrypted", "encrypted.zip", true, 2},
};

QByteArray applyDamage(Damage d, QByteArray zip, const Layout& l, int corruptIndex, Expected& e) {
    QStringList all;
    for (const EntryPlace& p : l.entries)
        all << p.name;
    e.saved = all;
    const qint64 directoryLength = l.endRecord - l.centralDirectory;
    switch (d) {
    case Damage::None:
        break;
    case Damage::TruncatedInSecondEntry:
        zip.truncate(l.entries[1].data + l.entries[1].compressedSize / 2);
        e = {ZipResult::RepairedWithLosses, {all[0]}, {all[1]}, false, false};
        break;
    case Damage::TruncatedInCentralDirectory:
        zip.truncate(l.centralDirectory + directoryLength / 2);
        e.usedCentralDirectory = false;
        e.attributesKept = false; // only the first records survive
        break;
    case Damage::TruncatedBeforeEndRecord:
        zip.truncate(l.end);
        e.usedCentralDirectory = false; // found by scanning, attributes from the records met on the way
        break;
    case Damage::EndRecordOverwritten:
        zip.replace(l.endRecord, 4, junk(4, 3));
        e.usedCentralDirectory = false;
        break;
    case Damage::CentralDirectoryOverwritten:
        zip.replace(l.centralDirectory, directoryLength, junk(directoryLength, 4));
        e.usedCentralDirectory = false;
        e.attributesKept = false;
        break;
    case Damage::EntryDataCorrupted: {
        const EntryPlace& p = l.entries[size_t(corruptIndex)];
        zip[p.data + p.compressedSize / 2] = char(zip[p.data + p.compressedSize / 2] ^ 0x55);
        e.code = ZipResult::RepairedWithLosses;
        e.saved.removeAll(p.name);
        e.dropped = {p.name};
        break;
    }
    case Damage::JunkPrepended:
        zip.prepend(junk(1000, 5));
        e.prefix = 1000;
        break;
    case Damage::DirectoryOffsetsWrong: {
        // Every record points 12345 bytes past its local header: the headers must be searched for.
        auto get16 = [&](qint64 at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
        for (qint64 p = l.centralDirectory; p < l.endRecord;
             p += 46 + get16(p + 28) + get16(p + 30) + get16(p + 32)) {
            const quint32 wrong = quint32(get16(p + 42) | get16(p + 44) << 16) + 12345;
            for (int i = 0; i < 4; ++i)
                zip[p + 42 + i] = char(wrong >> (8 * i));
        }
        e.usedCentralDirectory = false;
        break;
    }
    case Damage::JunkPrependedAndDirectoryOverwritten:
        zip.replace(l.centralDirectory, directoryLength, junk(directoryLength, 6));
        zip.prepend(junk(1000, 7));
        e.usedCentralDirectory = false;
        e.attributesKept = false;
        e.prefix = 1000;
        break;
    }
    return zip;
}

class RepairTable : public ::testing::TestWithParam<std::tuple<ArchiveCase, DamageCase>> {};

TEST_P(RepairTable, CopyHoldsEveryIntactEntry) {
    Archives& a = Archives::get();
    if (!a.ready)
        GTEST_SKIP() << a.reason.toStdString();
    const auto& [archive, damage] = GetParam();
    const QString original = a.dir.filePath(QString::fromLatin1(archive.file));
    const Layout layout = layoutOf(original);
    ASSERT_GE(layout.entries.size(), 3u);

    Expected expected;
    const QByteArray damaged =
        applyDamage(damage.damage, readFile(original), layout, archive.corruptIndex, expected);
    TempDir work;
    const QString source = work.filePath(QStringLiteral("damaged.zip"));
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
    ASSERT_TRUE(writeFile(source, damaged));

    QStringList started, completed, savedEvents;
    qint64 located = -1;
    RepairCallbacks cb;
    cb.entriesLocated = [&](qint64 entries, qint64) {
        EXPECT_EQ(located, -1);
        EXPECT_TRUE(started.isEmpty());
        located = entries;
    };
    cb.entryStarted = [&](const RepairEntryStatus& s) { started << s.name; };
    cb.entryCompleted = [&](const RepairEntryStatus& s, bool saved) {
        completed << s.name;
        if (saved)
            savedEvents << s.name;
    };
    const RepairResult r = repairZipArchive(source, copy, cb);

    EXPECT_EQ(r.code, expected.code);
    EXPECT_EQ(r.usedCentralDirectory, expected.usedCentralDirectory);
    EXPECT_EQ(r.prefixBytes, expected.prefix);
    EXPECT_EQ(sorted(namesOf(r.dropped)), sorted(expected.dropped));
    EXPECT_EQ(r.entriesSaved, expected.saved.size());
    EXPECT_EQ(r.entriesFound, expected.saved.size() + expected.dropped.size());
    EXPECT_EQ(located, r.entriesFound);
    EXPECT_EQ(started, completed);
    EXPECT_EQ(sorted(savedEvents), sorted(expected.saved));
    EXPECT_EQ(r.entriesUnverified,
              archive.encrypted ? std::count_if(layout.entries.begin(), layout.entries.end(),
                                                [&](const EntryPlace& p) {
                                                    return p.encrypted && expected.saved.contains(p.name);
                                                })
                                : 0);
    EXPECT_EQ(r.bytesWritten, QFileInfo(copy).size());
    EXPECT_EQ(readFile(source), damaged) << "the source was changed";

    CheckOptions check;
    check.password = archive.encrypted ? Password : QString();
    check.attributes = expected.attributesKept;
    const QStringList inCopy = checkCopy(copy, original, check);
    EXPECT_EQ(sorted(inCopy), sorted(expected.saved));
    EXPECT_EQ(sorted(QDir(work.path()).entryList(QDir::Files | QDir::Hidden)),
              sorted({QStringLiteral("REPAIR.ZIP"), QStringLiteral("damaged.zip")}));
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<ArchiveCase, DamageCase>>& info) {
    return std::string(std::get<0>(info.param).label) + "__" + std::get<1>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(Damaged, RepairTable,
                         ::testing::Combine(::testing::ValuesIn(archiveCases),
                                            ::testing::ValuesIn(damageCases)),
                         caseName);

// ---------------------------------------------------------------------------------------------
// Archives made by other tools (the shared fixtures), intact and with their directory overwritten.

struct FixtureCase {
    const char* file;
    const char* password;
    bool unzip;       // Info-ZIP unzip reads it (it has no AES)
    bool python;      // zipfile reads it (it has no AES)
    bool savedByScan; // False: its method cannot be checked, so nothing is saved without the directory
};

const FixtureCase fixtureCases[] = {
    {"bzip2.zip", "", true, true, false},
    {"comment-stored.zip", "", true, true, true},
    {"cp932-names.zip", "", true, true, true},
    {"data-descriptor.zip", "", true, true, true},
    {"msdos.zip", "", true, true, true},
    {"pkware-unix.zip", "", true, true, true},
    {"traditional-encryption.zip", "12345678", true, true, true},
    {"unix-extra.zip", "", true, true, true},
    {"utf8-names-jp.zip", "", true, true, true},
    {"winzip-aes128.zip", "password", false, false, true},
    {"zip64.zip", "", true, true, true},
};
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class RepairFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RepairFixtures, IntactAndWithoutDirectory) {
    const FixtureCase& fc = GetParam();
    if (tarnwick::test::fixturesDir().isEmpty())
        GTEST_SKIP() << "the shared fixtures are not there";
    if (!haveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is needed";
    const QString original =
        tarnwick::test::fixturesDir() + QStringLiteral("/zip/") + QString::fromLatin1(fc.file);
    const Layout layout = layoutOf(original);
    ASSERT_FALSE(layout.entries.empty());
    CheckOptions check;
    check.password = QString::fromLatin1(fc.password);
    check.unzip = fc.unzip;
    check.python = fc.python;
    TempDir work;

    SCOPED_TRACE("intact");
    const QString copy = work.filePath(QStringLiteral("intact.zip"));
    RepairResult r = repairZipArchive(original, copy);
    EXPECT_EQ(r.code, ZipResult::Success);
    EXPECT_TRUE(r.usedCentralDirectory);
    EXPECT_EQ(r.entriesSaved, qint64(layout.entries.size()));
    check.attributes = true;
    checkCopy(copy, original, check);

    SCOPED_TRACE("directory overwritten");
    QByteArray damaged = readFile(original);
    const qint64 length = layout.endRecord - layout.centralDirectory;
    damaged.replace(layout.centralDirectory, length, junk(length, 11));
    const QString source = work.write(QStringLiteral("damaged.zip"), damaged);
    const QString copy2 = work.filePath(QStringLiteral("scanned.zip"));
    r = repairZipArchive(source, copy2);
    EXPECT_FALSE(r.usedCentralDirectory);
    if (fc.savedByScan) {
        EXPECT_EQ(r.code, ZipResult::Success);
        EXPECT_EQ(r.entriesSaved, qint64(layout.entries.size()));
        check.attributes = false;
        checkCopy(copy2, original, check);
    } else {
        EXPECT_EQ(r.code, ZipResult::ArchiveDamaged);
        ASSERT_EQ(r.dropped.size(), 1u);
        EXPECT_EQ(r.dropped[0].reason, RepairDropReason::Unverifiable);
        EXPECT_FALSE(QFileInfo::exists(copy2));
    }
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, RepairFixtures, ::testing::ValuesIn(fixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             std::string n = info.param.file;
                             std::replace_if(
                                 n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

// ---------------------------------------------------------------------------------------------
// Nothing to save, refusals, abort and the destination.

class RepairOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Archives::get().ready)
            GTEST_SKIP() << Archives::get().reason.toStdString();
    }
    static QString archive(const char* name) {
        return Archives::get().dir.filePath(QString::fromLatin1(name));
    }
    // The folder holds exactly these files (no temporary file left behind).
    static void expectFiles(const TempDir& dir, QStringList names) {
        EXPECT_EQ(sorted(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)),
                  sorted(names));
    }
    TempDir work;
};

TEST_F(RepairOutcome, NothingRecoverableWritesNoCopy) {
    const QByteArray plain = readFile(archive("plain.zip"));
    const Layout l = layoutOf(archive("plain.zip"));
    struct Case {
        const char* label;
        QByteArray bytes;
        int16_t code;
        QStringList dropped;
    } cases[] = {
        {"random bytes", junk(5000, 21), ZipResult::NotAZip, {}},
        {"empty file", QByteArray(), ZipResult::NotAZip, {}},
        {"cut inside the first entry",
         plain.left(l.entries[0].data + 100),
         ZipResult::ArchiveDamaged,
         {l.entries[0].name}},
        {"every entry corrupted",
         [&] {
             QByteArray b = plain;
             for (const EntryPlace& p : l.entries)
                 if (p.compressedSize > 0)
                     b[p.data + p.compressedSize / 2] = char(b[p.data + p.compressedSize / 2] ^ 0x20);
             // An empty folder entry cannot be damaged: take it out of the directory's reach.
             b.truncate(l.entries.back().header);
             return b;
         }(),
         ZipResult::ArchiveDamaged,
         {l.entries[0].name, l.entries[1].name, l.entries[2].name, l.entries[3].name}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = work.write(QStringLiteral("bad.zip"), c.bytes);
        const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
        const RepairResult r = repairZipArchive(source, copy);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.entriesSaved, 0);
        EXPECT_EQ(namesOf(r.dropped), c.dropped);
        EXPECT_EQ(r.bytesWritten, 0);
        expectFiles(work, {QStringLiteral("bad.zip")});
    }
}

TEST_F(RepairOutcome, MissingSource) {
    const RepairResult r = repairZipArchive(work.filePath(QStringLiteral("none.zip")),
                                            work.filePath(QStringLiteral("REPAIR.ZIP")));
    EXPECT_EQ(r.code, ZipResult::ArchiveNotFound);
    expectFiles(work, {});
    EXPECT_EQ(repairZipArchive(work.path(), work.filePath(QStringLiteral("REPAIR.ZIP"))).code,
              ZipResult::ArchiveNotFound)
        << "a folder is no archive";
}

TEST_F(RepairOutcome, DestinationThatIsTheSourceIsRefused) {
    const QByteArray bytes = readFile(archive("plain.zip"));
    const QString source = work.write(QStringLiteral("sub/damaged.zip"), bytes);
    ASSERT_EQ(::symlink(QFile::encodeName(source).constData(),
                        QFile::encodeName(work.filePath(QStringLiteral("link.zip"))).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(work.filePath(QStringLiteral("hard.zip"))).constData()),
              0);
    const QString spellings[] = {source, work.filePath(QStringLiteral("sub/../sub/./damaged.zip")),
                                 work.filePath(QStringLiteral("link.zip")),
                                 work.filePath(QStringLiteral("hard.zip"))};
    for (const QString& destination : spellings) {
        SCOPED_TRACE(destination.toStdString());
        int events = 0;
        RepairCallbacks cb;
        cb.entryStarted = [&](const RepairEntryStatus&) { ++events; };
        const RepairResult r = repairZipArchive(source, destination, cb);
        EXPECT_EQ(r.code, ZipResult::DestinationIsSource);
        EXPECT_EQ(events, 0);
        EXPECT_EQ(readFile(source), bytes);
        EXPECT_EQ(QDir(work.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("damaged.zip")});
    }
}

TEST_F(RepairOutcome, AbortLeavesTheDestinationAsItWas) {
    struct Case {
        const char* label;
        bool insideEntry; // abort while the large entry's data is read, else between entries
    } cases[] = {{"between entries", false}, {"inside an entry", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString copy = work.write(QStringLiteral("REPAIR.ZIP"), "old contents");
        bool abort = false;
        QStringList completed;
        RepairCallbacks cb;
        cb.shouldAbort = [&] { return abort; };
        cb.entryCompleted = [&](const RepairEntryStatus& s, bool) {
            completed << s.name;
            abort = abort || !c.insideEntry;
        };
        cb.entryProgress = [&](const RepairEntryStatus& s) {
            EXPECT_EQ(s.name, QStringLiteral("large.bin"));
            abort = abort || c.insideEntry;
        };
        const RepairResult r = repairZipArchive(archive("large.zip"), copy, cb);
        EXPECT_EQ(r.code, ZipResult::Aborted);
        EXPECT_EQ(completed, QStringList{QStringLiteral("first.txt")});
        EXPECT_EQ(readFile(copy), QByteArray("old contents"));
        expectFiles(work, {QStringLiteral("REPAIR.ZIP")});
    }
}

TEST_F(RepairOutcome, ProgressInsideALargeEntry) {
    std::vector<qint64> progress;
    RepairCallbacks cb;
    cb.entryProgress = [&](const RepairEntryStatus& s) { progress.push_back(s.bytesProcessed); };
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
    const RepairResult r = repairZipArchive(archive("large.zip"), copy, cb);
    EXPECT_EQ(r.code, ZipResult::Success);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 3 * 1024 * 1024);
    checkCopy(copy, archive("large.zip"), {});
}

TEST_F(RepairOutcome, DestinationThatCannotBeWritten) {
    EXPECT_EQ(
        repairZipArchive(archive("plain.zip"), work.filePath(QStringLiteral("missing/REPAIR.ZIP"))).code,
        ZipResult::CannotWriteFile);
    work.mkdir(QStringLiteral("folder.zip"));
    EXPECT_EQ(repairZipArchive(archive("plain.zip"), work.filePath(QStringLiteral("folder.zip"))).code,
              ZipResult::CannotWriteFile);
    EXPECT_TRUE(QFileInfo(work.filePath(QStringLiteral("folder.zip"))).isDir());
    expectFiles(work, {});
}

TEST_F(RepairOutcome, ExistingDestinationIsReplacedByTheCompleteCopy) {
    const QString copy = work.write(QStringLiteral("REPAIR.ZIP"), "old contents");
    const RepairResult r = repairZipArchive(archive("plain.zip"), copy);
    EXPECT_EQ(r.code, ZipResult::Success);
    CheckOptions check;
    check.attributes = true;
    EXPECT_EQ(checkCopy(copy, archive("plain.zip"), check).size(), 5);
    expectFiles(work, {QStringLiteral("REPAIR.ZIP")});
}

TEST_F(RepairOutcome, EmptyArchiveGivesAnEmptyCopy) {
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
    const RepairResult r = repairZipArchive(archive("empty.zip"), copy);
    EXPECT_EQ(r.code, ZipResult::Success);
    EXPECT_EQ(r.entriesFound, 0);
    CheckOptions check;
    check.unzip = false; // unzip reports an empty archive as a warning
    EXPECT_TRUE(checkCopy(copy, archive("empty.zip"), check).isEmpty());
    EXPECT_EQ(readFile(copy), readFile(archive("empty.zip")));
}

TEST_F(RepairOutcome, MoreEntriesThanTheEndRecordCounts) {
    const QString original = work.filePath(QStringLiteral("many.zip"));
    ASSERT_EQ(python({QStringLiteral("many"), original}, nullptr), 0);
    const QString shifted = work.write(QStringLiteral("shifted.zip"), junk(1000, 31) + readFile(original));
    for (const QString& source : {original, shifted}) {
        SCOPED_TRACE(source.toStdString());
        const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
        const RepairResult r = repairZipArchive(source, copy);
        EXPECT_EQ(r.code, ZipResult::Success);
        EXPECT_TRUE(r.usedCentralDirectory);
        EXPECT_EQ(r.entriesSaved, 70000);
        const QByteArray bytes = readFile(copy);
        EXPECT_EQ(bytes.mid(bytes.size() - 22 - 20 - 56, 4), QByteArray("PK\x06\x06"));
        if (source == shifted) { // the independent checks once: they take a while on this many entries
            CheckOptions check;
            check.crcOnly = true;
            EXPECT_EQ(checkCopy(copy, original, check).size(), 70000);
        }
    }
}

// One stored entry with the given name, flags and method, in both headers.
QByteArray oneEntryZip(const QByteArray& name, quint16 flags, quint16 method) {
    const QByteArray data("stored data\n");
    auto le = [](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    const quint32 crc = 0x58fef134; // of `data`
    QByteArray zip;
    for (const bool central : {false, true}) {
        le(zip, central ? 0x02014b50 : 0x04034b50, 4);
        if (central)
            le(zip, 20, 2); // version made by
        le(zip, 20, 2);     // version needed
        le(zip, flags, 2);
        le(zip, method, 2);
        le(zip, 0, 4); // time and date
        le(zip, crc, 4);
        le(zip, quint32(data.size()), 4);
        le(zip, quint32(data.size()), 4);
        le(zip, quint32(name.size()), 2);
        le(zip, 0, 2); // extra
        if (central)
            for (const int bytes : {2, 2, 2, 4, 4}) // comment, disk, attributes, local header at 0
                le(zip, 0, bytes);
        zip += name;
        if (!central)
            zip += data;
    }
    const qsizetype cdStart = 30 + name.size() + data.size();
    const qsizetype cdSize = zip.size() - cdStart;
    le(zip, 0x06054b50, 4);
    le(zip, 0, 4);
    le(zip, 1, 2);
    le(zip, 1, 2);
    le(zip, quint32(cdSize), 4);
    le(zip, quint32(cdStart), 4);
    le(zip, 0, 2);
    return zip;
}

// A name flagged UTF-8 that is not (a damaged byte) would make readers refuse the whole copy: it keeps
// its bytes and loses the flag.
TEST_F(RepairOutcome, NameFlaggedUtf8ThatIsNotLosesTheFlag) {
    const QByteArray name("bad\xff.txt");
    const QString source = work.write(QStringLiteral("flagged.zip"), oneEntryZip(name, 0x0800, 0));
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));

    const RepairResult r = repairZipArchive(source, copy);
    ASSERT_EQ(r.code, ZipResult::Success);
    EXPECT_EQ(r.entriesSaved, 1);
    const QByteArray out = readFile(copy);
    const qsizetype cd = out.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(cd, 0);
    EXPECT_EQ(out[7] & 0x08, 0) << "local header flag";
    EXPECT_EQ(out[cd + 9] & 0x08, 0) << "central header flag";
    EXPECT_EQ(out.mid(30, name.size()), name);
    QString report;
    EXPECT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                                         "assert z.testzip() is None\n"
                                         "assert z.read(z.infolist()[0])==b'stored data\\n'\n"),
                          copy},
                         &report),
              0)
        << report.toStdString();
}

// An AES entry (method 99) without the extra field that says how to decrypt it cannot be read by
// anyone, and libzip refuses a whole archive holding one: it is left out, not copied.
TEST_F(RepairOutcome, AesEntryWithoutItsExtraFieldIsLeftOut) {
    const QString source = work.write(QStringLiteral("aes.zip"), oneEntryZip("secret.txt", 0x0001, 99));
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
    const RepairResult r = repairZipArchive(source, copy);
    EXPECT_EQ(r.code, ZipResult::ArchiveDamaged);
    ASSERT_EQ(r.dropped.size(), 1u);
    EXPECT_EQ(r.dropped[0].reason, RepairDropReason::HeaderDamaged);
    expectFiles(work, {QStringLiteral("aes.zip")});
}

TEST_F(RepairOutcome, WriteFailureLeavesNoFileBehind) {
    // A file size limit makes the copy fail part way, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const RepairResult r =
        repairZipArchive(archive("plain.zip"), work.filePath(QStringLiteral("REPAIR.ZIP")));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.code, ZipResult::CannotWriteFile);
    EXPECT_EQ(r.bytesWritten, 0);
    expectFiles(work, {});
}

} // namespace
