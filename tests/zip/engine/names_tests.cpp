// Names kept exactly: file names that are not UTF-8 stored as their bytes and written back
// unchanged; names queued exactly (from the view, a selection, a drop) standing for themselves
// alone whatever characters they hold; files found but not storable reported, never dropped.

#include "enginetest.h"

#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QByteArray rawPath(const QString& folder, const QByteArray& relative) {
    // `relative` is appended as bytes after the folder is encoded, so a byte such as 0xe9 reaches
    // the file system unchanged.
    return QFile::encodeName(folder) + '/' + relative;
}

// The stored names of `archive` as bytes, as Python's zipfile reads them, each with its UTF-8 flag
// and the system that made it.
struct Stored {
    // The name's raw bytes, whether or not they are UTF-8.
    QByteArray name;
    bool utf8Flag = false;
    // The archive's "made by" system as zipfile reports it: 0 for DOS, 3 for Unix. It decides how
    // an unflagged name is read.
    int system = -1;
    // Orders by name bytes alone, so a sorted list can be compared by index with an expected list
    // written in byte order.
    bool operator<(const Stored& o) const { return name < o.name; }
};

std::vector<Stored> storedNames(const QString& archive) {
    // zipfile decodes an unflagged name as code page 437, which maps each of the 256 byte values
    // to its own character, so encoding it back gives the stored bytes. They are printed as hex
    // because raw bytes would not survive the way through text output, and a space in a name would
    // break the split below.
    static const char* script = R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    flagged = bool(i.flag_bits & 0x800)
    print(i.orig_filename.encode('utf-8' if flagged else 'cp437').hex(), int(flagged), i.create_system)
)";
    QString out;
    std::vector<Stored> names;
    // A failed script gives an empty list, which the callers catch by checking the size before
    // they index.
    if (runProgram("python3", {"-c", QString::fromLatin1(script), archive}, &out) != 0)
        return names;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() == 3)
            names.push_back({QByteArray::fromHex(f[0].toLatin1()), f[1] == "1", f[2].toInt()});
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What Info-ZIP's `unzip -Z1` prints, as bytes.
std::set<QByteArray> unzipListing(const QString& archive) {
    // The lines are handled as bytes and printed as hex, for the same reason as in storedNames().
    static const char* script = R"(
import subprocess, sys
for line in subprocess.check_output(['unzip', '-Z1', sys.argv[1]]).splitlines():
    print(line.hex())
)";
    QString out;
    std::set<QByteArray> names;
    if (runProgram("python3", {"-c", QString::fromLatin1(script), archive}, &out) == 0)
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            names.insert(QByteArray::fromHex(line.trimmed().toLatin1()));
    return names;
}

// Turns the engine's listed names back into bytes for comparison with other programs. A set hides
// duplicates, so a test that cares about a doubled entry must count listNames() instead.
std::set<QByteArray> listedBytes(const QString& archive) {
    std::set<QByteArray> names;
    for (const QString& name : listNames(archive))
        names.insert(encodeNativeName(name));
    return names;
}

