// Tests of libunrar.so through its exported entry points, loaded with dlopen as the program loads it.

#include "fuzz/rarcrc.h"
#include "rar/unrar/unrar.h"
#include "rarbuilder.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace tarnwick::test;
namespace fs = std::filesystem;

// The records must keep the published layout, so the maker's own library can stand in for ours.
static_assert(sizeof(RAROpenArchiveData) == 40);
// The program and the library share these records only through a pointer, so a field that moved
// would be read wrongly without any link error. OpenMode at 8 follows one 8-byte pointer, which
// ties these numbers to a 64-bit build.
static_assert(offsetof(RAROpenArchiveData, OpenMode) == 8);
static_assert(offsetof(RAROpenArchiveData, OpenResult) == 12);
static_assert(offsetof(RAROpenArchiveData, CmtBuf) == 16);
static_assert(offsetof(RAROpenArchiveData, CmtBufSize) == 24);
static_assert(offsetof(RAROpenArchiveData, CmtSize) == 28);
static_assert(offsetof(RAROpenArchiveData, CmtState) == 32);
static_assert(sizeof(RARHeaderData) == 584);
// The archive name before it takes 260 bytes and the entry name another 260, which puts Flags at
// 520.
static_assert(offsetof(RARHeaderData, FileName) == 260);
static_assert(offsetof(RARHeaderData, Flags) == 520);
static_assert(offsetof(RARHeaderData, PackSize) == 524);
static_assert(offsetof(RARHeaderData, UnpSize) == 528);
static_assert(offsetof(RARHeaderData, HostOS) == 532);
static_assert(offsetof(RARHeaderData, FileCRC) == 536);
static_assert(offsetof(RARHeaderData, FileTime) == 540);
static_assert(offsetof(RARHeaderData, UnpVer) == 544);
static_assert(offsetof(RARHeaderData, Method) == 548);
static_assert(offsetof(RARHeaderData, FileAttr) == 552);
// FileAttr ends at 556, and the pointer is aligned to 8 bytes, so 4 bytes of padding lie before
// it. The same alignment rounds the whole record from 580 up to 584.
static_assert(offsetof(RARHeaderData, CmtBuf) == 560);
static_assert(offsetof(RARHeaderData, CmtBufSize) == 568);
static_assert(offsetof(RARHeaderData, CmtSize) == 572);
static_assert(offsetof(RARHeaderData, CmtState) == 576);

namespace {

// The library is taken from the build folder, so the tests run against the one just built.
const char* const kLibrary = TARNWICK_BIN_DIR "/libunrar.so";

// Holds the library handle and one typed pointer for each entry point. A test reaches the library
// through these pointers, so nothing here is linked against it.
struct Api {
    void* handle = nullptr;
    RAROpenArchiveFn open = nullptr;
    RARCloseArchiveFn close = nullptr;
    RARReadHeaderFn readHeader = nullptr;
    RARProcessFileFn processFile = nullptr;
    RARSetChangeVolProcFn setChangeVolProc = nullptr;
    RARSetProcessDataProcFn setProcessDataProc = nullptr;
    RARSetPasswordFn setPassword = nullptr;

    // True only when all seven names were found. A null pointer left by a failed dlsym is caught
    // here instead of at the first call.
    bool loaded() const {
        return open && close && readHeader && processFile && setChangeVolProc && setProcessDataProc &&
               setPassword;
    }

    // The static is filled on the first call and shared by all tests in the process. The library
    // is not unloaded again, so the pointers stay valid to the end.
    static const Api& get() {
        static const Api api = [] {
            Api a;
            // RTLD_NOW resolves the library's own references at once, so a missing dependency
            // fails here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the
            // lookups of other libraries.
            a.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
            // All pointers are still null in this case, so loaded() is false and SetUp stops the
            // test with the loader's message.
            if (a.handle == nullptr)
                return a;
            a.open = reinterpret_cast<RAROpenArchiveFn>(dlsym(a.handle, "RAROpenArchive"));
            a.close = reinterpret_cast<RARCloseArchiveFn>(dlsym(a.handle, "RARCloseArchive"));
            a.readHeader = reinterpret_cast<RARReadHeaderFn>(dlsym(a.handle, "RARReadHeader"));
            a.processFile = reinterpret_cast<RARProcessFileFn>(dlsym(a.handle, "RARProcessFile"));
            a.setChangeVolProc =
                reinterpret_cast<RARSetChangeVolProcFn>(dlsym(a.handle, "RARSetChangeVolProc"));
            a.setProcessDataProc =
                reinterpret_cast<RARSetProcessDataProcFn>(dlsym(a.handle, "RARSetProcessDataProc"));
            a.setPassword = reinterpret_cast<RARSetPasswordFn>(dlsym(a.handle, "RARSetPassword"));
            return a;
        }();
        return api;
    }
};

// The callbacks carry no context, so their scripts and records are global.
struct VolumeScript {
    // The calls are kept in order, so a test can check both which volume was announced or asked
    // for and when. By default a question is answered with 0, which gives up, and a notice with 1,
    // which goes on.
    std::vector<std::pair<std::string, int>> calls; // name, mode
    int askAnswer = 0;
    int notifyAnswer = 1;
    std::string supply; // written into the name buffer when asked
} g_volumes;

// The name is recorded before supply can overwrite the buffer, so the record shows what the
// library asked for and not the answer. With an empty supply the buffer stays as it came.
int volumeCallback(char* name, int mode) {
    g_volumes.calls.emplace_back(name, mode);
    if (mode == RAR_VOL_ASK) {
        if (!g_volumes.supply.empty())
            std::strcpy(name, g_volumes.supply.c_str());
        return g_volumes.askAnswer;
    }
    return g_volumes.notifyAnswer;
}

// Collects the data of all entries of a walk without a separator between them. Tests compare it
// with the contents joined in archive order and clear it between walks.
QByteArray g_data;
int g_dataAnswer = 1;

int dataCallback(unsigned char* addr, int size) {
    g_data.append(reinterpret_cast<const char*>(addr), size);
    return g_dataAnswer;
}

// Keeps what was reported for one entry: the header, and the result of processing it. The name and
// flags are copied out of the header because the tests look at them most.
struct EntryResult {
    std::string name;
    unsigned flags = 0;
    int code = -1;
    RARHeaderData header{};
};

// The outcome of a walk: what opening gave, one result for each header read, and the code that
// ended the loop. An end of -1 means the archive never opened.
struct Walk {
    bool opened = false;
    unsigned openResult = 0;
    unsigned commentState = 0;
    std::string comment;
    std::vector<EntryResult> entries;
    int end = -1;

    // Takes the first entry of that name. An entry that was not met gives -1, which is none of the
    // codes the tests expect, so a missing entry fails the comparison and is not taken for a
    // success.
    int code(const std::string& name) const {
        for (const EntryResult& e : entries)
            if (e.name == name)
                return e.code;
        return -1;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const EntryResult& e : entries)
            out.push_back(e.name);
        return out;
    }
};

// The defaults extract without a password and without callbacks. Tests name only the fields they
// change, and designated initializers have to follow the order of declaration.
struct WalkOptions {
    int operation = RAR_EXTRACT;
    unsigned openMode = RAR_OM_EXTRACT;
    QString dest;
    const char* password = nullptr;
    bool volumeCallback = false;
    bool dataCallback = false;
    unsigned commentBufferSize = 65535;
};

