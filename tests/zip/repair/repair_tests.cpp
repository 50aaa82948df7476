// The repair of damaged archives, on archives written by Python's zipfile and Info-ZIP zip and then
// damaged the ways real archives break. Every repaired copy is checked by Info-ZIP unzip, 7-Zip and
// Python's zipfile, and its entries compared byte for byte with the originals.

#include "zip/engine/repair.h"
#include "zip/engine/repair_verify.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <limits>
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

// Given to zip when encrypted.zip is made and to the checkers when its repaired copies are read,
// so both sides must use this one constant.
const QString Password = QStringLiteral("tarnwick-secret");

QString helperScript() {
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/zip/repair/zipcheck.py");
}

// Returns the exit code of the helper script. What it prints goes to out: JSON for the layout and
// check commands, or the text shown when a command fails.
int python(const QStringList& args, QString* out) {
    return runProgram(QStringLiteral("python3"), QStringList{helperScript()} + args, out);
}

// Where one entry lies in an archive, in bytes from the start of the file: its local header, and
// its compressed data behind the name and extra field. The damage below is aimed with these
// numbers, so they hold for the undamaged file and go stale once bytes are put in front.
struct EntryPlace {
    QString name;
    qint64 header = 0;
    qint64 data = 0;
    qint64 compressedSize = 0;
    bool encrypted = false;
};

// The span from centralDirectory to endRecord is what the tests overwrite as the directory. It
// takes in the ZIP64 end records as well when there are any, since those stand between the two.
struct Layout {
    std::vector<EntryPlace> entries;
    qint64 centralDirectory = 0;
    qint64 endRecord = 0;
    qint64 end = 0; // the ZIP64 end record when there is one, else the end record
};

// A helper failure is recorded as a test failure but does not stop the caller, which gets a Layout
// with no entries and zero offsets. Code that indexes entries should check their number first.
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
        // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, far beyond
        // the sizes used here.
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

// The same length and seed give the same bytes on each run, so a failing case can be repeated. The
// result has exactly n bytes, as the replacement swaps two bytes for two; overwriting a range with
// junk of its own length therefore moves nothing behind it.
QByteArray junk(qsizetype n, quint32 seed) {
    QByteArray b(n, '\0');
    QRandomGenerator rng(seed);
    for (char& c : b)
        c = char(rng.bounded(256));
    // Never a chance signature in the junk.
    b.replace("PK", "pk");
    return b;
}

// True only when the file opened and took the whole array. The file is closed when f goes out of
// scope, so other programs can read the bytes once this returns.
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
    // Lives as long as the static object in get, so the archives stay on disk while the tests use
    // them. ready turns true only after the last step of the constructor has worked; until then
    // reason holds the text for the skip.
    TempDir dir;
    bool ready = false;
    QString reason;

    // Problems are kept in reason instead of asserted, since GoogleTest's fatal assertions cannot
    // be used in a constructor. The tests turn them into a skip.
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
        // The password option covers a whole zip run, so the archive takes two: the first writes
        // stored.txt and big.bin encrypted, the second adds docs/deflated.txt without a password.
        // That gives the plain entry index 2, which the table of archives counts on for its
        // corrupted entry.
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

    // Made on the first call and shared from then on, also when making them failed: the tools are
    // not tried again.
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
    // A missing unzip or 7z is passed over without a message, so how much is checked depends on
    // the machine. The zipfile step depends on its option alone. An empty list comes back when
    // that step is off, when it failed (with a failure recorded) and when the copy has no entries.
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
        // 7z wants the password joined to the switch, while unzip above takes it as an argument of
        // its own.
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

// Keeps the order in which the repair reported the entries; a caller that does not care about it
// sorts the result.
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

// What the repair must report for one damaged archive. The defaults describe an intact one:
// applyDamage first fills saved with all names and then changes only what its damage costs.
struct Expected {
    int16_t code = ZipResult::Success;
    QStringList saved;
    QStringList dropped;
    // Stays true as long as the entries can be found through the directory. Cases where the file
    // must be scanned for local headers set it to false.
    bool usedCentralDirectory = true;
    bool attributesKept = true; // external attributes and host come back as the original had them
    qint64 prefix = 0;
};

// The label becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits and underscores.
struct DamageCase {
    const char* label;
    Damage damage;
};
// GoogleTest finds this through the argument's namespace; without it a failing case would be
// printed as raw bytes.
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

// Index 2 of the encrypted archive is docs/deflated.txt, which zip added without a password. Its
// data can be checked against the CRC, so the repair is able to notice the changed byte.
const ArchiveCase archiveCases[] = {
    {"python_seekable", "plain.zip", false, 1},
    {"python_streamed_descriptors", "streamed.zip", false, 1},
    {"infozip_encrypted", "encrypted.zip", true, 2},
};

