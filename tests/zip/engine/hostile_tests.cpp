// Hostile archives read by the engine: zip bombs (overlapping entries, data past its declared size),
// a full disk, and names that libzip would refuse the whole archive for. The archives are made by
// rawzip.py beside this file, which controls every field of the headers.

#include "enginetest.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Runs `statements` (which set `entries`, and `options` for build()) and writes the archive.
void makeArchive(const QString& archive, const QString& statements) {
    // One arg() call fills in all three markers in a single pass, so a "%1" inside `statements`
    // would not be replaced in turn. `options` starts out empty so that statements setting just
    // `entries` still work when build() unpacks it.
    const QString script =
        QStringLiteral("import sys\nsys.path.insert(0, '%1')\n"
                       "from rawzip import Entry as E, build, dostime\n"
                       "options = {}\n%2\n"
                       "open('%3', 'wb').write(build(entries, **options))\n")
            .arg(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/zip/engine"), statements, archive);
    QString out;
    // The script's output goes into the failure message, so a mistake in `statements` can be
    // traced to its Python line.
    ASSERT_EQ(python(script, &out), 0) << out.toStdString();
}

// Every name below `root` (hidden ones too), sorted, folders included.
// Every name below `root`, byte for byte (names that are not UTF-8 are kept as the engine keeps them).
void collectTree(const QByteArray& root, const QString& prefix, QStringList& names) {
    // readdir() hands out names as raw bytes, which Qt's directory classes would lose for names
    // that are not UTF-8.
    DIR* d = ::opendir(root.constData());
    // A folder that cannot be opened adds no names, so a missing target looks the same as an empty
    // one.
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // Two forms of the path grow side by side: raw bytes to open folders with, the decoded
        // form to report. A file "d/f" gives both "d" and "d/f".
        const QString relative = prefix + decodeNativeName(name);
        names << relative;
        // A symbolic link has a type of its own, so it is listed but not followed, and a link to a
        // parent cannot make the recursion endless.
        if (e->d_type == DT_DIR)
            collectTree(root + '/' + name, relative + u'/', names);
    }
    ::closedir(d);
}

// readdir() promises no order, so the names are sorted before tests compare them with fixed lists.
// Those lists must be in the same QString order.
QStringList treeOf(const QString& root) {
    QStringList names;
    collectTree(encodeNativeName(root), QString(), names);
    names.sort();
    return names;
}

struct Extraction {
    int16_t result = -1;
    EventLog log;
};

// Uses a new engine for each call, so no queue or option carries over from an earlier extraction.
// The log is attached before Extract() runs, so that events from its very start are caught.
Extraction extract(const QString& archive, const QString& folder,
                   const QString& names = QStringLiteral("*")) {
    Extraction r;
    auto zip = foregroundEngine();
    record(*zip, r.log);
    zip->ZipFilename = archive;
    zip->FilesToProcess = names;
    zip->UnzipToFolder = folder;
    r.result = zip->Extract();
    return r;
}

// With `readData` false this is the quick test. It still finds overlapping records, but an entry
// whose data disagrees with its declared size passes, as the table in the Bombs test shows.
int16_t testArchive(const QString& archive, bool readData) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = QStringLiteral("*");
    return zip->TestArchive(readData);
}

struct Listing {
    int16_t result = -1;
    QStringList names;
    QStringList comments;
};

// Collects the listing through the OnListingFile callback, which appends a name and its comment
// together, so the same index in both lists belongs to one entry. The callback captures `l` by
// reference, so it must not outlive this call.
Listing list(const QString& archive) {
    Listing l;
    ZipEngine zip(ZipEngine::Preset::X3);
    zip.OnListingFile = [&l](const QString& name, int64_t, int64_t, int16_t, int32_t, uint32_t, int32_t, bool,
                             const QDateTime&, const QDateTime&, const QDateTime&, int32_t,
                             const QString& comment) {
        l.names << name;
        l.comments << comment;
    };
    zip.ZipFilename = archive;
    zip.FilesToProcess = QStringLiteral("*");
    l.result = zip.ListArchive();
    return l;
}

// The log writes the start of an entry as "file <name> start", so the prefix "file " is enough to
// tell that work on some entry began.
bool anyFileStarted(const EventLog& log) {
    for (const QString& line : log.lines)
        if (line.startsWith(QLatin1String("file ")))
            return true;
    return false;
}