// Drives the library the way the program does: open, set the callbacks and the password, then read
// a header and process the entry in turn until a header fails. It records results instead of
// judging them; the one thing it checks itself is the close.
Walk walk(const QString& archive, const WalkOptions& o) {
    const Api& api = Api::get();
    Walk w;
    // The records hold plain pointers into these local buffers, so the buffers have to live as
    // long as the calls that use them.
    QByteArray name = QFile::encodeName(archive);
    std::vector<char> comment(65536, '\0');
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = o.openMode;
    open.CmtBuf = comment.data();
    // The buffer has 65536 zeroed bytes and the library is told of at most 65535 by default, so
    // the text read below ends in a zero byte in any case.
    open.CmtBufSize = o.commentBufferSize;
    void* h = api.open(&open);
    w.openResult = open.OpenResult;
    w.commentState = open.CmtState;
    // State 1 is a comment that fitted. With ERAR_SMALL_BUF the buffer holds the part that did,
    // and that is kept as well.
    if (open.CmtState == 1 || open.CmtState == ERAR_SMALL_BUF)
        w.comment = std::string(comment.data());
    // Without a handle there is nothing to walk or to close.
    if (h == nullptr)
        return w;
    w.opened = true;
    // Callbacks and password are set before the first header is read, because reading a header can
    // already need a password.
    if (o.volumeCallback)
        api.setChangeVolProc(h, volumeCallback);
    if (o.dataCallback)
        api.setProcessDataProc(h, dataCallback);
    if (o.password != nullptr)
        api.setPassword(h, const_cast<char*>(o.password));
    QByteArray dest = QFile::encodeName(o.dest);
    for (;;) {
        EntryResult e;
        const int rc = api.readHeader(h, &e.header);
        // The normal end of the archive is a nonzero code too, so it lands in end just like an
        // error, and the tests tell them apart there.
        if (rc != 0) {
            w.end = rc;
            break;
        }
        e.name = e.header.FileName;
        e.flags = e.header.Flags;
        // An empty destination is passed as null. The code is stored and the loop goes on even
        // after a failure, which is how the tests see whether a damaged entry stops the ones
        // behind it.
        e.code = api.processFile(h, o.operation, o.dest.isEmpty() ? nullptr : dest.data(), nullptr);
        w.entries.push_back(e);
    }
    // Closing has to succeed after a failed or stopped walk as well as after a complete one.
    EXPECT_EQ(api.close(h), 0);
    return w;
}

// Names of temporary files of ours (".<name>.twk-<16 hex>.tmp") left over from a failed entry.
std::vector<std::string> leftovers(const QString& dir) {
    // The search is for the mark alone, so a file that carries it without the 16 hex digits is
    // listed too. The paths come out sorted, as the snapshot is a map.
    std::vector<std::string> out;
    for (const auto& [path, what] : snapshot(dir))
        if (path.find(".twk-") != std::string::npos)
            out.push_back(path);
    return out;
}

bool haveBsdtar() {
    return haveProgram(QStringLiteral("bsdtar"));
}

// Without names bsdtar extracts the whole archive. A failure is recorded but does not end the
// test, so the comparison after it still runs and shows what differs.
int bsdtarExtract(const QString& archive, const QString& dest, const QStringList& names = {}) {
    // The folder has to exist, as bsdtar changes into it before it extracts.
    QDir().mkpath(dest);
    QString output;
    const int rc =
        runProgram(QStringLiteral("bsdtar"), QStringList{"-xf", archive, "-C", dest} + names, &output);
    if (rc != 0)
        ADD_FAILURE() << "bsdtar: " << output.toStdString();
    return rc;
}

// Base of all tests here. The callback scripts and records are global, so they are put back to
// their defaults before each test; otherwise one test's answers would steer the next.
class UnrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test calls through a
        // null pointer.
        ASSERT_TRUE(Api::get().loaded()) << "cannot load " << kLibrary << ": " << dlerror();
        // bsdtar needs a UTF-8 locale for the names; the library sets its own.
        qputenv("LC_ALL", "C.UTF-8");
        g_volumes = VolumeScript{};
        g_data.clear();
        g_dataAnswer = 1;
    }
};

} // namespace

// ---- the exported interface ----------------------------------------------------------------------

TEST_F(UnrarTest, ExportsOnlyTheSevenEntryPoints) {
    // The check needs nm to list the dynamic symbols, and is skipped where the tool is not
    // installed.
    if (!haveProgram(QStringLiteral("nm")))
        GTEST_SKIP() << "nm is not installed";
    QString output;
    ASSERT_EQ(runProgram(QStringLiteral("nm"), {"-D", "--defined-only", kLibrary}, &output), 0)
        << output.toStdString();
    std::set<std::string> exported;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        // A defined symbol is listed as address, kind and name, so a line with another number of
        // parts is passed over.
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // Every kind of defined symbol counts: code, data, weak and unique ones.
        if (parts.size() == 3 && QStringLiteral("TDBRWVu").contains(parts[1]))
            exported.insert(parts[2].toStdString());
    }
    const std::set<std::string> expected{"RAROpenArchive", "RARCloseArchive",     "RARReadHeader",
                                         "RARProcessFile", "RARSetChangeVolProc", "RARSetProcessDataProc",
                                         "RARSetPassword"};
    // The sets have to be equal, so a symbol that leaks out of the library fails the test just as
    // a missing entry point does.
    EXPECT_EQ(exported, expected);
}

// A file that is not there and a folder cannot be opened as an archive file, while a readable file
// without a RAR signature is opened and then found to be no archive. The handle is null in all
// three cases and the code comes back in OpenResult.
TEST_F(UnrarTest, OpenFailuresGiveTheirCodes) {
    TempDir tmp;
    Walk missing = walk(tmp.filePath("none.rar"), {});
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.openResult, unsigned{ERAR_EOPEN});

    Walk notRar = walk(tmp.write("plain.rar", QByteArray(200, 'x')), {});
    EXPECT_FALSE(notRar.opened);
    EXPECT_EQ(notRar.openResult, unsigned{ERAR_BAD_ARCHIVE});

    // The folder has an archive's name, so only its kind can give it away.
    Walk folder = walk(tmp.mkdir("dir.rar"), {});
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.openResult, unsigned{ERAR_EOPEN});
}

// ---- real archives made by the RAR maker's archiver -------------------------------------------------

namespace {

// The list names the entries that cannot be extracted without a password. An empty list means that
// the archive has to come out whole.
struct FixtureCase {
    const char* file;
    std::vector<std::string> encrypted; // entries that need a password
};

const FixtureCase kFixtures[] = {
    {"rar4-basic.rar", {}},
    {"rar4-unicode.rar", {}},
    {"rar4-encrypted-data.rar", {"foo.txt", "bar.txt"}},
    {"rar5-compressed.rar", {}},
    {"rar5-multiple-files.rar", {}},
    {"rar5-solid.rar", {}},
    {"rar5-unicode.rar", {}},
    {"rar5-encrypted.rar", {"b.txt", "d.txt"}},
};

// The path is built even when the fixtures folder is missing, so the tests check fixturesDir()
// before they use it.
QString fixture(const char* name) {
    return fixturesDir() + QStringLiteral("/rar/") + QString::fromUtf8(name);
}

} // namespace

// Each archive is extracted twice, by the library and by bsdtar, and the folders are compared.
// Encrypted entries are left out of the comparison, but their codes and flags are checked on the
// way.
TEST_F(UnrarTest, FixturesExtractToTheBytesBsdtarGives) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    if (!haveBsdtar())
        GTEST_SKIP() << "bsdtar is not installed";
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        TempDir tmp;
        const QString ours = tmp.mkdir("ours");
        Walk w = walk(fixture(c.file), {.dest = ours});
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
        QStringList extracted;
        for (const EntryResult& e : w.entries) {
            // No password is set in this walk, so an encrypted entry has to report the missing
            // password, and its header has to carry the flag as well.
            const bool encrypted =
                std::find(c.encrypted.begin(), c.encrypted.end(), e.name) != c.encrypted.end();
            EXPECT_EQ(e.code, encrypted ? ERAR_MISSING_PASSWORD : 0) << e.name;
            EXPECT_EQ((e.flags & RHDF_ENCRYPTED) != 0, encrypted) << e.name;
            if (!encrypted)
                extracted << QString::fromStdString(e.name);
        }
        const auto mine = snapshot(ours);
        // With nothing extracted the names for bsdtar would be an empty list, which means the
        // whole archive, encrypted entries included. The case ends before that.
        if (extracted.isEmpty()) {
            EXPECT_TRUE(mine.empty());
            continue;
        }
        const QString theirs = tmp.filePath("theirs");
        // An archive with encrypted entries is given to bsdtar with the readable names only, as
        // the tool would stumble over the others.
        bsdtarExtract(fixture(c.file), theirs, c.encrypted.empty() ? QStringList{} : extracted);
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine, snapshot(theirs));
    }
}