// Damages its own copy of the bytes and returns it, and writes into e what the repair should make
// of it. The offsets in l belong to the undamaged archive. It needs at least two entries, and
// corruptIndex has to name one with data.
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
        // The cut falls in the middle of the second entry's data. The first entry is whole, the
        // second is still found by its header but dropped, and whatever came after is gone without
        // trace, so just two entries count as found.
        zip.truncate(l.entries[1].data + l.entries[1].compressedSize / 2);
        // Replaces the whole record: loss code, one name saved, one dropped, no directory, no
        // attributes. prefix is not given and falls back to 0.
        e = {ZipResult::RepairedWithLosses, {all[0]}, {all[1]}, false, false};
        break;
    case Damage::TruncatedInCentralDirectory:
        zip.truncate(l.centralDirectory + directoryLength / 2);
        e.usedCentralDirectory = false;
        e.attributesKept = false; // only the first records survive
        break;
    case Damage::TruncatedBeforeEndRecord:
        // Cutting at end rather than at endRecord takes a ZIP64 end record away too. The central
        // directory itself stays whole, which is why attributesKept is left true.
        zip.truncate(l.end);
        e.usedCentralDirectory = false; // found by scanning, attributes from the records met on the way
        break;
    case Damage::EndRecordOverwritten:
        // Four bytes are enough, as they are the signature by which the end record is recognised.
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
        // XOR with a value other than 0 changes the byte whatever it was. One wrong byte in the
        // middle of the data makes the entry fail its check, while its headers stay right.
        zip[p.data + p.compressedSize / 2] = char(zip[p.data + p.compressedSize / 2] ^ 0x55);
        e.code = ZipResult::RepairedWithLosses;
        e.saved.removeAll(p.name);
        e.dropped = {p.name};
        break;
    }
    case Damage::JunkPrepended:
        // Offsets stored in the archive count from the old start, so they are now 1000 too small.
        // The directory must still be used, with the shift reported as prefixBytes.
        zip.prepend(junk(1000, 5));
        e.prefix = 1000;
        break;
    case Damage::DirectoryOffsetsWrong: {
        // Every record points 12345 bytes past its local header: the headers must be searched for.
        auto get16 = [&](qint64 at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
        // A central record is 46 fixed bytes followed by name, extra field and comment, whose
        // lengths stand at 28, 30 and 32. A record with a 9-byte name and nothing else is thus 55
        // bytes long. The body changes only bytes 42 to 45, so the step to the next record is not
        // affected.
        for (qint64 p = l.centralDirectory; p < l.endRecord;
             p += 46 + get16(p + 28) + get16(p + 30) + get16(p + 32)) {
            // The local header offset is the four bytes at 42, joined here from two halves. An
            // offset of 100 becomes 12445, hex 309D, and is written back as 9D 30 00 00.
            const quint32 wrong = quint32(get16(p + 42) | get16(p + 44) << 16) + 12345;
            for (int i = 0; i < 4; ++i)
                zip[p + 42 + i] = char(wrong >> (8 * i));
        }
        e.usedCentralDirectory = false;
        break;
    }
    case Damage::JunkPrependedAndDirectoryOverwritten:
        // The order matters: the directory is overwritten at its old offset before the junk in
        // front moves it by 1000 bytes.
        zip.replace(l.centralDirectory, directoryLength, junk(directoryLength, 6));
        zip.prepend(junk(1000, 7));
        e.usedCentralDirectory = false;
        e.attributesKept = false;
        e.prefix = 1000;
        break;
    }
    return zip;
}

// Three archives times ten kinds of damage make thirty tests, each with one pair as its parameter.
class RepairTable : public ::testing::TestWithParam<std::tuple<ArchiveCase, DamageCase>> {};

TEST_P(RepairTable, CopyHoldsEveryIntactEntry) {
    Archives& a = Archives::get();
    if (!a.ready)
        GTEST_SKIP() << a.reason.toStdString();
    const auto& [archive, damage] = GetParam();
    const QString original = a.dir.filePath(QString::fromLatin1(archive.file));
    const Layout layout = layoutOf(original);
    // applyDamage reads entry 1 and the one at corruptIndex, which goes up to 2, so with fewer
    // than three entries it would index past the end.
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
    // Has to come just once and before the first entryStarted. located is -1 until then, so a
    // second call would fail the first check.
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
    // Entries start and complete in the same order, and dropped ones complete too, with saved
    // false. The comparisons with expected sort their names and so ask nothing about the order.
    EXPECT_EQ(started, completed);
    EXPECT_EQ(sorted(savedEvents), sorted(expected.saved));
    // Without a password the repair cannot check encrypted data, so it copies such entries and
    // counts them as unverified. For encrypted.zip that is 2 when intact and 1 when cut in the
    // second entry, where only stored.txt is saved.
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
    // External attributes stand in the central directory and not in the local headers, so they are
    // compared only where enough of the directory survived.
    check.attributes = expected.attributesKept;
    const QStringList inCopy = checkCopy(copy, original, check);
    EXPECT_EQ(sorted(inCopy), sorted(expected.saved));
    // Hidden files are listed too, so a temporary file left beside the copy would be seen.
    EXPECT_EQ(sorted(QDir(work.path()).entryList(QDir::Files | QDir::Hidden)),
              sorted({QStringLiteral("REPAIR.ZIP"), QStringLiteral("damaged.zip")}));
}

// Joins the two labels, as in python_seekable__junk_prepended, so that one combination can be
// picked with a test filter.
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

// bzip2.zip is the one row that is not saved by scanning. The AES row has both unzip and zipfile
// switched off, which leaves 7z as its only outside reader.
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

// Each fixture is repaired twice: as it is, read straight from the shared folder, and from a copy
// in the temporary folder whose directory is junk. The first run must go by the directory, the
// second must find the entries by their local headers.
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
    // The junk has the length of the range it replaces, so the end record stays where it was and
    // still points at the place where the directory used to be.
    damaged.replace(layout.centralDirectory, length, junk(length, 11));
    const QString source = work.write(QStringLiteral("damaged.zip"), damaged);
    const QString copy2 = work.filePath(QStringLiteral("scanned.zip"));
    r = repairZipArchive(source, copy2);
    EXPECT_FALSE(r.usedCentralDirectory);
    if (fc.savedByScan) {
        EXPECT_EQ(r.code, ZipResult::Success);
        EXPECT_EQ(r.entriesSaved, qint64(layout.entries.size()));
        // The original's attributes went with the directory, so the scanned copy is not compared
        // on them.
        check.attributes = false;
        checkCopy(copy2, original, check);
    } else {
        // Where the method cannot be checked, nothing proves that a scanned entry is whole, so it
        // is dropped as unverifiable. It is the only entry found, so nothing is left to save: the
        // code is ArchiveDamaged and no copy is written.
        EXPECT_EQ(r.code, ZipResult::ArchiveDamaged);
        ASSERT_EQ(r.dropped.size(), 1u);
        EXPECT_EQ(r.dropped[0].reason, RepairDropReason::Unverifiable);
        EXPECT_FALSE(QFileInfo::exists(copy2));
    }
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, RepairFixtures, ::testing::ValuesIn(fixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so cp932-names.zip turns into cp932_names_zip.
                             std::string n = info.param.file;
                             std::replace_if(
                                 n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

// ---------------------------------------------------------------------------------------------
// Nothing to save, refusals, abort and the destination.

class RepairOutcome : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the bodies may use the shared archives
    // without looking at ready.
    void SetUp() override {
        if (!Archives::get().ready)
            GTEST_SKIP() << Archives::get().reason.toStdString();
    }
    static QString archive(const char* name) {
        return Archives::get().dir.filePath(QString::fromLatin1(name));
    }
    // The folder holds exactly these files (no temporary file left behind).
    static void expectFiles(const TempDir& dir, QStringList names) {
        // Folders are not listed, so those a test has made do not count. Hidden files are, since a
        // temporary file may be hidden.
        EXPECT_EQ(sorted(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)),
                  sorted(names));
    }
    TempDir work;
};