// Gives an empty string both when there is no fixtures folder and when this one file is absent, so
// callers need one isEmpty() check to decide on skipping.
QString fixture(const char* name) {
    const QString dir = fixturesDir();
    if (dir.isEmpty())
        return QString();
    const QString path = dir + QStringLiteral("/hostile/") + QLatin1String(name);
    return QFile::exists(path) ? path : QString();
}

} // namespace

// ---- Bombs ------------------------------------------------------------------------------------

TEST(Bombs, OverlappingOrOversizedEntriesAreRefused) {
    struct Case {
        const char* what;
        const char* statements; // python setting `entries` (and `options`)
        // Bad entries count here too: a listing goes by the records alone and succeeds even for
        // archives that extraction refuses.
        int listed;             // entries the listing shows (it reads no data)
        int16_t extractResult;
        // Must be in sorted order, since it is compared directly with treeOf(). Empty means that
        // not even a partial file may stay behind.
        QStringList kept; // the target folder afterwards
        int16_t testResult;
        // Differs from `testResult` just where the fault shows up on reading the data. Overlaps
        // are visible in the records, so both tests report them.
        int16_t quickTestResult; // TestArchive(false)
    };
    // The first case packs 9 * 200000 = 1.8 MB once and points three records at offset 0, so
    // unpacking it naively would write 5.4 MB. In the second, the inner entry's offset is the 30
    // bytes of a local header plus the 9 of "outer.bin", so 39, the first byte of the outer
    // entry's stored data. Overlaps condemn the whole archive, "after.txt" included, while a false
    // size costs its own entry and "good.txt" is still written. The case with ZIP64 entries side
    // by side guards against taking valid records for overlaps.
    const QList<Case> cases = {
        {"three records pointing at one entry",
         "big = b'zip bomb ' * 200000\n"
         "entries = [E('k1', big), E('k2', big, offset=0), E('k3', big, offset=0), E('after.txt', b'after')]",
         4,
         ZipResult::ArchiveDamaged,
         {},
         ZipResult::ArchiveDamaged,
         ZipResult::ArchiveDamaged},
        {"an entry inside another's stored data",
         "inner = E('inner.txt', b'inner data ' * 1000)\n"
         "outer = E('outer.bin', inner.local(*dostime()), method=0)\n"
         "inner.offset = 30 + len(outer.name)\n"
         "entries = [outer, inner]",
         2,
         ZipResult::ArchiveDamaged,
         {},
         ZipResult::ArchiveDamaged,
         ZipResult::ArchiveDamaged},
        {"ZIP64 records pointing at one entry",
         "big = b'zip bomb ' * 200000\n"
         "entries = [E('a.bin', big), E('b.bin', big, offset=0)]\noptions = {'zip64': True}",
         2,
         ZipResult::ArchiveDamaged,
         {},
         ZipResult::ArchiveDamaged,
         ZipResult::ArchiveDamaged},
        {"ZIP64 records of entries side by side",
         "entries = [E('a.txt', b'first ' * 100), E('b.txt', b'second')]\noptions = {'zip64': True}",
         2,
         ZipResult::Success,
         {"a.txt", "b.txt"},
         ZipResult::Success,
         ZipResult::Success},
        {"deflated data inflating past its declared size",
         "entries = [E('liar.bin', b'\\0' * 3000000, usize=1024), E('good.txt', b'good\\n')]",
         2,
         ZipResult::EntryDamaged,
         {"good.txt"},
         ZipResult::EntryDamaged,
         ZipResult::Success},
        {"stored data longer than its declared size",
         "entries = [E('liar.txt', b'y' * 5000, method=0, usize=100), E('good.txt', b'good\\n')]",
         2,
         ZipResult::EntryDamaged,
         {"good.txt"},
         ZipResult::EntryDamaged,
         ZipResult::Success},
        {"data ending before its declared size",
         "entries = [E('short.txt', b'x' * 1000, usize=5000), E('good.txt', b'good\\n')]",
         2,
         ZipResult::EntryDamaged,
         {"good.txt"},
         ZipResult::EntryDamaged,
         ZipResult::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString archive = dir.filePath("bomb.zip");
        makeArchive(archive, QString::fromUtf8(c.statements));
        const Listing l = list(archive);
        EXPECT_EQ(l.result, ZipResult::Success);
        EXPECT_EQ(l.names.size(), c.listed);

        const Extraction r = extract(archive, dir.mkdir("out"));
        EXPECT_EQ(r.result, c.extractResult);
        EXPECT_EQ(treeOf(dir.filePath("out")), c.kept);
        // A damaged archive has to be refused before its first entry starts. An empty target alone
        // would not prove that, as files could have been written and removed again.
        if (c.extractResult == ZipResult::ArchiveDamaged) {
            EXPECT_FALSE(anyFileStarted(r.log)) << r.log.lines.join(u'|').toStdString();
        }
        EXPECT_EQ(testArchive(archive, true), c.testResult);
        EXPECT_EQ(testArchive(archive, false), c.quickTestResult);
    }
}

TEST(Bombs, ReportedArchivesAreRefused) {
    const QString overlap = fixture("overlap-bomb-20.zip");
    const QString liar = fixture("size-liar.zip");
    // Both fixtures are needed, so the test is skipped as a whole when either is absent.
    if (overlap.isEmpty() || liar.isEmpty())
        GTEST_SKIP() << "the hostile fixtures are not there";
    TempDir dir;
    const Extraction o = extract(overlap, dir.mkdir("overlap"));
    EXPECT_EQ(o.result, ZipResult::ArchiveDamaged);
    EXPECT_EQ(treeOf(dir.filePath("overlap")), QStringList());
    // Refusing to extract does not hide the entries: all 20 records are still listed.
    EXPECT_EQ(list(overlap).names.size(), 20);

    const Extraction s = extract(liar, dir.mkdir("liar"));
    EXPECT_EQ(s.result, ZipResult::EntryDamaged);
    EXPECT_EQ(treeOf(dir.filePath("liar")), QStringList());
    // The log's `skipped` holds "name:reason" strings, so this checks both that the entry was
    // reported and why.
    EXPECT_TRUE(s.log.skipped.contains(QStringLiteral("liar.bin:%1").arg(SkipReason::Unreadable)));
}

// ---- A full disk --------------------------------------------------------------------------------

namespace {

bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Runs `body` in a child process in which `folder` is a file system of its own of 256 KiB (a tmpfs in
// a private mount namespace, gone with the child); returns what `body` returned. Nothing when this
// system lets no process make such a mount: `why` then says what failed.
std::optional<QString> inSmallFileSystem(const QString& folder, const std::function<QString()>& body,
                                         QString& why) {
    int fds[2];
    // The pipe is the child's one way to answer, as its memory and its mounts are its own. It
    // sends "OK " and the body's text, or "SKIP " and the step that failed.
    if (::pipe(fds) != 0) {
        why = QStringLiteral("no pipe");
        return std::nullopt;
    }
    const QByteArray mountPoint = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Does not return: _exit() ends the child without running destructors or exit handlers.
        // Otherwise the child would go on as a second copy of the test program and clean up
        // folders the parent still uses. The loop is there because write() may take just part of
        // the text.
        auto reply = [&](const QByteArray& text) {
            ssize_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(fds[1], text.constData() + done, size_t(text.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::_exit(0);
        };
        // Also ends the child through reply(), so the steps below need no early returns. It has to
        // be called straight after the failing call, while errno still belongs to it.
        auto refused = [&](const char* step) {
            reply(QByteArray("SKIP ") + step + ": " + std::strerror(errno));
        };
        // Read before unshare(), because in a new user namespace without id maps these calls
        // return the overflow ids.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // Tried without a user namespace first, which is enough when the tests run as root.
        if (::unshare(CLONE_NEWNS) != 0) {
            // Not privileged: a user namespace of its own gives the right to mount.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                refused("unshare");
            // The order matters: without privileges, the kernel accepts gid_map only after
            // setgroups has been denied. For uid 1000 the map reads "0 1000 1", which makes that
            // one user root inside the namespace.
            if (!writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                refused("id maps");
        }
        // Mounts are often shared between namespaces, so without this step the tmpfs could show up
        // in the parent's view as well.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refused("private mounts");
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            refused("tmpfs");
        reply("OK " + body().toUtf8());
    }
    ::close(fds[1]);
    // The write end is closed by now, in the parent too. Were it left open, the read loop below
    // would not see the end of the pipe.
    if (pid < 0) {
        ::close(fds[0]);
        why = QStringLiteral("no fork");
        return std::nullopt;
    }
    QByteArray text;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting for the child. The other way round, a reply larger than the
    // pipe's buffer would block the child in write() and the parent in waitpid(). A read
    // interrupted by a signal is repeated.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (text.startsWith("SKIP ")) {
        why = QString::fromUtf8(text.mid(5));
        return std::nullopt;
    }
    // A child that crashed gives an empty text, not nullopt, so the caller fails and does not skip
    // the test.
    if (!text.startsWith("OK ")) {
        why = QStringLiteral("the child ended without a reply (status %1)").arg(status);
        return QString();
    }
    return QString::fromUtf8(text.mid(3));
}

} // namespace

TEST(DiskFull, StopsTheExtractionAtOnce) {
    TempDir dir;
    const QString archive = dir.filePath("full.zip");
    // 1.2 MB that do not fit, then two small files that would.
    makeArchive(archive, "entries = [E('big.bin', b'alpha beta ' * 110000), E('after1.txt', b'one\\n'), "
                         "E('after2.txt', b'two\\n')]");
    const QString target = dir.mkdir("small");
    QString why;
    // The archive lies beside `target`, not in it, so the mount does not hide it and its size
    // takes nothing from the 256 KiB.
    const std::optional<QString> reply = inSmallFileSystem(
        target,
        [&] {
            const Extraction r = extract(archive, target);
            // The tree has to be read here in the child, as the tmpfs and the files on it are gone
            // once the child ends. The three results travel as three lines.
            return QStringLiteral("%1\n%2\n%3")
                .arg(r.result)
                .arg(treeOf(target).join(u','), r.log.lines.filter(QStringLiteral("file ")).join(u','));
        },
        why);
    if (!reply)
        GTEST_SKIP() << "no small file system can be mounted here: " << why.toStdString();
    // split() keeps empty parts, so an empty tree still leaves three: the code, "" and the started
    // entries. An empty reply from a crashed child gives fewer and fails the assertion.
    const QStringList parts = reply->split(u'\n');
    ASSERT_EQ(parts.size(), 3) << why.toStdString() << reply->toStdString();
    EXPECT_EQ(parts[0].toInt(), ZipResult::DiskFull);
    EXPECT_EQ(parts[1], QString()) << "the partial file is removed, the others are not written";
    EXPECT_EQ(parts[2], QStringLiteral("file big.bin start")) << "no entry after the full disk is started";
}

// ---- Names --------------------------------------------------------------------------------------

// An entry flagged UTF-8 whose name libzip does not take as UTF-8 would cost the whole archive; it is
// read with each control byte made "_" (never a separator, never a byte a terminal acts on), and as an
// unflagged name when the rest is not UTF-8 either. The other entries are read as always.
TEST(Names, AnUnreadableUtf8NameCostsNothingElse) {
    struct Case {
        const char* what;
        // A Python expression, not the name itself, so its backslashes are doubled in C++ for
        // Python to resolve.
        const char* name; // python bytes
        const char* comment;
        QString listed;
        QString listedComment;
    };
    // In the first case byte 0x03 becomes "_", so "a", 0x03, "b" is listed as "a_b". The lone 0x82
    // is a continuation byte without a lead byte, so replacing control bytes cannot make that name
    // UTF-8 and its bytes are kept. In the folder case both parts are cleaned and the "/" between
    // them stays a separator.
    const QList<Case> cases = {
        {"a control byte", "b'a\\x03b'", "b''", "a_b", ""},
        {"a terminal escape sequence", "b'\\x1b[31mred.txt'", "b''", "_[31mred.txt", ""},
        {"a control byte beside UTF-8", "'caf\\u00e9\\x01.txt'.encode()", "b''",
         QString::fromUtf8("café_.txt"), ""},
        // Not UTF-8 once the flag is gone: a Unix-made name keeps its bytes, as Info-ZIP unzip writes them.
        {"code page 437 under the UTF-8 flag", "b'caf\\x82.txt'", "b''", decodeNativeName("caf\x82.txt"), ""},
        {"control bytes in a folder and a file name", "b'd\\x02ir/f\\x7f.txt'", "b''", "d_ir/f_.txt", ""},
        {"a control byte in the comment", "b'noted.txt'", "b'see\\x07this'", "noted.txt", "see_this"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString archive = dir.filePath("names.zip");
        // Flag 0x800 marks name and comment as UTF-8. The second entry is valid UTF-8 and shows
        // that its neighbour does not change how it is read.
        makeArchive(archive, QStringLiteral("entries = [E(%1, b'odd\\n', flags=0x800, comment=%2), "
                                            "E('good-\\u00e9.txt'.encode(), b'good\\n', flags=0x800)]")
                                 .arg(QLatin1String(c.name), QLatin1String(c.comment)));
        const QString good = QString::fromUtf8("good-é.txt");
        const Listing l = list(archive);
        EXPECT_EQ(l.result, ZipResult::Success);
        EXPECT_EQ(l.names, QStringList({c.listed, good}));
        EXPECT_EQ(l.comments.value(0), c.listedComment);

        const QString out = dir.mkdir("out");
        EXPECT_EQ(extract(archive, out).result, ZipResult::Success);
        QStringList expected = {c.listed, good};
        // treeOf() reports folders as well, so "d_ir/f_.txt" must also bring "d_ir".
        if (c.listed.contains(u'/'))
            expected << c.listed.section(u'/', 0, 0);
        expected.sort();
        EXPECT_EQ(treeOf(out), expected);
        // Read through the raw path, since a listed name may stand for bytes that are not UTF-8.
        EXPECT_EQ(readRawFile(encodeNativeName(out + u'/' + c.listed)), "odd\n");
        EXPECT_EQ(readFile(out + u'/' + good), "good\n");
        // The listed name finds the entry again; local headers read as the directory does.
        EXPECT_EQ(extract(archive, dir.mkdir("again"), c.listed).result, ZipResult::Success);
        EXPECT_EQ(readRawFile(encodeNativeName(dir.filePath("again/") + c.listed)), "odd\n");
        EXPECT_EQ(testArchive(archive, true), ZipResult::Success);
        EXPECT_EQ(testArchive(archive, false), ZipResult::Success);
    }
}

TEST(Names, ReportedArchiveExtractsWhole) {
    const QString archive = fixture("utf8-ctl-name.zip");
    if (archive.isEmpty())
        GTEST_SKIP() << "the hostile fixtures are not there";
    TempDir dir;
    // The fixture lies outside `dir`, so the tree holds nothing but what was extracted.
    EXPECT_EQ(extract(archive, dir.path()).result, ZipResult::Success);
    EXPECT_EQ(treeOf(dir.path()), QStringList({"a_b", "good.txt"}));
}

// An AES entry whose local and central AES fields name different methods: the quick test reports the
// disagreement, the other entries list and extract.
TEST(Names, DisagreeingAesFieldsCostOnlyThatEntry) {
    TempDir dir;
    const QString archive = dir.filePath("aes.zip");
    // The lambda packs an 11-byte field: a 4-byte head, whose length says 7, then 2 + 2 + 1 + 2
    // bytes ending with the method. The local copy names method 12 and the central one 8. The 60
    // data bytes are filler, as the test does not decrypt them.
    makeArchive(archive,
                "import struct\n"
                "aes = lambda m: struct.pack('<HHH2sBH', 0x9901, 7, 2, b'AE', 3, m)\n"
                "entries = [E('secret.bin', method=99, flags=1, comp=b'\\x11' * 60, crc=0, usize=100, "
                "lextra=aes(12), cextra=aes(8)), E('good.txt', b'good\\n')]");
    const Listing l = list(archive);
    EXPECT_EQ(l.result, ZipResult::Success);
    EXPECT_EQ(l.names, QStringList({"secret.bin", "good.txt"}));
    // Asks for "good.txt" alone, so the result does not depend on the encrypted entry.
    EXPECT_EQ(extract(archive, dir.mkdir("out"), QStringLiteral("good.txt")).result, ZipResult::Success);
    EXPECT_EQ(readFile(dir.filePath("out/good.txt")), "good\n");
    EXPECT_EQ(testArchive(archive, false), ZipResult::ArchiveDamaged);
}