TEST_F(UnrarTest, FixtureNamesMatchBsdtarListing) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    if (!haveBsdtar())
        GTEST_SKIP() << "bsdtar is not installed";
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        // Listing goes through the same header calls and skips each entry, so a code other than 0
        // would mean that skipping itself failed.
        Walk w = walk(fixture(c.file), {.operation = RAR_SKIP, .openMode = RAR_OM_LIST});
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
        std::set<std::string> ours;
        // The names are compared as sets, so their order and repeated names play no part.
        for (const EntryResult& e : w.entries) {
            EXPECT_EQ(e.code, 0);
            ours.insert(e.name);
        }
        QString output;
        ASSERT_EQ(runProgram(QStringLiteral("bsdtar"), {"-tf", fixture(c.file)}, &output), 0);
        std::set<std::string> theirs;
        for (QString line : output.split('\n', Qt::SkipEmptyParts)) {
            // bsdtar ends a folder's name with a slash and the library's header does not, so the
            // slash is cut off before the comparison.
            while (line.endsWith('/'))
                line.chop(1);
            theirs.insert(line.toStdString());
        }
        EXPECT_EQ(ours, theirs);
    }
}

TEST_F(UnrarTest, FixtureHeaderFields) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    Walk w = walk(fixture("rar4-basic.rar"), {.operation = RAR_SKIP, .openMode = RAR_OM_LIST});
    // The entries are picked by position below, so their number has to be right before any of them
    // is read.
    ASSERT_EQ(w.entries.size(), 5u);
    const RARHeaderData& text = w.entries[0].header;
    EXPECT_STREQ(text.FileName, "test.txt");
    EXPECT_EQ(text.UnpSize, 20u);
    EXPECT_EQ(text.HostOS, 3u);
    EXPECT_EQ(text.Method, 0x30u);
    // The mask keeps only the file type bits of the Unix mode, and 0100000 is a regular file. The
    // permissions are left unchecked.
    EXPECT_EQ(text.FileAttr & 0170000u, 0100000u);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(text.ArcName)).fileName(), "rar4-basic.rar");
    EXPECT_EQ(w.entries[3].name, "testdir");
    EXPECT_NE(w.entries[3].flags & RHDF_DIRECTORY, 0u);
    EXPECT_EQ(w.entries[0].flags & RHDF_DIRECTORY, 0u);

    Walk solid = walk(fixture("rar5-solid.rar"), {.operation = RAR_SKIP, .openMode = RAR_OM_LIST});
    ASSERT_GE(solid.entries.size(), 2u);
    // The flag is looked for on the second entry, because the first entry of a solid archive has
    // nothing before it to build on.
    EXPECT_EQ(solid.entries[1].flags & RHDF_SOLID, unsigned{RHDF_SOLID});
    EXPECT_EQ(solid.entries[1].header.UnpVer, 50u);
    EXPECT_EQ(solid.entries[1].header.FileCRC, 0x7e13b2c6u);
}

TEST_F(UnrarTest, EncryptedFixturesGivePasswordCodes) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    for (const char* file : {"rar4-encrypted-data.rar", "rar5-encrypted.rar"}) {
        SCOPED_TRACE(file);
        TempDir tmp;
        // No RAR decryption here, so a password set cannot be used either.
        Walk w = walk(fixture(file), {.dest = tmp.path(), .password = "12345678"});
        for (const EntryResult& e : w.entries) {
            // A password turns the code from missing to bad, and the entry still leaves no file.
            // The readable entries in the same archives are not looked at here.
            if (e.flags & RHDF_ENCRYPTED) {
                EXPECT_EQ(e.code, ERAR_BAD_PASSWORD) << e.name;
                EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QString::fromStdString(e.name)))) << e.name;
            }
        }
    }
}

// Only the first volume is passed to the walk. The library has to find the rest by name, announce
// each one and still give the same files as bsdtar does from the joined volumes.
TEST_F(UnrarTest, MultiVolumeFixturesExtractAndAnnounceEachVolume) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    if (!haveBsdtar())
        GTEST_SKIP() << "bsdtar is not installed";
    struct Set {
        const char* first;
        QString pattern;
        int count;
    };
    const Set sets[] = {{"rar4-multivolume.part1.rar", "rar4-multivolume.part%1.rar", 6},
                        {"rar5-multiarchive.part01.rar", "rar5-multiarchive.part0%1.rar", 8}};
    for (const Set& s : sets) {
        SCOPED_TRACE(s.first);
        // Both sets run inside one test, so the calls of the first have to be cleared before the
        // second.
        g_volumes = VolumeScript{};
        TempDir tmp;
        const QString ours = tmp.mkdir("ours");
        Walk w = walk(fixture(s.first), {.dest = ours, .volumeCallback = true});
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
        ASSERT_FALSE(w.entries.empty());
        for (const EntryResult& e : w.entries)
            EXPECT_EQ(e.code, 0) << e.name;

        std::vector<std::pair<std::string, int>> expected;
        // The count starts at 2 because the caller opened the first volume itself. A set of 6
        // volumes therefore gives 5 notices.
        for (int i = 2; i <= s.count; ++i)
            expected.emplace_back(
                QFile::encodeName(fixture(s.pattern.arg(i).toUtf8().constData())).toStdString(),
                RAR_VOL_NOTIFY);
        // Compares order, names and modes in one go. A question where a notice belongs would show
        // as a different mode.
        EXPECT_EQ(g_volumes.calls, expected);

        // bsdtar reads the volumes as one stream.
        QByteArray joined;
        for (int i = 1; i <= s.count; ++i)
            joined += readFile(fixture(s.pattern.arg(i).toUtf8().constData()));
        // The joined file goes into the case's own folder, beside the two output folders that are
        // compared, so it appears in neither snapshot.
        const QString whole = tmp.write("whole.rar", joined);
        bsdtarExtract(whole, tmp.filePath("theirs"));
        EXPECT_EQ(snapshot(ours), snapshot(tmp.filePath("theirs")));
    }
}

TEST_F(UnrarTest, DamagedFixturesAreReportedAndNotWritten) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    TempDir tmp;
    // A flipped byte in the packed data of a compressed entry.
    QByteArray flipped = readFile(fixture("rar5-compressed.rar"));
    // An empty file has no byte at half its size, so a failed read has to stop the test here.
    ASSERT_FALSE(flipped.isEmpty());
    // An XOR with a value other than 0 always changes the byte, whatever it was before.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    const QString dest = tmp.mkdir("flipped");
    Walk f = walk(tmp.write("flipped.rar", flipped), {.dest = dest});
    EXPECT_EQ(f.code("test.bin"), ERAR_BAD_DATA);
    // The archive gives no file at all, neither under the entry's name nor under a temporary one.
    EXPECT_TRUE(snapshot(dest).empty());

    // The end cut off, in the middle of the last entry.
    QByteArray cut = readFile(fixture("rar5-multiple-files.rar"));
    // The first two entries lie wholly before the cut and have to come out, and the third ends too
    // early. Its data is incomplete rather than wrong, yet the code is the same.
    cut.truncate(cut.size() * 2 / 3);
    const QString dest2 = tmp.mkdir("cut");
    Walk c = walk(tmp.write("cut.rar", cut), {.dest = dest2});
    EXPECT_EQ(c.code("test1.bin"), 0);
    EXPECT_EQ(c.code("test2.bin"), 0);
    EXPECT_EQ(c.code("test3.bin"), ERAR_BAD_DATA);
    EXPECT_FALSE(QFileInfo::exists(dest2 + "/test3.bin"));
    EXPECT_TRUE(leftovers(dest2).empty());
}