TEST_F(RepairOutcome, NothingRecoverableWritesNoCopy) {
    const QByteArray plain = readFile(archive("plain.zip"));
    const Layout l = layoutOf(archive("plain.zip"));
    // Two kinds of failure: the first two rows hold no entry at all and give NotAZip, the other
    // two hold entries but none that is whole and give ArchiveDamaged with the names that were
    // lost.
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
             // Flips one bit in the middle of each entry that has data, then cuts the file at the
             // last entry's header. The cut also removes the directory, which would otherwise
             // still lead to the empty folder. The four entries left are the ones expected as
             // dropped.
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
        // Compared unsorted: the dropped entries are expected in the order they have in the
        // archive.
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
    // Both links are made outside sub, so the listing of sub below stays at one file. The hard
    // link is the difficult spelling: resolving its path does not lead to the source, so only the
    // identity of the file itself tells that they are the same.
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
        // Must stay 0: the refusal has to come before work on an entry begins, not when the copy
        // is about to be put in place.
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
        // large.zip holds first.txt and then large.bin. Between entries, the flag is raised when
        // first.txt completes; inside an entry, by the first progress report, which comes for
        // large.bin alone. Either way first.txt is the one completed entry when the repair stops.
        cb.shouldAbort = [&] { return abort; };
        cb.entryCompleted = [&](const RepairEntryStatus& s, bool) {
            completed << s.name;
            // Once true the flag stays true, so a later event cannot take the abort back.
            abort = abort || !c.insideEntry;
        };
        cb.entryProgress = [&](const RepairEntryStatus& s) {
            EXPECT_EQ(s.name, QStringLiteral("large.bin"));
            abort = abort || c.insideEntry;
        };
        const RepairResult r = repairZipArchive(archive("large.zip"), copy, cb);
        EXPECT_EQ(r.code, ZipResult::Aborted);
        EXPECT_EQ(completed, QStringList{QStringLiteral("first.txt")});
        // first.txt had already been handled when the abort came, yet the old file is untouched:
        // the destination may change only once a copy is complete.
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
    // Neighbouring reports may be equal, which is_sorted accepts, but they may not fall back. The
    // upper bound is 3 MiB, 3145728 bytes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 3 * 1024 * 1024);
    checkCopy(copy, archive("large.zip"), {});
}

TEST_F(RepairOutcome, DestinationThatCannotBeWritten) {
    // The parent folder is missing, and the repair answers with an error instead of creating it.
    EXPECT_EQ(
        repairZipArchive(archive("plain.zip"), work.filePath(QStringLiteral("missing/REPAIR.ZIP"))).code,
        ZipResult::CannotWriteFile);
    work.mkdir(QStringLiteral("folder.zip"));
    EXPECT_EQ(repairZipArchive(archive("plain.zip"), work.filePath(QStringLiteral("folder.zip"))).code,
              ZipResult::CannotWriteFile);
    // The folder in the way must survive. It does not show in the listing below, which takes files
    // alone.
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
    // An archive without entries is a success, unlike an empty file, which is not an archive at
    // all.
    EXPECT_EQ(r.entriesFound, 0);
    CheckOptions check;
    check.unzip = false; // unzip reports an empty archive as a warning
    EXPECT_TRUE(checkCopy(copy, archive("empty.zip"), check).isEmpty());
    EXPECT_EQ(readFile(copy), readFile(archive("empty.zip")));
}

// The end record counts entries in 16 bits, at most 65535, so 70000 need the ZIP64 records. They
// are repaired as written and again behind 1000 junk bytes, where the stored offsets are 1000 too
// small.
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
        // A ZIP64 archive without a comment ends with a 56-byte ZIP64 end record, a 20-byte
        // locator and the 22-byte end record, so the first of these starts 98 bytes before the end
        // of the file.
        EXPECT_EQ(bytes.mid(bytes.size() - 22 - 20 - 56, 4), QByteArray("PK\x06\x06"));
        if (source == shifted) { // the independent checks once: they take a while on this many entries
            CheckOptions check;
            check.crcOnly = true;
            EXPECT_EQ(checkCopy(copy, original, check).size(), 70000);
        }
    }
}

// One stored entry as a test writes it: name, flags, method and extra fields of each header.
struct RawEntry {
    // Both headers are written with the same name, flags and method, while each has its own extra
    // field, so a test can make them disagree there. The defaults describe a stored entry without
    // flags.
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    QByteArray localExtra;
    QByteArray centralExtra;
    QByteArray comment;
    // The low byte is version 2.0 and the high byte the system, here 0 for MS-DOS.
    quint16 madeBy = 20;
    quint32 external = 0;
};

// These 12 bytes have their CRC as a constant in rawZip, so the two have to be changed together.
const QByteArray rawData("stored data\n");