// Every file below `folder` (relative, "/" separators), folders left out.
QStringList filesBelow(const QString& folder) {
    QStringList names;
    // Without the Hidden and System filters the iterator would pass over dot files and special
    // files, and an unexpected one would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Takes the list by value, so the caller's copy keeps its order.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// bind() is what creates the socket file. Closing the descriptor does not remove it, so the file
// stays for the engine to come across.
bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The comparison is >= to leave room for the terminating zero: with the 108 bytes of sun_path
    // on Linux, the longest path that fits has 107. The zeroed structure supplies the terminator.
    if (size_t(native.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Names whose characters a mask would read as wildcards or separators.
void makeOddTree(const TempDir& dir, const QString& root) {
    // Each odd name has a neighbour that it would also match as a mask: "a*.txt" takes in
    // "ab.txt", "q?.txt" takes in "qx.txt", "[ab].txt" takes in "a.txt", and "st*r" takes in
    // "stXr". A selection that wrongly treats an exact name as a mask therefore picks up too much.
    for (const char* name : {"a*.txt", "ab.txt", "ac.txt", "a.txt", "docs/a.txt", "q?.txt", "qx.txt",
                             "[ab].txt", "st*r/in.txt", "stXr/in.txt", "back\\slash.txt"})
        dir.write(root + u'/' + QLatin1String(name), QByteArray(name));
}

// The entries the odd tree gives, kept in sorted order because tests compare this list directly
// with sorted(). The file with a backslash is stored with "/", and as there is no folder "back" on
// disk there is no "back/" entry.
const QStringList kOddEntries = {"[ab].txt",       "a*.txt",      "a.txt",      "ab.txt",     "ac.txt",
                                 "back/slash.txt", "docs/",       "docs/a.txt", "q?.txt",     "qx.txt",
                                 "st*r/",          "st*r/in.txt", "stXr/",      "stXr/in.txt"};

} // namespace

TEST(Names, NamesThatAreNotUtf8AreStoredAsTheirBytesAndWrittenBackUnchanged) {
    TempDir dir;
    // 0xe9 and 0xfc, each followed here by an ASCII character, are not valid UTF-8, so these names
    // cannot pass through an ordinary QString conversion unharmed.
    const QByteArray cafe = "s/caf\xe9.txt", folder = "s/d\xfcr/", inside = "s/d\xfcr/in.txt";
    ASSERT_TRUE(writeRawFile(rawPath(dir.path(), cafe), "x"));
    ASSERT_TRUE(writeRawFile(rawPath(dir.path(), inside), "in"));
    dir.write("s/ok.txt", "ok");
    const QString archive = dir.filePath("a.zip");
    ASSERT_EQ(compress(archive, {"s/*"}, dir.path()), ZipResult::Success);

    // Stored as the raw bytes, without the UTF-8 flag, as made on Unix.
    const std::vector<Stored> stored = storedNames(archive);
    ASSERT_EQ(stored.size(), 4u);
    const std::vector<QByteArray> expected = {cafe, folder, inside, "s/ok.txt"};
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].name, expected[i]);
        EXPECT_FALSE(stored[i].utf8Flag) << stored[i].name.toHex().constData();
        EXPECT_EQ(stored[i].system, 3);
    }
    const std::set<QByteArray> all(expected.begin(), expected.end());
    EXPECT_EQ(listedBytes(archive), all);
    // unzip serves as an independent reader, so a mistake the engine makes alike in writing and
    // reading would still show. The check is left out where the program is not installed.
    if (haveProgram("unzip")) {
        EXPECT_EQ(unzipListing(archive), all);
        const QString byUnzip = dir.mkdir("by-unzip");
        ASSERT_EQ(runProgram("unzip", {"-q", archive, "-d", byUnzip}), 0);
        EXPECT_EQ(readRawFile(rawPath(byUnzip, cafe)), "x");
        EXPECT_EQ(readRawFile(rawPath(byUnzip, inside)), "in");
    }
    const QString ours = dir.mkdir("ours");
    ASSERT_EQ(extractAll(archive, ours), ZipResult::Success);
    EXPECT_EQ(readRawFile(rawPath(ours, cafe)), "x");
    EXPECT_EQ(readRawFile(rawPath(ours, inside)), "in");

    // Added again, the file replaces its entry instead of adding a second one.
    ASSERT_EQ(compress(archive, {"s/*"}, dir.path()), ZipResult::Success);
    // Counted on the list, not on listedBytes(), whose set would fold a doubled entry into one.
    EXPECT_EQ(listNames(archive).size(), 4);

    // The listed name, queued exactly, removes just that entry.
    QString listedCafe;
    // The engine's own listed form is looked up by its bytes, because QueueFileExact() takes the
    // name as listed. If nothing matches, the string stays empty and the assertion below stops the
    // test.
    for (const QString& name : listNames(archive))
        if (encodeNativeName(name) == cafe)
            listedCafe = name;
    ASSERT_TRUE(holdsRawBytes(listedCafe));
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    // The queue is emptied first, so that what RemoveQueued() takes out is decided by the exact
    // name alone.
    zip->FilesToProcess.clear();
    zip->QueueFileExact(listedCafe);
    EXPECT_EQ(zip->RemoveQueued(), ZipResult::Success);
    EXPECT_EQ(listedBytes(archive), (std::set<QByteArray>{folder, inside, "s/ok.txt"}));

    // Archives of Info-ZIP zip read the same way.
    if (haveProgram("zip")) {
        const QString byZip = dir.filePath("iz.zip");
        // Run with `dir` as its working folder, so that the stored names start with "s/" as in the
        // engine's archive.
        ASSERT_EQ(runProgram("zip", {"-qr", byZip, "s"}, nullptr, dir.path()), 0);
        std::set<QByteArray> withFolder = all;
        withFolder.insert("s/"); // zip stores the folder named too
        EXPECT_EQ(listedBytes(byZip), withFolder);
        const QString fromZip = dir.mkdir("from-zip");
        ASSERT_EQ(extractAll(byZip, fromZip), ZipResult::Success);
        EXPECT_EQ(readRawFile(rawPath(fromZip, cafe)), "x");
        EXPECT_EQ(readRawFile(rawPath(fromZip, inside)), "in");
    }
}