// Only 3 volumes of the set are copied, so the walk runs normally up to a known point and then
// finds the fourth missing.
TEST_F(UnrarTest, MissingVolumeOfAFixtureSetIsAskedFor) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    TempDir tmp;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("rar5-multiarchive.part0%1.rar").arg(i);
        tmp.write(QStringLiteral("set/") + name, readFile(fixture(name.toUtf8().constData())));
    }
    const QString dest = tmp.mkdir("out");
    Walk w = walk(tmp.filePath("set/rar5-multiarchive.part01.rar"), {.dest = dest, .volumeCallback = true});
    // The first entry ends in the second volume, the second runs on to the last.
    ASSERT_EQ(w.entries.size(), 2u);
    EXPECT_EQ(w.entries[0].code, 0);
    // The entry that runs into the missing volume fails with the open error, and the next header
    // read repeats it, which ends the walk.
    EXPECT_EQ(w.entries[1].code, ERAR_EOPEN);
    EXPECT_EQ(w.end, ERAR_EOPEN);
    // Notices for volumes 2 and 3 come first, so the question about the fourth is the call at
    // position 2. The script's default answer of 0 then gives up.
    ASSERT_EQ(g_volumes.calls.size(), 3u);
    const std::string fourth =
        QFile::encodeName(tmp.filePath("set/rar5-multiarchive.part04.rar")).toStdString();
    EXPECT_EQ(g_volumes.calls[2], std::make_pair(fourth, int{RAR_VOL_ASK}));
    // The first entry was complete before the gap and is kept, while the second had data in three
    // volumes and still leaves nothing.
    EXPECT_TRUE(QFileInfo::exists(dest + "/" + QString::fromStdString(w.entries[0].name)));
    EXPECT_FALSE(QFileInfo::exists(dest + "/" + QString::fromStdString(w.entries[1].name)));
    EXPECT_TRUE(leftovers(dest).empty());
}

// ---- archives made here, stored entries, RAR 4 and RAR 5 -------------------------------------------

namespace {

using Format = RarBuilder::Format;

// The remaining fields keep the builder's defaults: a Unix file, not split, with the CRC of
// exactly these bytes.
RarItem file(const QByteArray& name, const QByteArray& data) {
    RarItem item;
    item.name = name;
    item.data = data;
    return item;
}

// A repeatable pattern in which shifted or missing blocks show up in a comparison. With seed 3 it
// starts 3, 10, 17; the cast lets the sums wrap at 256.
QByteArray sample(int size, char seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7 + (i >> 5));
    return b;
}

// Runs each test once for RAR 4 and once for RAR 5. GetParam() picks the builder's format, and the
// expected results are the same for both unless a test says otherwise.
class GeneratedTest : public UnrarTest, public ::testing::WithParamInterface<Format> {
protected:
    // Puts the entry under test between two good ones, so a test can see that what came before is
    // kept and that the reader finds the entry after it. The last one lies in a folder that has no
    // entry of its own, so the folder has to be made on the way.
    QByteArray threeFiles(const RarItem& middle) const {
        RarBuilder b(GetParam());
        b.add(file("one.txt", "first file\n"));
        b.add(middle);
        b.add(file("dir/three.bin", sample(5000, 3)));
        return b.finish();
    }
};

} // namespace

TEST_P(GeneratedTest, StoredEntriesExtractAndBsdtarReadsTheSame) {
    TempDir tmp;
    RarBuilder b(GetParam());
    RarItem folder;
    // This folder has an entry of its own, ahead of the file inside it.
    folder.name = "dir";
    folder.directory = true;
    b.add(folder);
    b.add(file("one.txt", "first file\n"));
    b.add(file("dir/two.bin", sample(70000, 1))); // more than one block of data
    // An entry without data still has to give a file, with a length of 0.
    b.add(file("empty", ""));
    b.add(file("caf\xc3\xa9.txt", "utf-8 name"));
    const QString archive = tmp.write("a.rar", b.finish());
    const QString dest = tmp.mkdir("ours");

    Walk w = walk(archive, {.dest = dest});
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
    EXPECT_EQ(w.names(),
              (std::vector<std::string>{"dir", "one.txt", "dir/two.bin", "empty", "caf\xc3\xa9.txt"}));
    for (const EntryResult& e : w.entries)
        EXPECT_EQ(e.code, 0) << e.name;
    EXPECT_EQ(readFile(dest + "/dir/two.bin"), sample(70000, 1));
    EXPECT_EQ(w.entries[2].header.FileCRC, RarBuilder::crc32(sample(70000, 1)));
    EXPECT_EQ(w.entries[2].header.UnpSize, 70000u);
    // The time is the builder's default. It is an even number of seconds, so it also survives the
    // two-second steps of the RAR 4 time field.
    EXPECT_EQ(QFileInfo(dest + "/one.txt").lastModified().toSecsSinceEpoch(), 1600000000);
    EXPECT_TRUE(leftovers(dest).empty());

    // The library's own results are checked above in any case; the comparison with bsdtar only
    // adds to them where the tool is installed.
    if (haveBsdtar()) {
        bsdtarExtract(archive, tmp.filePath("theirs"));
        EXPECT_EQ(snapshot(dest), snapshot(tmp.filePath("theirs")));
    }
}

// The middle entry carries the CRC of other bytes. It fails alone: the entries on both sides are
// extracted and the walk reaches the normal end.
TEST_P(GeneratedTest, CrcMismatchGives12AndLaterEntriesGoOn) {
    TempDir tmp;
    RarItem bad = file("two.txt", "the stored bytes");
    bad.crcOverride = true;
    bad.crc = RarBuilder::crc32("other bytes");
    const QString archive = tmp.write("a.rar", threeFiles(bad));
    const QString dest = tmp.mkdir("out");
    // A file already there is not lost to a damaged entry.
    tmp.write("out/two.txt", "keep me");

    Walk w = walk(archive, {.dest = dest});
    EXPECT_EQ(w.code("one.txt"), 0);
    EXPECT_EQ(w.code("two.txt"), ERAR_BAD_DATA);
    EXPECT_EQ(w.code("dir/three.bin"), 0);
    EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
    // The old contents are still there, so the damaged data did not go over them before the CRC
    // was checked.
    EXPECT_EQ(readFile(dest + "/two.txt"), "keep me");
    EXPECT_EQ(readFile(dest + "/dir/three.bin"), sample(5000, 3));
    EXPECT_TRUE(leftovers(dest).empty());

    // Testing finds the same fault.
    Walk t = walk(archive, {.operation = RAR_TEST});
    EXPECT_EQ(t.code("one.txt"), 0);
    EXPECT_EQ(t.code("two.txt"), ERAR_BAD_DATA);
    EXPECT_EQ(t.code("dir/three.bin"), 0);
}

// The counterpart of the damaged case: here the CRC matches, and the file that was there before
// gives way to the new one.
TEST_P(GeneratedTest, ExistingFileIsReplacedWhenTheEntryChecksOut) {
    TempDir tmp;
    const QString archive = tmp.write("a.rar", threeFiles(file("two.txt", "new")));
    const QString dest = tmp.mkdir("out");
    tmp.write("out/two.txt", "old contents");
    Walk w = walk(archive, {.dest = dest});
    EXPECT_EQ(w.code("two.txt"), 0);
    EXPECT_EQ(readFile(dest + "/two.txt"), "new");
}

TEST_P(GeneratedTest, TruncatedArchiveGives12AndLeavesNoHalfFile) {
    TempDir tmp;
    RarBuilder b(GetParam());
    b.add(file("one.txt", "first file\n"));
    b.add(file("big.bin", sample(40000, 9)));
    QByteArray bytes = b.finish();
    // The last 20000 bytes are the end block, 7 bytes in RAR 4 and 8 in RAR 5, and almost half of
    // the data of big.bin. The header of big.bin stays whole, so the entry is met and fails only
    // when its data runs out.
    bytes.chop(20000);
    const QString archive = tmp.write("cut.rar", bytes);
    const QString dest = tmp.mkdir("out");
    Walk w = walk(archive, {.dest = dest});
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.code("one.txt"), 0);
    EXPECT_EQ(w.code("big.bin"), ERAR_BAD_DATA);
    EXPECT_FALSE(QFileInfo::exists(dest + "/big.bin"));
    EXPECT_TRUE(leftovers(dest).empty());

    // A header cut in two is reported as damage when read.
    RarBuilder c(GetParam());
    c.add(file("one.txt", "first file\n"));
    QByteArray head = c.finish();
    // Three bytes of the end block go and six others follow, so a header begins properly and
    // continues with bytes that are not its own. The entry before it is still good, and the fault
    // comes from the next header read.
    head.chop(3);
    head += QByteArray("\x01\x02\x03\x04\x05\x06", 6);
    Walk h = walk(tmp.write("head.rar", head), {.operation = RAR_TEST});
    EXPECT_EQ(h.code("one.txt"), 0);
    EXPECT_EQ(h.end, ERAR_BAD_DATA);
}