// Low byte first, as zip stores its numbers: 0x04034b50 in 4 bytes comes out as 50 4B 03 04, the
// letters PK and then 3 and 4. Bits of v above the given number of bytes are dropped.
void le(QByteArray& out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// The entries with the data `rawData`; without central directory and end record when `directory` is
// False (the repair then finds them by scanning).
QByteArray rawZip(const std::vector<RawEntry>& entries, bool directory = true) {
    const quint32 crc = 0x58fef134; // of `rawData`
    QByteArray zip;
    std::vector<quint32> offsets;
    for (const RawEntry& e : entries) {
        // Taken before the header is written, because the central record has to point at its first
        // byte. With an 8-byte name, no extra field and the 12 data bytes, the first entry takes
        // 30 + 8 + 12 = 50 bytes, so the second starts at 50.
        offsets.push_back(quint32(zip.size()));
        le(zip, 0x04034b50, 4);
        for (const quint32 v : {20u, quint32(e.flags), quint32(e.method), 0u, 0u})
            le(zip, v, 2); // version needed, flags, method, time, date
        // CRC, compressed size and real size. The sizes are equal because the data goes in as it
        // is, even when the entry claims another method.
        for (const quint32 v : {crc, quint32(rawData.size()), quint32(rawData.size())})
            le(zip, v, 4);
        le(zip, quint32(e.name.size()), 2);
        le(zip, quint32(e.localExtra.size()), 2);
        zip += e.name + e.localExtra + rawData;
    }
    if (!directory)
        return zip;
    const qsizetype cdStart = zip.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        le(zip, 0x02014b50, 4);
        for (const quint32 v : {quint32(e.madeBy), 20u, quint32(e.flags), quint32(e.method), 0u, 0u})
            le(zip, v, 2);
        for (const quint32 v : {crc, quint32(rawData.size()), quint32(rawData.size())})
            le(zip, v, 4);
        for (const qsizetype v :
             {e.name.size(), e.centralExtra.size(), e.comment.size(), qsizetype(0), qsizetype(0)})
            le(zip, quint32(v), 2); // name, extra, comment, disk, internal attributes
        le(zip, e.external, 4);
        le(zip, offsets[i], 4);
        zip += e.name + e.centralExtra + e.comment;
    }
    // Measured before the end record is added, as that does not belong to the directory.
    const qsizetype cdSize = zip.size() - cdStart;
    le(zip, 0x06054b50, 4);
    // Two 16-bit disk numbers in one call, both 0. The entry count follows twice, for this disk
    // and in total, which are the same in a single file.
    le(zip, 0, 4);
    le(zip, quint32(entries.size()), 2);
    le(zip, quint32(entries.size()), 2);
    le(zip, quint32(cdSize), 4);
    le(zip, quint32(cdStart), 4);
    le(zip, 0, 2);
    return zip;
}

// One stored entry with the given name, flags and method, in both headers.
QByteArray oneEntryZip(const QByteArray& name, quint16 flags, quint16 method) {
    RawEntry e;
    e.name = name;
    e.flags = flags;
    e.method = method;
    return rawZip({e});
}

// A WinZip AES extra field: version, vendor "AE", key size (1 to 3), the real method.
QByteArray aesField(quint16 method, int keySize = 3, quint16 version = 2, const char* vendor = "AE") {
    QByteArray f;
    le(f, 0x9901, 2);
    // Seven bytes follow: 2 version, 2 vendor, 1 key size, 2 method. aesField(8) is 01 99 07 00 02
    // 00 41 45 03 08 00. Nothing is checked here, so tests can pass a version, vendor or key size
    // that is not usable.
    le(f, 7, 2);
    le(f, version, 2);
    f += QByteArray(vendor, 2);
    f += char(keySize);
    le(f, method, 2);
    return f;
}

// Info-ZIP's Unicode path field: the name in UTF-8, for readers that find the CRC of the stored
// name in it (libzip then takes it as the name).
QByteArray unicodePathField(const QByteArray& storedName, const QByteArray& utf8Name) {
    // CRC-32 worked out bit by bit: start with all ones, shift right, XOR the polynomial in when
    // the bit shifted out was 1, and invert at the end. 0u - (crc & 1) is the mask for that,
    // either all ones or 0.
    quint32 crc = 0xffffffffu;
    for (const char c : storedName) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    QByteArray f;
    le(f, 0x7075, 2);
    // One version byte, four CRC bytes and the name: the 9 UTF-8 bytes that withUnicodePath passes
    // give a length of 14.
    le(f, quint32(5 + utf8Name.size()), 2);
    f += '\x01';
    le(f, ~crc, 4);
    return f + utf8Name;
}

// Info-ZIP's Unix owner field ("ux"), which Info-ZIP zip writes on Unix.
QByteArray unixOwnerField() {
    QByteArray f;
    le(f, 0x7875, 2);
    // One version byte, then twice a length byte of 4 with a 4-byte id: 1 + 5 + 5 = 11.
    le(f, 11, 2);
    f += '\x01';
    f += '\x04';
    le(f, 1000, 4);
    f += '\x04';
    le(f, 1000, 4);
    return f;
}

// An entry of a written archive, both headers as they are on disk.
struct WrittenEntry {
    // Central and local values are kept side by side because readers compare the two headers, and
    // the tests below check that they agree.
    quint16 madeBy = 0;
    quint16 centralFlags = 0;
    quint16 localFlags = 0;
    quint16 centralMethod = 0;
    quint16 localMethod = 0;
    quint32 external = 0;
    QByteArray centralName;
    QByteArray localName;
    QByteArray centralExtra;
    QByteArray localExtra;
};