TEST(Names, EveryNameIsStoredWhateverTheUnicodeOption) {
    TempDir dir;
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow:
    // "\x01b" would be the single byte 0x1b. The entries are in byte order, as the comparison by
    // index needs.
    const std::vector<Stored> expected = {{"a\x01"
                                           "b.txt",
                                           false, 3}, // a control character libzip will not flag
                                          {"caf\xc3\xa9.txt", true, 3},
                                          {"caf\xe9.txt", false, 3}};
    // Each file holds its own name as its contents, so a name written back to the wrong file shows
    // up when the contents are read.
    for (const Stored& file : expected)
        ASSERT_TRUE(writeRawFile(rawPath(dir.filePath("s"), file.name), file.name));
    // The expected list is the same for both values: the option may not change the name bytes or
    // the flag. Just the valid UTF-8 name without control characters carries the flag.
    for (int extraHeaders : {ExtraHeader::ExtendedTimeStamp, ExtraHeader::Unicode}) {
        const QString archive = dir.filePath(QStringLiteral("x%1.zip").arg(extraHeaders));
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->BasePath = dir.filePath("s");
        zip->ExtraHeaders = extraHeaders;
        zip->QueueFiles("*");
        ASSERT_EQ(zip->Compress(), ZipResult::Success) << extraHeaders;
        const std::vector<Stored> stored = storedNames(archive);
        ASSERT_EQ(stored.size(), expected.size()) << extraHeaders;
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].name, expected[i].name) << extraHeaders;
            EXPECT_EQ(stored[i].utf8Flag, expected[i].utf8Flag) << stored[i].name.toHex().constData();
        }
        const QString out = dir.mkdir(QStringLiteral("out%1").arg(extraHeaders));
        ASSERT_EQ(extractAll(archive, out), ZipResult::Success);
        for (const Stored& file : expected)
            EXPECT_EQ(readRawFile(rawPath(out, file.name)), file.name);
    }
}

TEST(Names, UnflaggedNamesAreRawBytesFromUnixAndCp437FromDos) {
    TempDir dir;
    // Python would set the UTF-8 flag itself for a name outside ASCII, so the names are plain
    // ASCII while zipfile writes them. The later replacement hits the local header and the
    // directory alike, and keeping the length leaves the offsets valid. Each entry's contents are
    // its system number, "0" or "3".
    const QString archive = dir.filePath("mixed.zip");
    // Placeholders of the same length are patched into the bytes wanted after writing.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for system, name in ((0, 'dosX.txt'), (3, 'unxX.txt'), (0, 'utfXY.txt')):
        info = zipfile.ZipInfo(name)
        info.create_system = system
        z.writestr(info, b'%d' % system)
data = open(sys.argv[1], 'rb').read()
data = data.replace(b'dosX', b'dos\x82').replace(b'unxX', b'unx\x82').replace(b'utfXY', b'utf\xc3\xa9')
open(sys.argv[1], 'wb').write(data)
)";
    ASSERT_EQ(runProgram("python3", {"-c", QString::fromLatin1(script), archive}), 0);
    const QString unixName = decodeNativeName("unx\x82.txt");
    ASSERT_TRUE(holdsRawBytes(unixName));
    // The same byte 0x82 reads differently by system: from DOS it is "é" in code page 437, from
    // Unix it stays a raw byte. The third name comes from DOS without a flag too, but its bytes C3
    // A9 are valid UTF-8 and are read as such.
    EXPECT_EQ(sorted(listNames(archive)),
              sorted({QStringLiteral("dos\u00e9.txt"), unixName, QStringLiteral("utf\u00e9.txt")}));
    const QString out = dir.mkdir("out");
    ASSERT_EQ(extractAll(archive, out), ZipResult::Success);
    // On disk the DOS name is written as UTF-8, so 0x82 has become C3 A9, while the Unix name
    // below keeps its single byte.
    EXPECT_EQ(readRawFile(rawPath(out, "dos\xc3\xa9.txt")), "0");
    EXPECT_EQ(readRawFile(rawPath(out, "unx\x82.txt")), "3");
    EXPECT_EQ(readRawFile(rawPath(out, "utf\xc3\xa9.txt")), "0");
}