// What a killed extraction left in a folder goes with the next extraction into it; a file another
// extraction is writing (it holds the lock) stays.
TEST_P(GeneratedTest, StaleTemporaryFilesOfKilledRunsAreCleared) {
    TempDir tmp;
    const QString archive = tmp.write("a.rar", threeFiles(file("two.txt", "second")));
    const QString dest = tmp.mkdir("out");
    // This name and the next two have the full form with 16 hex digits. The first two have nobody
    // holding them, one in the destination itself and one in a folder that the extraction writes
    // to.
    const QString stale = tmp.write("out/.one.txt.twk-0123456789abcdef.tmp", "half a file");
    const QString staleBelow = tmp.write("out/dir/.three.bin.twk-fedcba9876543210.tmp", "half");
    const QString live = tmp.write("out/.two.txt.twk-00000000000000aa.tmp", "being written");
    // The part after the mark is not 16 hex digits, so the file does not count as one of the
    // library's own and has to stay.
    const QString notOurs = tmp.write("out/.two.txt.twk-XYZ.tmp", "someone else's");
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    // The lock belongs to this open file, and closing it would give the lock up. The descriptor
    // therefore stays open until the walk is over.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    // The files must be older than the extraction: it begins once the clock has passed them.
    struct stat st {};
    // This file was written last, so once the clock has passed its time it has passed the times of
    // the others as well.
    ASSERT_EQ(::stat(QFile::encodeName(notOurs).constData(), &st), 0);
    // Waits in a tight loop until the clock is strictly later. Seconds are compared first, and
    // nanoseconds only when the seconds are equal.
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec > st.st_ctim.tv_sec ||
            (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            break;
    }

    Walk w = walk(archive, {.dest = dest});
    ::close(liveFd);
    EXPECT_EQ(w.code("one.txt"), 0);
    EXPECT_EQ(w.code("dir/three.bin"), 0);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleBelow));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    // Both remaining names carry the mark, so both are listed. In sorted order the digit 0 comes
    // before the X.
    EXPECT_EQ(leftovers(dest),
              (std::vector<std::string>{".two.txt.twk-00000000000000aa.tmp", ".two.txt.twk-XYZ.tmp"}));
}

TEST_P(GeneratedTest, TestModeChecksWithoutWriting) {
    TempDir tmp;
    const QString archive = tmp.write("a.rar", threeFiles(file("two.txt", "second")));
    const QString dest = tmp.mkdir("out");
    // A destination is passed although testing writes nothing, so a file written by mistake would
    // be seen there.
    Walk w = walk(archive, {.operation = RAR_TEST, .dest = dest, .dataCallback = true});
    for (const EntryResult& e : w.entries)
        EXPECT_EQ(e.code, 0) << e.name;
    EXPECT_EQ(w.entries.size(), 3u);
    EXPECT_TRUE(snapshot(dest).empty());
    // The data callback is served in test mode as well, and gets the three contents one after the
    // other: 11, 6 and 5000 bytes.
    EXPECT_EQ(g_data, QByteArray("first file\nsecond") + sample(5000, 3));

    // List mode can test as well.
    Walk l = walk(archive, {.operation = RAR_TEST, .openMode = RAR_OM_LIST});
    EXPECT_EQ(l.code("dir/three.bin"), 0);
}

TEST_P(GeneratedTest, DataCallbackGetsTheBytesAndCanStop) {
    TempDir tmp;
    // The middle entry is large so that its data takes more than a single call, and the joined
    // pieces have to give it back without gaps.
    const QString archive = tmp.write("a.rar", threeFiles(file("two.bin", sample(150000, 5))));
    const QString dest = tmp.mkdir("out");
    Walk w = walk(archive, {.dest = dest, .dataCallback = true});
    EXPECT_EQ(w.code("two.bin"), 0);
    EXPECT_EQ(g_data, QByteArray("first file\n") + sample(150000, 5) + sample(5000, 3));

    // The first walk filled the buffer with all three entries, so it is emptied before the second
    // one.
    g_data.clear();
    g_dataAnswer = 0;
    const QString dest2 = tmp.mkdir("out2");
    Walk stopped = walk(archive, {.dest = dest2, .dataCallback = true});
    // The stop ends the operation: the entry is not kept, and no further header is read.
    ASSERT_EQ(stopped.entries.size(), 1u);
    EXPECT_EQ(stopped.entries[0].code, ERAR_UNKNOWN);
    EXPECT_EQ(stopped.end, ERAR_UNKNOWN);
    EXPECT_TRUE(snapshot(dest2).empty());
}

TEST_P(GeneratedTest, EncryptedEntryGivesPasswordCodes) {
    TempDir tmp;
    RarItem secret = file("secret.txt", sample(64, 2));
    // Only the header says that the entry is encrypted, and the bytes are plain. The library has
    // to go by the header and must not hand them out.
    secret.encrypted = true;
    const QString archive = tmp.write("a.rar", threeFiles(secret));
    const QString dest = tmp.mkdir("out");
    Walk w = walk(archive, {.dest = dest});
    ASSERT_EQ(w.entries.size(), 3u);
    EXPECT_EQ(w.entries[1].flags & RHDF_ENCRYPTED, unsigned{RHDF_ENCRYPTED});
    EXPECT_EQ(w.entries[0].flags & RHDF_ENCRYPTED, 0u);
    EXPECT_EQ(w.code("secret.txt"), ERAR_MISSING_PASSWORD);
    // The data of the refused entry was passed over correctly, since the entry after it is found
    // and extracted.
    EXPECT_EQ(w.code("dir/three.bin"), 0);
    EXPECT_FALSE(QFileInfo::exists(dest + "/secret.txt"));

    Walk p = walk(archive, {.operation = RAR_TEST, .password = "pw"});
    EXPECT_EQ(p.code("secret.txt"), ERAR_BAD_PASSWORD);
    EXPECT_EQ(p.code("dir/three.bin"), 0);
}