// Finds the end record from the back and walks the directory it points to. Offsets are taken as
// they stand and ZIP64 fields are not read, so it suits small archives that begin at byte 0.
// Without an end record the list is empty.
std::vector<WrittenEntry> writtenEntries(const QByteArray& zip) {
    auto u16 = [&](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    std::vector<WrittenEntry> out;
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return out;
    // The directory's offset stands 16 bytes into the end record. The walk stops at the end record
    // or at the first bytes that are no central record, whichever comes first.
    for (qsizetype p = u32(end + 16); p < end && u32(p) == 0x02014b50;
         p += 46 + u16(p + 28) + u16(p + 30) + u16(p + 32)) {
        WrittenEntry w;
        w.madeBy = u16(p + 4);
        w.centralFlags = u16(p + 8);
        w.centralMethod = u16(p + 10);
        w.external = u32(p + 38);
        w.centralName = zip.mid(p + 46, u16(p + 28));
        w.centralExtra = zip.mid(p + 46 + u16(p + 28), u16(p + 30));
        // The local header has 30 fixed bytes, with the lengths of its name and extra field at 26
        // and 28. They are read from there and not from the central record, because the two extra
        // fields may differ in length.
        const qsizetype l = u32(p + 42);
        w.localFlags = u16(l + 6);
        w.localMethod = u16(l + 8);
        w.localName = zip.mid(l + 30, u16(l + 26));
        w.localExtra = zip.mid(l + 30 + u16(l + 26), u16(l + 28));
        out.push_back(w);
    }
    return out;
}

// The first extra field block with `id` (header included), or empty.
QByteArray extraBlock(const QByteArray& extra, quint16 id) {
    // Each block is two bytes of id, two of length and then the data, so the step is at least 4
    // and the loop ends. A length that runs past the field gives a shortened block, as mid stops
    // at the end. Two fields without the block compare as equal, both results being empty.
    for (qsizetype p = 0; p + 4 <= extra.size();) {
        const quint16 blockId = quint16(uchar(extra[p]) | uchar(extra[p + 1]) << 8);
        const qsizetype len = uchar(extra[p + 2]) | uchar(extra[p + 3]) << 8;
        if (blockId == id)
            return extra.mid(p, 4 + len);
        p += 4 + len;
    }
    return {};
}

// libzip's error opening `path` with its consistency checks (every local header read and compared
// with its central record), or 0.
int libzipCheckedOpenError(const QString& path) {
    int error = 0;
    // When the result is null, error holds libzip's code. An archive that did open is discarded,
    // which closes it without writing anything back.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (za)
        zip_discard(za);
    return za ? 0 : error;
}

// Python's zipfile opens `path` and lists it; with `test`, reads every entry against its CRC too.
int zipfileOpens(const QString& path, bool test, QString* report) {
    // A failed assertion or an exception ends Python with a code other than 0. The second argument
    // switches testzip on; callers leave it off for AES entries, which zipfile can list but not
    // read.
    return runProgram(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nz.namelist()\n"
                                      "assert sys.argv[2]=='0' or z.testzip() is None\n"),
                       path, test ? QStringLiteral("1") : QStringLiteral("0")},
                      report);
}

// A name flagged UTF-8 that is not (a damaged byte) would make readers refuse the whole copy: it keeps
// its bytes and loses the flag.
TEST_F(RepairOutcome, NameFlaggedUtf8ThatIsNotLosesTheFlag) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so flag 0x0800 claims something this name
    // cannot keep.
    const QByteArray name("bad\xff.txt");
    const QString source = work.write(QStringLiteral("flagged.zip"), oneEntryZip(name, 0x0800, 0));
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));

    const RepairResult r = repairZipArchive(source, copy);
    ASSERT_EQ(r.code, ZipResult::Success);
    EXPECT_EQ(r.entriesSaved, 1);
    const QByteArray out = readFile(copy);
    const qsizetype cd = out.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(cd, 0);
    // The flags are bytes 6 and 7 of the local header and 8 and 9 of the central record. Bit
    // 0x0800 lies in the upper byte, where it is 0x08.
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
    // Flag 0x0001 marks the entry as encrypted, and neither header has an extra field. As it is
    // the only entry, leaving it out leaves nothing to save, hence ArchiveDamaged and no copy.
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
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the repair can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // Only the soft limit is lowered, as it may be raised again up to the hard one without special
    // rights. The copy of plain.zip has to be larger than 100000 bytes for this to take effect.
    // The limit holds for the whole process, so it is put back before the checks.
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