TEST(Names, AnExactNameSelectsOnlyItsOwnEntry) {
    TempDir dir;
    makeOddTree(dir, "w");
    const QString archive = dir.filePath("odd.zip");
    ASSERT_EQ(compress(archive, {"*"}, dir.filePath("w")), ZipResult::Success);
    ASSERT_EQ(sorted(listNames(archive)), kOddEntries);
    // Kept in memory because each case removes entries from the archive. restore() writes these
    // bytes back, so that the cases do not depend on each other.
    const QByteArray original = readFile(archive);
    auto restore = [&] {
        QFile f(archive);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(original) == original.size();
    };

    struct Case {
        const char* what;
        QStringList queued;
        bool exact;
        // The entries the queue should hit, named as listed. Empty means no match, and then both
        // operations must return NoMatch.
        QStringList selected;
    };
    // For "st*r/" the folder's own entry is selected and "st*r/in.txt" is not; the form without
    // the slash finds the same entry. The last case queues the same text as the first, but as a
    // mask, and gets five entries instead of one. "docs/a.txt" is among them because a mask
    // without a folder also matches names further down.
    const Case cases[] = {
        {"star", {"a*.txt"}, true, {"a*.txt"}},
        {"question mark", {"q?.txt"}, true, {"q?.txt"}},
        {"brackets", {"[ab].txt"}, true, {"[ab].txt"}},
        {"star in a folder", {"st*r/in.txt"}, true, {"st*r/in.txt"}},
        {"folder entry, never its contents", {"st*r/"}, true, {"st*r/"}},
        {"folder without its slash", {"st*r"}, true, {"st*r/"}},
        {"backslash as listed", {"back/slash.txt"}, true, {"back/slash.txt"}},
        {"top-level name, never docs/a.txt", {"a.txt"}, true, {"a.txt"}},
        {"no case folding", {"A.TXT"}, true, {}},
        {"two at once", {"q?.txt", "a*.txt"}, true, {"a*.txt", "q?.txt"}},
        {"a typed mask stays a mask",
         {"a*.txt"},
         false,
         {"a*.txt", "a.txt", "ab.txt", "ac.txt", "docs/a.txt"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(restore());
        // Both engines of a case are set up by this one function, so extraction and removal are
        // compared on the same queue.
        auto queue = [&](ZipEngine& zip) {
            zip.ZipFilename = archive;
            zip.FilesToProcess.clear();
            for (const QString& name : c.queued)
                c.exact ? zip.QueueFileExact(name) : zip.QueueFiles(name);
        };
        // Extract writes exactly the selected entries.
        const QString out = dir.filePath(QStringLiteral("out-") + QString::number(&c - cases));
        QDir().mkpath(out);
        auto extract = foregroundEngine();
        queue(*extract);
        extract->UnzipToFolder = out;
        EXPECT_EQ(extract->Extract(), c.selected.isEmpty() ? ZipResult::NoMatch : ZipResult::Success)
            << c.what;
        // filesBelow() reports no folders, so folder entries are taken out of the expected list.
        // For "st*r/" that leaves it empty: the extraction succeeds and writes no file.
        QStringList files;
        for (const QString& name : c.selected)
            if (!name.endsWith(u'/'))
                files << name;
        EXPECT_EQ(filesBelow(out), sorted(files)) << c.what;
        // RemoveQueued removes exactly them.
        auto remove = foregroundEngine();
        queue(*remove);
        EXPECT_EQ(remove->RemoveQueued(), c.selected.isEmpty() ? ZipResult::NoMatch : ZipResult::Success)
            << c.what;
        // Taking names out of a sorted list leaves it sorted, so `left` needs no sorting of its
        // own.
        QStringList left = kOddEntries;
        for (const QString& name : c.selected)
            left.removeAll(name);
        EXPECT_EQ(sorted(listNames(archive)), left) << c.what;
    }

    // An exact exclusion leaves out that entry alone.
    ASSERT_TRUE(restore());
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    // A mask selects everything and the exact exclusions then take away from it. Read as a mask,
    // the exclusion "a*.txt" would remove "ab.txt" and others too.
    zip->FilesToProcess = "*";
    zip->QueueExclusionExact("a*.txt");
    zip->QueueExclusionExact("st*r/in.txt");
    const QString out = dir.mkdir("out-excluded");
    zip->UnzipToFolder = out;
    ASSERT_EQ(zip->Extract(), ZipResult::Success);
    QStringList files;
    for (const QString& name : kOddEntries)
        if (!name.endsWith(u'/') && name != "a*.txt" && name != "st*r/in.txt")
            files << name;
    EXPECT_EQ(filesBelow(out), files);
}

TEST(Names, AnExactPathOnDiskTakesOnlyThatFileOrFolder) {
    TempDir dir;
    makeOddTree(dir, "w");
    const QString w = dir.filePath("w");
    struct Case {
        const char* what;
        // On disk an exact folder brings the files below it, unlike an exact folder entry in an
        // archive, which stands for itself alone.
        QStringList queued;   // below w; exact unless `typed`
        QStringList excluded; // below w, exact
        bool typed;
        QStringList stored;
    };
    // An exclusion beats an exact selection: of "docs", "a*.txt" and "ab.txt", just "ab.txt"
    // remains, and the emptied "docs" leaves no folder entry. The exact folder "st*r" likewise
    // gives its file without an entry for itself, while the typed mask adds entries for the
    // folders it walks through.
    const Case cases[] = {
        {"star", {"a*.txt"}, {}, false, {"a*.txt"}},
        {"question mark", {"q?.txt"}, {}, false, {"q?.txt"}},
        {"backslash is no separator on disk", {"back\\slash.txt"}, {}, false, {"back/slash.txt"}},
        {"folder with a star, with what is below it", {"st*r"}, {}, false, {"st*r/in.txt"}},
        {"exact exclusions", {"docs", "a*.txt", "ab.txt"}, {"a*.txt", "docs/a.txt"}, false, {"ab.txt"}},
        // With the folders it walks through, as for any mask.
        {"a typed mask stays a mask",
         {"a*.txt"},
         {},
         true,
         {"a*.txt", "a.txt", "ab.txt", "ac.txt", "docs/", "docs/a.txt", "st*r/", "stXr/"}},
    };
    for (const Case& c : cases) {
        const QString archive = dir.filePath(QStringLiteral("disk-%1.zip").arg(&c - cases));
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->BasePath = w;
        zip->FilesToProcess.clear();
        // Both calls get the full path below `w`, so the two ways of queuing differ in how the
        // name is read and in nothing else.
        for (const QString& name : c.queued)
            c.typed ? zip->QueueFiles(w + u'/' + name) : zip->QueueFileExact(w + u'/' + name);
        for (const QString& name : c.excluded)
            zip->QueueExclusionExact(w + u'/' + name);
        EXPECT_EQ(zip->Compress(), ZipResult::Success) << c.what;
        EXPECT_EQ(sorted(listNames(archive)), sorted(c.stored)) << c.what;
    }
}

TEST(Names, SpecialFilesAndMissingSelectionsAreReportedAndFail) {
    TempDir dir;
    dir.write("w/a.txt", "a");
    // A FIFO and a socket need no privileges to create, unlike a device file, so the test can run
    // as an ordinary user.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("w/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(makeSocket(dir.filePath("w/sock")));

    struct Case {
        const char* what;
        QString item;
        bool exact;
        int16_t result;
        // "name:reason" strings in the order the engine reports them.
        QStringList skipped;
        QStringList stored; // empty: no archive made
    };
    // The mask still stores "a.txt" although the result reports files left out, so that code does
    // not mean that no archive was made. The last two cases ask for the same absent file: named
    // exactly, it is reported as skipped, but typed as a mask it is a plain NoMatch without an
    // event.
    const Case cases[] = {
        {"a mask over pipes and sockets",
         "w/*",
         false,
         ZipResult::SpecialFilesLeftOut,
         {"w/pipe:8", "w/sock:8"},
         {"w/a.txt"}},
        {"a pipe named exactly",
         dir.filePath("w/pipe"),
         true,
         ZipResult::SpecialFilesLeftOut,
         {"w/pipe:8"},
         {}},
        {"a selected file that is gone",
         dir.filePath("w/gone.txt"),
         true,
         ZipResult::CannotOpenFile,
         {"w/gone.txt:5"},
         {}},
        {"a typed name for nothing", "w/gone.txt", false, ZipResult::NoMatch, {}, {}},
    };
    for (const Case& c : cases) {
        const QString archive = dir.filePath(QStringLiteral("special-%1.zip").arg(&c - cases));
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        zip->BasePath = dir.path();
        zip->FilesToProcess.clear();
        c.exact ? zip->QueueFileExact(c.item) : zip->QueueFiles(c.item);
        EXPECT_EQ(zip->Compress(), c.result) << c.what;
        EXPECT_EQ(log.skipped, c.skipped) << c.what;
        for (const QString& skipped : c.skipped) {
            // Splits "w/pipe:8" into the name "w/pipe" and the reason "8". This works because none
            // of the names here contains a colon.
            const QString name = skipped.section(u':', 0, 0);
            // Each is announced like any item, then skipped.
            const qsizetype start = log.lines.indexOf(QStringLiteral("file %1 start").arg(name));
            EXPECT_GE(start, 0) << c.what;
            EXPECT_EQ(log.lines.value(start + 1),
                      QStringLiteral("skip %1 %2").arg(name, skipped.section(u':', 1)))
                << c.what;
        }
        // When nothing could be stored, no archive file may be left behind, not even an empty one.
        if (c.stored.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(archive)) << c.what;
        else
            EXPECT_EQ(listNames(archive), c.stored) << c.what;
    }
    EXPECT_EQ(ZipEngine::describeResult(ZipResult::SpecialFilesLeftOut),
              "Some files were left out: pipes, sockets and devices cannot be stored.");

    // The estimate counts the same way.
    ZipEngine estimate(ZipEngine::Preset::Estimate);
    // Run in the foreground, so that EstimateFiles() returns the final result here.
    estimate.BackgroundProcessing = false;
    estimate.BasePath = dir.path();
    estimate.QueueFiles("w/*");
    EXPECT_EQ(estimate.EstimateFiles(true), ZipResult::SpecialFilesLeftOut);

    // A folder that cannot be listed is said too (root reads every folder, so only for others).
    if (::geteuid() != 0) {
        dir.write("v/locked/secret.txt", "s");
        dir.write("v/b.txt", "b");
        // Mode 0 keeps the owner from listing the folder as well. It is set back at the end
        // because a user other than root could not empty the folder for deletion otherwise.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("v/locked")).constData(), 0), 0);
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = dir.filePath("locked.zip");
        zip->BasePath = dir.path();
        zip->QueueFiles("v/*");
        EXPECT_EQ(zip->Compress(), ZipResult::CannotOpenFile);
        // The folder is reported once, by its own name; "secret.txt" inside it cannot be seen and
        // so is not mentioned.
        EXPECT_EQ(log.skipped, QStringList{"v/locked:5"});
        ::chmod(QFile::encodeName(dir.filePath("v/locked")).constData(), 0755);
    }
}