TEST_P(GeneratedTest, ArchiveCommentIsRead) {
    TempDir tmp;
    RarBuilder b(GetParam());
    // The comment goes in before the first entry and is read while the archive is opened, before
    // any header is asked for.
    b.comment("A comment\nof two lines");
    b.add(file("one.txt", "first file\n"));
    const QString archive = tmp.write("c.rar", b.finish());
    Walk w = walk(archive, {.operation = RAR_TEST});
    EXPECT_EQ(w.commentState, 1u);
    EXPECT_EQ(w.comment, "A comment\nof two lines");
    // The comment is stored like an entry under the name CMT, but the walk must not show it as
    // one.
    EXPECT_EQ(w.names(), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(w.code("one.txt"), 0);

    // Of the 5 bytes one goes to the closing zero, so 4 characters of the text are left: "A co".
    Walk small = walk(archive, {.operation = RAR_SKIP, .commentBufferSize = 5});
    EXPECT_EQ(small.commentState, unsigned{ERAR_SMALL_BUF});
    EXPECT_EQ(small.comment, "A co");

    Walk none = walk(tmp.write("n.rar", threeFiles(file("two", "2"))), {.operation = RAR_SKIP});
    EXPECT_EQ(none.commentState, 0u);
}

TEST_P(GeneratedTest, HostileNamesAndLinksStayInsideTheDestination) {
    TempDir tmp;
    RarBuilder b(GetParam());
    // Sets the target only and leaves the data empty. The RAR 4 writer then stores the target as
    // data, and the RAR 5 writer puts it into a link record.
    auto link = [](const QByteArray& name, const QByteArray& target) {
        RarItem item;
        item.name = name;
        item.symlink = true;
        item.linkTarget = target;
        return item;
    };
    RarItem sub;
    sub.name = "sub";
    sub.directory = true;
    RarItem windows = file("a\\..\\..\\win.txt", "backslashes");
    // The host value marks the name as one from Windows, where the backslash separates folders.
    // The library reports it with slashes, which is how the list of refused names below spells it.
    windows.hostOS = 2;
    b.add(file("../up.txt", "parent"));
    b.add(file("/tmp/tarnwick-abs.txt", "absolute"));
    b.add(windows);
    b.add(sub);
    b.add(link("out", "../outside"));          // points out
    b.add(link("abs", "/etc"));                // absolute target
    b.add(link("in", "sub"));                  // points inside: fine
    b.add(link("sub/up", ".."));               // back to the top, still inside: fine
    b.add(link("esc", "sub/up/../.."));        // leaves through a link
    b.add(file("in/through.txt", "via link")); // written through a link
    b.add(file("planted/z.txt", "via a link that was there before"));
    b.add(file("out/y.txt", "the refused link is not there to write through"));
    b.add(file("ok.txt", "fine"));
    RarItem zero; // the system would read the first component as ".." and make "top/made"
    // The length is given because the name contains a zero byte: two dots, the zero, x and /made
    // make 9 bytes. The header can show only what comes before the zero, so this entry is looked
    // up as .. further down.
    zero.name = QByteArray("..\0x/made", 9);
    zero.directory = true;
    b.add(zero);
    // A target is checked whole, as stored, and against what is on disk: the system would make
    // "sub/nul -> ..", and "planted" leads out.
    b.add(link("sub/nul", QByteArray("..\0x", 4)));
    b.add(link("through", "planted/x"));
    b.add(link("via", "in/x")); // through a link made above, inside: fine
    const bool rar5 = GetParam() == Format::Rar5;
    // Hard links have a record in RAR 5 only; the RAR 4 writer would store the entry as a plain
    // file.
    if (rar5) {
        RarItem hard;
        hard.hardLink = true;
        hard.name = "hl";
        hard.linkTarget = "planted"; // a second name for the link out
        b.add(hard);
        hard.name = "hl-ok";
        hard.linkTarget = "ok.txt";
        b.add(hard);
    }
    const QString archive = tmp.write("hostile.rar", b.finish());
    // The destination lies one level down in top, so that something written beside it still falls
    // inside the folder that is compared at the end.
    const QString dest = tmp.mkdir("top/dest");
    const QString outside = tmp.mkdir("outside");
    // The link is made before the walk and leads out of the destination. It stands for what an
    // extraction can find in a folder that is already in use.
    ASSERT_TRUE(QFile::link(outside, dest + "/planted"));

    Walk w = walk(archive, {.dest = dest});
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
    // The entry in/through.txt is refused although its link points inside, so writing through a
    // link is not allowed wherever it leads. Making a link whose target passes through an inner
    // link is allowed, as via shows.
    std::vector<std::string> refused{
        "../up.txt", "/tmp/tarnwick-abs.txt", "a/../../win.txt", "out", "abs",
        "esc",       "in/through.txt",        "planted/z.txt",   "..",  "sub/nul",
        "through"};
    std::vector<std::string> allowed{"sub", "in", "sub/up", "out/y.txt", "ok.txt", "via"};
    if (rar5) {
        refused.push_back("hl");
        allowed.push_back("hl-ok");
    }
    // A refused entry gives the create error and does not end the walk, as the entries after it
    // are checked as well.
    for (const std::string& name : refused)
        EXPECT_EQ(w.code(name), ERAR_ECREATE) << name;
    for (const std::string& name : allowed)
        EXPECT_EQ(w.code(name), 0) << name;

    // The snapshot marks a folder with D, a link with L and its target, and a file with F and its
    // contents. The refused link out is replaced by a real folder, made for out/y.txt.
    std::map<std::string, std::string> expected{
        {"dest", "D"},
        {"dest/sub", "D"},
        {"dest/in", "Lsub"},
        {"dest/sub/up", "L.."},
        {"dest/ok.txt", "Ffine"},
        {"dest/planted", "L" + outside.toStdString()},
        {"dest/out", "D"},
        {"dest/out/y.txt", "Fthe refused link is not there to write through"},
        {"dest/via", "Lin/x"}};
    if (rar5)
        expected["dest/hl-ok"] = "Ffine";
    // The whole tree has to match, so an unexpected file or link fails the test even when no line
    // here names it.
    EXPECT_EQ(snapshot(tmp.filePath("top")), expected);
    // The link planted still leads here, so an empty folder shows that nothing was written through
    // it.
    EXPECT_TRUE(snapshot(outside).empty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tarnwick-abs.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("up.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("win.txt")));
}

// The report's archive: a RAR 5 hard link "hl" to "pre", which stands in the destination already as a
// link to a file outside. A second name for that link would lead out as well.
TEST_F(UnrarTest, HardLinkToALinkThatWasThereIsRefused) {
    const QString archive =
        fixturesDir().isEmpty() ? QString() : fixturesDir() + "/hostile/rar5-hardlink-prelink.rar";
    if (archive.isEmpty() || !QFileInfo::exists(archive))
        GTEST_SKIP() << "hostile fixtures not present";
    TempDir tmp;
    const QString victim = tmp.write("outside/victim", "secret\n");
    const QString dest = tmp.mkdir("out");
    // The link points to a file and not to a folder, so a second name for it would give access to
    // the contents of that file.
    ASSERT_TRUE(QFile::link(victim, dest + "/pre"));
    Walk w = walk(archive, {.dest = dest});
    ASSERT_TRUE(w.opened);
    EXPECT_EQ(w.code("hl"), ERAR_ECREATE);
    EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
    const std::map<std::string, std::string> expected{{"out", "D"},
                                                      {"out/pre", "L" + victim.toStdString()},
                                                      {"outside", "D"},
                                                      {"outside/victim", "Fsecret\n"}};
    // The tree is compared from above the destination, which shows both that no hl was made and
    // that the file outside kept its contents.
    EXPECT_EQ(snapshot(tmp.path()), expected);
}

// libarchive ends the whole process when it cannot convert a name while errno says ENOMEM, even when
// that is only left over from something earlier: a name that is not UTF-8 must not end the caller.
TEST_P(GeneratedTest, StaleOutOfMemoryErrnoDoesNotEndTheCaller) {
    TempDir tmp;
    RarBuilder b(GetParam());
    b.add(file("good.txt", "data"));
    // The bytes 93 and 81 can only continue a UTF-8 character, and none was begun, so the name
    // cannot be converted.
    b.add(file("bad\x21\x93\x81.txt", "data"));
    const QString archive = tmp.write("bad.rar", b.finish());
    // Prepared before the child process starts, so the child only has to make the library calls.
    QByteArray name = QFile::encodeName(archive);
    // The calls run in a child process. If the library ended the process, the child would leave
    // with another status and the expectation would fail, while the test program itself goes on.
    // Status 0 is reached only past the loop and the close; 3 means the archive did not open.
    EXPECT_EXIT(
        {
            const Api& api = Api::get();
            RAROpenArchiveData open{};
            open.ArcName = name.data();
            open.OpenMode = RAR_OM_LIST;
            void* h = api.open(&open);
            RARHeaderData header{};
            if (h == nullptr)
                std::_Exit(3);
            while (api.readHeader(h, &header) == 0) {
                // Set again after each header, so the stale value is there when the library
                // handles this entry and moves on to the next.
                errno = ENOMEM;
                api.processFile(h, RAR_TEST, nullptr, nullptr);
            }
            api.close(h);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Calls the library directly, because walk passes no output name. The entries around the middle
// one are skipped, which also shows that skipping and extracting can be mixed in one pass.
TEST_P(GeneratedTest, DestNameIsTheFullOutputName) {
    TempDir tmp;
    const QString archive = tmp.write("a.rar", threeFiles(file("two.txt", "second")));
    const Api& api = Api::get();
    QByteArray name = QFile::encodeName(archive);
    RAROpenArchiveData open{};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    void* h = api.open(&open);
    ASSERT_NE(h, nullptr);
    RARHeaderData header{};
    ASSERT_EQ(api.readHeader(h, &header), 0);
    EXPECT_EQ(api.processFile(h, RAR_SKIP, nullptr, nullptr), 0);
    ASSERT_EQ(api.readHeader(h, &header), 0);
    EXPECT_STREQ(header.FileName, "two.txt");
    QByteArray target = QFile::encodeName(tmp.filePath("elsewhere/renamed.txt"));
    // The destination folder is null and the full name decides alone: the file gets a new name in
    // a folder that did not exist before.
    EXPECT_EQ(api.processFile(h, RAR_EXTRACT, nullptr, target.data()), 0);
    ASSERT_EQ(api.readHeader(h, &header), 0);
    EXPECT_EQ(api.processFile(h, RAR_SKIP, nullptr, nullptr), 0);
    // Once the third entry is done the next header read has to report the end, so the renamed
    // entry did not upset the position in the archive.
    EXPECT_EQ(api.readHeader(h, &header), ERAR_END_ARCHIVE);
    EXPECT_EQ(api.close(h), 0);
    EXPECT_EQ(readFile(tmp.filePath("elsewhere/renamed.txt")), "second");
}

TEST_P(GeneratedTest, LongNameIsCutInTheHeaderButExtractedWhole) {
    TempDir tmp;
    // 3 folders of 60 two-byte characters and a file: over 360 bytes, more than the header's field.
    QByteArray part;
    // Each folder name is 120 bytes long, which file systems accept for one component. Three of
    // them with their slashes and end.txt make 370 bytes.
    for (int i = 0; i < 60; ++i)
        part += "\xc3\xa9";
    const QByteArray name = part + "/" + part + "/" + part + "/end.txt";
    const QString archive = tmp.write("long.rar", threeFiles(file(name, "deep")));
    const QString dest = tmp.mkdir("out");
    Walk w = walk(archive, {.dest = dest});
    ASSERT_EQ(w.entries.size(), 3u);
    const std::string reported = w.entries[1].name;
    // The field has 260 bytes, and one of them is needed for the closing zero.
    EXPECT_LE(reported.size(), 259u);
    // Two folders and their slashes take 242 bytes, and each character after that takes 2, so a
    // cut between characters falls on an even length. The longest that fits is 258; 259 would
    // split a character.
    EXPECT_EQ(reported.size() % 2, 0u) << "cut inside a character";
    EXPECT_EQ(name.startsWith(QByteArray::fromStdString(reported)), true);
    EXPECT_EQ(w.entries[1].code, 0);
    // The name is cut only for the caller. The library keeps the full one and writes the file
    // there.
    EXPECT_EQ(readFile(dest + "/" + QString::fromUtf8(name)), "deep");
}

TEST_F(UnrarTest, EncryptedHeadersGivePasswordCodes) {
    TempDir tmp;
    const QString archive = tmp.write("hidden.rar", RarBuilder::headerEncryptedRar5());
    Walk w = walk(archive, {.operation = RAR_TEST});
    // The archive opens although its headers cannot be read. The fault shows at the first header,
    // so there are no entries and the code is found in end.
    ASSERT_TRUE(w.opened);
    EXPECT_TRUE(w.entries.empty());
    EXPECT_EQ(w.end, ERAR_MISSING_PASSWORD);
    Walk p = walk(archive, {.operation = RAR_TEST, .password = "pw"});
    EXPECT_EQ(p.end, ERAR_BAD_PASSWORD);
}

// libarchive reads some things ahead in one piece on the word of a header, before it looks at the size
// (gigabytes, in the headers a fuzzer found): a RAR 5 link target's length, a RAR 4 link's data. Our
// reader refuses a length beyond its header, or a link's data beyond the file, as a damaged header, and
// libarchive never sees it.
TEST_F(UnrarTest, SizesLibarchiveWouldReadAheadAreCheckedFirst) {
    // Each case names the bytes to look for in a freshly built archive and the bytes to put in
    // their place. The two have the same length, so nothing behind them moves.
    struct Case {
        const char* what;
        Format format;
        QByteArray find;
        QByteArray patch;
    };
    // In the RAR 4 rows 06 is the length of the word target, and 0x23 is 35, the header size with
    // the three letters of lnk. The bytes 00 00 00 40, lowest first, make 0x40000000, which is 1
    // GiB.
    const Case cases[] = {
        // the target's length and what follows it
        {"rar5 target one byte past", Format::Rar5, QByteArray("\x06targ", 5), QByteArray("\x07targ", 5)},
        {"rar5 target of 16 GiB", Format::Rar5, QByteArray("\x06targ", 5),
         QByteArray("\xff\xff\xff\xff\x0f", 5)},
        // the link record (size, type, link type, flags, target's length, target) made into a hash
        // record libarchive refuses and goes on after, then an owner record with a name of 16 GiB
        {"rar5 owner name after a refused record", Format::Rar5, QByteArray("\x0a\x05\x01\x00\x06target", 11),
         QByteArray("\x02\x02\x01\x07\x06\x01\xff\xff\xff\xff\x0f", 11)},
        // packed and unpacked sizes
        {"rar4 link of 1 GiB", Format::Rar4, QByteArray("\x06\0\0\0\x06\0\0\0", 8),
         QByteArray("\0\0\0\x40\x06\0\0\0", 8)},
        // flags, header size and sizes: the packed size counts without the flag that announces it
        {"rar4 link of 1 GiB, unflagged", Format::Rar4, QByteArray("\0\x80\x23\0\x06\0\0\0\x06\0\0\0", 12),
         QByteArray("\0\0\x23\0\0\0\0\x40\x06\0\0\0", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RarBuilder b(c.format);
        b.add(file("good.txt", "data"));
        RarItem link;
        link.name = "lnk";
        link.symlink = true;
        link.linkTarget = "target";
        b.add(link);
        b.add(file("after.txt", "more"));
        QByteArray bytes = b.finish();
        const qsizetype at = bytes.indexOf(c.find);
        // If the builder's layout changed, the bytes would not be found, and the test has to say
        // so instead of running with an archive that was never altered.
        ASSERT_GT(at, 0);
        bytes.replace(at, c.find.size(), c.patch);
        std::vector<uint8_t> fixed(bytes.begin(), bytes.end());
        // The patch breaks the CRC of the header it falls in. With the CRCs made right again, the
        // walk can fail only because of the size, which is the check this test is about.
        tarnwick::fuzz::fixRarHeaderCrcs(fixed);

        TempDir tmp;
        const QString archive = tmp.write(
            "big.rar", QByteArray(reinterpret_cast<const char*>(fixed.data()), qsizetype(fixed.size())));
        const QString dest = tmp.mkdir("out");
        Walk w = walk(archive, {.dest = dest});
        // The altered link is never handed out as an entry, and the good file behind it is not
        // reached either, because a damaged header ends the walk.
        EXPECT_EQ(w.names(), std::vector<std::string>{"good.txt"});
        EXPECT_EQ(w.code("good.txt"), 0);
        EXPECT_EQ(w.end, ERAR_BAD_DATA);
        EXPECT_EQ(snapshot(dest), (std::map<std::string, std::string>{{"good.txt", "Fdata"}}));
    }
}

// The second argument gives the two runs readable names, so a failure says which format it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Formats, GeneratedTest, ::testing::Values(Format::Rar4, Format::Rar5),
                         [](const auto& info) { return info.param == Format::Rar4 ? "Rar4" : "Rar5"; });

// ---- volume sets made here -------------------------------------------------------------------------

namespace {

// One way of numbering volumes: the format, and the names of the first two files. The label serves
// only as the test's name.
struct Scheme {
    const char* label;
    Format format;
    bool newNumbering;
    const char* first;
    const char* second;
};

// The second name has to be the one the library derives from the first. In the old numbering
// set.rar is followed by set.r00, while the others count up the part number and keep its width.
const Scheme kSchemes[] = {
    {"Rar4Old", Format::Rar4, false, "set.rar", "set.r00"},
    {"Rar4New", Format::Rar4, true, "set.part1.rar", "set.part2.rar"},
    {"Rar5", Format::Rar5, true, "set.part01.rar", "set.part02.rar"},
};

// Runs each test for all three numberings. The tests take the file names from the parameter, so
// their expectations hold for each scheme without a special case.
class VolumeTest : public UnrarTest, public ::testing::WithParamInterface<Scheme> {
protected:
    // A two-volume set in its own folder: a.txt, big.bin split over both volumes, c.txt.
    void makeSet(const TempDir& tmp) {
        const Scheme& s = GetParam();
        const QByteArray big = sample(30000, 4);
        const QByteArray part1 = big.left(12000);
        const QByteArray part2 = big.mid(12000);

        // The volume number is used by RAR 5 alone and the numbering flag by RAR 4 alone, so one
        // set of options can serve both formats.
        RarBuilder one(s.format, {.inSet = true, .first = true, .newNumbering = s.newNumbering, .number = 0});
        one.add(file("a.txt", "in the first volume"));
        RarItem head = file("big.bin", part1);
        head.splitAfter = true;
        head.unpackedSize = static_cast<uint64_t>(big.size());
        one.add(head);
        // Both volumes are written here, so a test that needs one to be missing moves it away
        // afterwards.
        tmp.write(QStringLiteral("set/") + s.first, one.finish(true));

        RarBuilder two(s.format,
                       {.inSet = true, .first = false, .newNumbering = s.newNumbering, .number = 1});
        // The same name as in the first volume, with the flag that says it continues, is what
        // joins the two pieces into one entry.
        RarItem tail = file("big.bin", part2);
        tail.splitBefore = true;
        tail.unpackedSize = static_cast<uint64_t>(big.size());
        tail.crcOverride = true;
        tail.crc = RarBuilder::crc32(big); // the last part carries the whole file's CRC
        two.add(tail);
        two.add(file("c.txt", "in the second volume"));
        tmp.write(QStringLiteral("set/") + s.second, two.finish(false));
    }
    QString first(const TempDir& tmp) const {
        return tmp.filePath(QStringLiteral("set/") + GetParam().first);
    }
    // Used both to move the volume away and to state the name the library has to announce or ask
    // for.
    QString second(const TempDir& tmp) const {
        return tmp.filePath(QStringLiteral("set/") + GetParam().second);
    }
};

} // namespace

TEST_P(VolumeTest, TwoVolumeSetExtracts) {
    TempDir tmp;
    makeSet(tmp);
    const QString dest = tmp.mkdir("out");
    Walk w = walk(first(tmp), {.dest = dest, .volumeCallback = true});
    ASSERT_TRUE(w.opened);
    // The split file appears once, although each volume has a header for it. The caller sees one
    // entry and gets the joined data.
    EXPECT_EQ(w.names(), (std::vector<std::string>{"a.txt", "big.bin", "c.txt"}));
    for (const EntryResult& e : w.entries)
        EXPECT_EQ(e.code, 0) << e.name;
    EXPECT_EQ(w.end, ERAR_END_ARCHIVE);
    // The reported header comes from the first part, which is the one marked as going on in the
    // next volume.
    EXPECT_EQ(w.entries[1].flags & RHDF_SPLITAFTER, unsigned{RHDF_SPLITAFTER});
    EXPECT_EQ(readFile(dest + "/big.bin"), sample(30000, 4));
    EXPECT_EQ(readFile(dest + "/c.txt"), "in the second volume");
    const std::vector<std::pair<std::string, int>> expected{
        {QFile::encodeName(second(tmp)).toStdString(), RAR_VOL_NOTIFY}};
    EXPECT_EQ(g_volumes.calls, expected);

    // Listing walks the same set.
    g_volumes = VolumeScript{};
    // Skipping the split entry has to cross into the second volume as well, so the notice is the
    // same as for an extraction.
    Walk l = walk(first(tmp), {.operation = RAR_SKIP, .openMode = RAR_OM_LIST, .volumeCallback = true});
    EXPECT_EQ(l.names(), (std::vector<std::string>{"a.txt", "big.bin", "c.txt"}));
    EXPECT_EQ(g_volumes.calls, expected);
}

TEST_P(VolumeTest, MissingVolumeAsksAndStopsWhenTheAnswerIsNotOne) {
    TempDir tmp;
    makeSet(tmp);
    const QString moved = tmp.filePath("elsewhere.rar");
    // The new name does not follow the numbering, so the library cannot find the volume by itself.
    ASSERT_TRUE(QFile::rename(second(tmp), moved));

    // Both values have to stop the walk, since only an answer of 1 means that the volume can be
    // tried.
    for (int answer : {0, -1}) {
        SCOPED_TRACE(answer);
        g_volumes = VolumeScript{};
        g_volumes.askAnswer = answer;
        // The answers 0 and -1 give the folders out1 and out0, so the second run does not see the
        // files of the first.
        const QString dest = tmp.mkdir(QStringLiteral("out%1").arg(answer + 1));
        Walk w = walk(first(tmp), {.dest = dest, .volumeCallback = true});
        ASSERT_GE(w.entries.size(), 2u);
        EXPECT_EQ(w.code("a.txt"), 0);
        EXPECT_EQ(w.code("big.bin"), ERAR_EOPEN);
        EXPECT_EQ(w.end, ERAR_EOPEN);
        ASSERT_FALSE(g_volumes.calls.empty());
        // The first call is already the question: a volume that cannot be opened is not announced.
        EXPECT_EQ(g_volumes.calls[0],
                  std::make_pair(QFile::encodeName(second(tmp)).toStdString(), int{RAR_VOL_ASK}));
        EXPECT_FALSE(QFileInfo::exists(dest + "/big.bin"));
        EXPECT_TRUE(leftovers(dest).empty());
    }

    // Without a callback the volume is simply missing.
    Walk none = walk(first(tmp), {.operation = RAR_TEST});
    // With nobody to ask, the result is the same open error as after a refusal.
    EXPECT_EQ(none.code("big.bin"), ERAR_EOPEN);
}

TEST_P(VolumeTest, MissingVolumeSuppliedByTheCallback) {
    TempDir tmp;
    makeSet(tmp);
    const QString moved = tmp.filePath("elsewhere.rar");
    ASSERT_TRUE(QFile::rename(second(tmp), moved));
    g_volumes.askAnswer = 1;
    // The callback writes this path over the name it was given, and the library has to open the
    // volume from there. The answer of 1 tells it to try.
    g_volumes.supply = QFile::encodeName(moved).toStdString();
    const QString dest = tmp.mkdir("out");
    Walk w = walk(first(tmp), {.dest = dest, .volumeCallback = true});
    EXPECT_EQ(w.code("big.bin"), 0);
    EXPECT_EQ(w.code("c.txt"), 0);
    EXPECT_EQ(readFile(dest + "/big.bin"), sample(30000, 4));
    // The question comes first, and then a notice that carries the supplied name instead of the
    // one derived from the first volume.
    ASSERT_EQ(g_volumes.calls.size(), 2u);
    EXPECT_EQ(g_volumes.calls[0].second, RAR_VOL_ASK);
    EXPECT_EQ(g_volumes.calls[1], std::make_pair(g_volumes.supply, int{RAR_VOL_NOTIFY}));
}

TEST_P(VolumeTest, NoticeAnsweredNotOneStops) {
    TempDir tmp;
    makeSet(tmp);
    // The volume is there and can be opened, but the answer to the notice is a refusal. The walk
    // stops with ERAR_UNKNOWN, as it does for a stop by the data callback, and not with the open
    // error.
    g_volumes.notifyAnswer = 0;
    const QString dest = tmp.mkdir("out");
    Walk w = walk(first(tmp), {.dest = dest, .volumeCallback = true});
    EXPECT_EQ(w.code("a.txt"), 0);
    EXPECT_EQ(w.code("big.bin"), ERAR_UNKNOWN);
    EXPECT_FALSE(QFileInfo::exists(dest + "/big.bin"));
}

// The label becomes part of the test's name, so it has to consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Schemes, VolumeTest, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.label); });