// Damaged ZIP64 fields can claim sizes beyond 2^63 bytes: the totals reported stay in range (a sum of
// two such sizes once overflowed), and a compressed size near 2^64 does not wrap round to a place
// before the entry (the scan once started over there, without end).
TEST(RepairSizes, ClaimsBeyondTheLargestSizeAreSurvived) {
    // The first row is right about the 4 data bytes and wrong about the size. In the second,
    // 0xffffffffffffff00 is 2^64 - 256, so adding it steps back 256 bytes: the first entry's data
    // starts at 400 + 30 + 5 + 20 = 455, and the sum wraps round to 199, inside the junk.
    const struct {
        const char* label;
        quint64 compressedSize;
    } cases[] = {{"huge size", 4}, {"compressed size that wraps round", 0xffffffffffffff00ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray zip = junk(400, 51); // the wrapped end lands in here, before the first header
        for (int i = 0; i < 2; ++i) {
            le(zip, 0x04034b50, 4);
            for (const quint32 v : {45u, 0u, 0u, 0u, 0u})
                le(zip, v, 2); // version needed, flags, method stored, time, date
            for (const quint32 v : {0u, 0xffffffffu, 0xffffffffu})
                le(zip, v, 4); // CRC, sizes in the ZIP64 field
            le(zip, 5, 2);
            le(zip, 20, 2);
            zip += QByteArray("big") + char('0' + i) + '/';
            // The ZIP64 field: id 1 and 16 bytes, with the size and then the compressed size in 8
            // bytes each. Its 4-byte header brings it to the 20 bytes announced above.
            le(zip, 1, 2);
            le(zip, 16, 2);
            le(zip, 0x8b8b8b8bu, 4); // size 0x8b8b8b8b8b8b8b8b
            le(zip, 0x8b8b8b8bu, 4);
            le(zip, quint32(c.compressedSize), 4);
            le(zip, quint32(c.compressedSize >> 32), 4);
            zip += "data";
        }
        TempDir work;
        const QString source = work.write(QStringLiteral("claims.zip"), zip);
        qint64 located = -1;
        std::vector<qint64> sizes;
        RepairCallbacks cb;
        cb.entriesLocated = [&](qint64, qint64 bytes) { located = bytes; };
        cb.entryStarted = [&](const RepairEntryStatus& s) { sizes.push_back(s.size); };
        const RepairResult r = repairZipArchive(source, work.filePath(QStringLiteral("REPAIR.ZIP")), cb);
        EXPECT_EQ(r.code, ZipResult::ArchiveDamaged);
        EXPECT_EQ(r.dropped.size(), 2u);
        // Each claimed size is held at the largest qint64, and so is their sum, which would
        // overflow if it were simply added up.
        EXPECT_EQ(located, std::numeric_limits<qint64>::max());
        EXPECT_EQ(sizes, std::vector<qint64>(2, std::numeric_limits<qint64>::max()));
    }
}

// ---------------------------------------------------------------------------------------------
// What libzip compares: the UTF-8 flag against its own rule for names, the two headers of an entry
// against each other (method through the AES field), and the system that made an entry.

struct HeaderCase {
    // entry and directory make the source; utf8Kept, aes, system and external are what the copy
    // must show.
    const char* label;
    RawEntry entry;
    bool directory = true; // the central directory is there; else the entry is found by scanning
    bool utf8Kept = false;
    QByteArray aes; // the AES field both headers carry; for a method-99 entry, empty: left out
    int system = 0; // the high byte of "version made by"
    quint32 external = 0;
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.label;
}

// 3 << 8 | 30 is 798: system 3, Unix, and version 3.0. Unix keeps the file mode in the upper 16
// bits of the external attributes, here a regular file with rw-r--r--. The UTF-8 flag is set
// unless the caller passes other flags.
RawEntry named(const char* name, quint16 flags = 0x0800) {
    RawEntry e;
    e.name = QByteArray(name);
    e.flags = flags;
    e.madeBy = 3 << 8 | 30;
    e.external = 0100644u << 16;
    return e;
}

// The data stays the plain rawData, so such an entry serves for comparing headers but not for
// decrypting. The two fields are given apart so that they may disagree or be missing.
RawEntry aesEntry(const QByteArray& local, const QByteArray& central) {
    RawEntry e = named("secret.txt", 0x0001);
    e.method = 99;
    e.localExtra = local;
    e.centralExtra = central;
    return e;
}

// Sets the local field alone, which is enough for the scanning cases that use it, as no central
// record is written there.
RawEntry withExtra(RawEntry e, const QByteArray& extra) {
    e.localExtra = extra;
    return e;
}

// The field holds the CRC of the stored name, so it is made from e.name and no longer fits if the
// name is changed afterwards.
RawEntry withUnicodePath(RawEntry e, bool inLocal, bool inCentral) {
    const QByteArray field = unicodePathField(e.name, "\xc3\xa9t\xc3\xa9.txt");
    e.localExtra = inLocal ? field : QByteArray();
    e.centralExtra = inCentral ? field : QByteArray();
    return e;
}

RawEntry withComment(RawEntry e, const QByteArray& comment) {
    e.comment = comment;
    return e;
}

// The same mode that named gives its entries. Cases with a central record expect it back
// unchanged; a file found by scanning gets it when its local header has a Unix field.
const quint32 unixFile = 0100644u << 16;

// The name with byte 3 in it is written as two literals because the b would otherwise be read as
// part of the hex escape. As an example of a row, aes_fields_name_other_methods has method 12 in
// the local field and 8 in the central one, and both headers of the copy must say 8; found by
// scanning, with no central record, 12 stands.
const HeaderCase headerCases[] = {
    // The UTF-8 flag stays only on names (and comments) that libzip and strict readers take as UTF-8.
    {"control_byte",
     named("a\x03"
           "b"),
     true,
     false,
     {},
     3,
     unixFile},
    {"control_byte_found_by_scanning",
     named("a\x03"
           "b"),
     false,
     false,
     {},
     0,
     0},
    {"control_byte_at_the_end", named("file\x1f"), true, false, {}, 3, unixFile},
    {"invalid_byte", named("bad\xff.txt"), true, false, {}, 3, unixFile},
    {"sequence_cut_short", named("ab\xc3"), true, false, {}, 3, unixFile},
    {"overlong_form", named("x\xc0\xafy"), true, false, {}, 3, unixFile},
    {"surrogate", named("\xed\xa0\x80.txt"), true, false, {}, 3, unixFile},
    {"control_byte_in_comment", withComment(named("plain.txt"), "note\x01"), true, false, {}, 3, unixFile},
    {"tab", named("a\tb"), true, true, {}, 3, unixFile},
    {"two_byte_letter", named("caf\xc3\xa9"), true, true, {}, 3, unixFile},
    {"two_byte_letter_found_by_scanning", named("caf\xc3\xa9"), false, true, {}, 0, 0},
    {"four_byte_sign", named("\xf0\x9f\x98\x80.txt"), true, true, {}, 3, unixFile},
    // The Unicode path field replaces the name where libzip compares the headers: both get the
    // central record's.
    {"unicode_path_only_in_central_record",
     withUnicodePath(named("\x82t\x82.txt", 0), false, true),
     true,
     false,
     {},
     3,
     unixFile},
    {"unicode_path_only_in_local_header",
     withUnicodePath(named("\x82t\x82.txt", 0), true, false),
     true,
     false,
     {},
     3,
     unixFile},
    // One AES field in both headers: the central record's when usable, else the local header's.
    {"aes_fields_name_other_methods", aesEntry(aesField(12), aesField(8)), true, false, aesField(8), 3,
     unixFile},
    {"aes_central_field_of_unknown_vendor", aesEntry(aesField(8), aesField(8, 3, 2, "XY")), true, false,
     aesField(8), 3, unixFile},
    {"aes_central_field_of_bad_key_size", aesEntry(aesField(8, 1), aesField(8, 4)), true, false,
     aesField(8, 1), 3, unixFile},
    {"aes_field_only_in_central_record", aesEntry({}, aesField(8, 2)), true, false, aesField(8, 2), 3,
     unixFile},
    {"aes_field_only_in_local_header", aesEntry(aesField(8), {}), true, false, aesField(8), 3, unixFile},
    {"aes_found_by_scanning", aesEntry(aesField(12), {}), false, false, aesField(12), 0, 0},
    {"aes_no_usable_field", aesEntry(aesField(8, 3, 3), aesField(8, 0)), true, false, {}, 0, 0},
    // The system that made an entry: the central record's, else Unix when the local header holds a
    // Unix field (with ordinary permissions), else MS-DOS.
    {"made_on_ntfs",
     [] {
         // System 11 and attributes 0x20 must come back as the central record had them, and not as
         // the Unix or MS-DOS values that scanned entries get.
         RawEntry e = named("ntfs.txt", 0);
         e.madeBy = 11 << 8 | 63;
         e.external = 0x20;
         return e;
     }(),
     true,
     false,
     {},
     11,
     0x20},
    {"unix_field_found_by_scanning",
     withExtra(named("caf\xc3\xa9.txt", 0), unixOwnerField()),
     false,
     false,
     {},
     3,
     unixFile},
    {"unix_field_on_folder_found_by_scanning",
     withExtra(named("folder/", 0), unixOwnerField()),
     false,
     false,
     {},
     3,
     040755u << 16 | 0x10},
    {"no_unix_field_found_by_scanning", named("plain.txt", 0), false, false, {}, 0, 0},
};

class RepairHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RepairHeaders, CopyOpensInLibzipWithHeadersThatAgree) {
    const HeaderCase& c = GetParam();
    TempDir work;
    // With the directory, the copy's headers can draw on a central record and a local header;
    // without it, on the local header alone.
    const QString source = work.write(QStringLiteral("damaged.zip"), rawZip({c.entry}, c.directory));
    const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
    const RepairResult r = repairZipArchive(source, copy);
    // Expected to be 0 also when nothing could be saved, as this comes before the early return.
    EXPECT_EQ(r.copyCheckError, 0);
    const bool aes = c.entry.method == 99;
    // An empty expected field on a method 99 entry means that neither header had a usable one. The
    // entry is dropped, and without a copy the remaining checks have nothing to look at.
    if (aes && c.aes.isEmpty()) {
        EXPECT_EQ(r.code, ZipResult::ArchiveDamaged);
        ASSERT_EQ(r.dropped.size(), 1u);
        EXPECT_EQ(r.dropped[0].reason, RepairDropReason::HeaderDamaged);
        EXPECT_FALSE(QFileInfo::exists(copy));
        return;
    }
    ASSERT_EQ(r.code, ZipResult::Success);
    EXPECT_EQ(libzipCheckedOpenError(copy), 0);

    const std::vector<WrittenEntry> written = writtenEntries(readFile(copy));
    ASSERT_EQ(written.size(), 1u);
    const WrittenEntry& w = written[0];
    EXPECT_EQ(w.centralName, c.entry.name);
    EXPECT_EQ(w.localName, c.entry.name);
    EXPECT_EQ(w.centralFlags, w.localFlags);
    EXPECT_EQ((w.centralFlags & 0x0800) != 0, c.utf8Kept);
    EXPECT_EQ(w.centralMethod, w.localMethod);
    // For entries without AES the expected field is empty, so this check and the next also show
    // that none was added.
    EXPECT_EQ(extraBlock(w.centralExtra, 0x9901), c.aes);
    EXPECT_EQ(extraBlock(w.localExtra, 0x9901), c.aes);
    EXPECT_EQ(extraBlock(w.localExtra, 0x7075), extraBlock(w.centralExtra, 0x7075));
    // The central record decides: a path field found in the local header alone is gone from both
    // headers of the copy, and one found in the central record alone is in both.
    EXPECT_EQ(extraBlock(w.centralExtra, 0x7075), extraBlock(c.entry.centralExtra, 0x7075));
    EXPECT_EQ(w.madeBy >> 8, c.system);
    // Compared as a whole and not just the upper half: for the scanned folder that includes the
    // MS-DOS folder bit 0x10 beside the Unix mode 040755.
    EXPECT_EQ(w.external, c.external);

    // The independent readers take the copy too (an AES entry cannot be tested without its data).
    if (haveProgram(QStringLiteral("python3"))) {
        QString report;
        EXPECT_EQ(zipfileOpens(copy, !aes, &report), 0) << report.toStdString();
    }
    if (!aes && haveProgram(QStringLiteral("unzip"))) {
        QString report;
        EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), copy}, &report), 0)
            << report.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairHeaders, ::testing::ValuesIn(headerCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.label; });

// Names without the UTF-8 flag from Info-ZIP zip (made on Unix) read the same in Info-ZIP unzip after
// a repair, also when the central directory that says "made on Unix" is lost.
TEST(RepairInfoZipNames, ReadTheSameInUnzipAfterARepair) {
    if (!haveProgram(QStringLiteral("zip")) || !haveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "Info-ZIP zip and unzip are needed";
    TempDir work;
    work.write(QStringLiteral("s/caf\u00e9.txt"), "hello\n");
    work.write(QStringLiteral("s/\u00fcber/na\u00efve.txt"), "x\n");
    const QString original = work.filePath(QStringLiteral("original.zip"));
    QString out;
    ASSERT_EQ(runProgram(QStringLiteral("zip"), {QStringLiteral("-qr"), original, QStringLiteral("s")}, &out,
                         work.path()),
              0)
        << out.toStdString();
    const QByteArray bytes = readFile(original);
    // Conditions for the rest: if zip marked another system or set the UTF-8 flag, the cases below
    // would no longer be about unflagged names made on Unix.
    for (const WrittenEntry& w : writtenEntries(bytes)) {
        ASSERT_EQ(w.madeBy >> 8, 3) << "zip should mark its entries as made on Unix";
        ASSERT_EQ(w.centralFlags & 0x0800, 0) << "zip should not flag its names UTF-8";
    }
    auto listing = [](const QString& zip) {
        QString text;
        EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), zip}, &text), 0);
        // The first line holds the archive's path, which differs between original and copy;
        // without it the two texts can be compared whole.
        return text.section(QLatin1Char('\n'), 1); // without the "Archive:" line
    };
    const QString before = listing(original);
    ASSERT_TRUE(before.contains(QStringLiteral("caf\u00e9.txt"))) << before.toStdString();

    const Layout l = layoutOf(original);
    const qint64 length = l.endRecord - l.centralDirectory;
    QByteArray overwritten = bytes;
    // Destroys the directory and leaves the end record in place. The third case below is the
    // reverse, with the directory whole and the end record cut off.
    overwritten.replace(l.centralDirectory, length, junk(length, 41));
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {{"intact", bytes},
                 {"directory overwritten", overwritten},
                 {"cut before the end record", bytes.left(l.endRecord)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString source = work.write(QStringLiteral("damaged.zip"), c.bytes);
        const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
        ASSERT_EQ(repairZipArchive(source, copy).code, ZipResult::Success);
        EXPECT_EQ(listing(copy), before);
        // Holds for the case with a junk directory too, where the local header's Unix field is
        // what is left to tell the system.
        for (const WrittenEntry& w : writtenEntries(readFile(copy)))
            EXPECT_EQ(w.madeBy >> 8, 3) << w.centralName.toStdString();
        checkCopy(copy, original, {});
    }
}

// The hostile fixtures the fuzzer and users found: each repaired copy opens in libzip with its
// consistency checks, and in Info-ZIP unzip and Python's zipfile.
TEST(RepairHostileFixtures, CopiesOpenInEveryReader) {
    const QString folder = tarnwick::test::fixturesDir() + QStringLiteral("/hostile/");
    if (tarnwick::test::fixturesDir().isEmpty() || !QFileInfo::exists(folder))
        GTEST_SKIP() << "the hostile fixtures are not there";
    // A loss code still comes with a copy, as something was saved, so all three rows go through
    // the same checks for an existing file that libzip opens.
    const struct {
        const char* file;
        int16_t code;
        bool aes; // only listed: its data cannot be tested without the password
    } cases[] = {
        {"utf8-ctl-name.zip", ZipResult::Success, false},
        {"repair-incons.zip", ZipResult::RepairedWithLosses, false},
        {"repair-aes-extra.zip", ZipResult::Success, true},
    };
    TempDir work;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString copy = work.filePath(QStringLiteral("REPAIR.ZIP"));
        const RepairResult r = repairZipArchive(folder + QString::fromLatin1(c.file), copy);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.copyCheckError, 0);
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(libzipCheckedOpenError(copy), 0);
        for (const WrittenEntry& w : writtenEntries(readFile(copy))) {
            EXPECT_EQ(w.centralFlags, w.localFlags);
            EXPECT_EQ(extraBlock(w.centralExtra, 0x9901), extraBlock(w.localExtra, 0x9901));
        }
        QString report;
        if (haveProgram(QStringLiteral("python3"))) {
            EXPECT_EQ(zipfileOpens(copy, !c.aes, &report), 0) << report.toStdString();
        }
        if (!c.aes && haveProgram(QStringLiteral("unzip"))) {
            EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), copy}, &report), 0)
                << report.toStdString();
        }
    }
}

// The check a copy must pass before it is reported: libzip's refusals come back as its error codes.
TEST(RepairCopyCheck, RefusesWhatTheReaderRefuses) {
    RawEntry good = named("good.txt", 0);
    // The local field says method 12 and the central one 8. The repair settles such a disagreement
    // in its copies; here it is left in place so that the check has something to refuse.
    const RawEntry aes = aesEntry(aesField(12), aesField(8));
    // entries is the number the copy is supposed to hold. An archive with one entry and a claim of
    // 2 is refused with ZIP_ER_INCONS, the same code as for headers that disagree.
    const struct {
        const char* label;
        QByteArray bytes;
        uint64_t entries;
        int error;
    } cases[] = {
        {"sound", rawZip({good, named("caf\xc3\xa9")}), 2, 0},
        {"a name twice (kept, the reader takes it)", rawZip({good, good}), 2, 0},
        {"flagged name with a control byte",
         rawZip({named("a\x03"
                       "b")}),
         1, ZIP_ER_INCONS},
        {"AES fields that disagree", rawZip({aes}), 1, ZIP_ER_INCONS},
        {"another number of entries", rawZip({good}), 2, ZIP_ER_INCONS},
        {"not an archive", QByteArray("no archive here"), 0, ZIP_ER_NOZIP},
    };
    TempDir work;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile f(work.write(QStringLiteral("copy.zip"), c.bytes));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Works on an open descriptor and returns 0 or libzip's code. f goes on owning the
        // descriptor: the lseek below would return -1 if the check had closed it.
        EXPECT_EQ(repair::checkCopyOpens(f.handle(), c.entries), c.error);
        EXPECT_GE(::lseek(f.handle(), 0, SEEK_CUR), 0) << "the descriptor stays open";
    }
}

} // namespace
