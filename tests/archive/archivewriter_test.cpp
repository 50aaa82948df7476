// The writer of tar.gz, tar.xz, tar.zst and 7z archives: what it writes is read back with independent
// tools (bsdtar, GNU tar, 7z, xz, zstd) and compared byte for byte, name for name, time for time; the
// levels reach the streams; an abort or a failure leaves no file and keeps an old one.

#include "archive/archivewriter.h"
#include "support/tempdir.h"
#include "zip/engine/zipengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable strings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// 2021-03-04 05:06:07 UTC, and a second time for folders.
constexpr time_t kFileTime = 1614834367;
constexpr time_t kFolderTime = 1600000000;
// The hex escape ends at the blank. A letter from a to f or a digit right after \xe9 would be read
// as part of the escape.
const QByteArray kRawName("caf\xe9 menu.txt"); // Latin-1, not UTF-8

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Sets access and modification time to the same whole second. AT_SYMLINK_NOFOLLOW stamps a link
// itself, not the file it points to. The ASSERT only returns from this helper: the caller goes on,
// with the failure recorded.
void setTime(const QByteArray& path, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.constData();
}

// Bytes that compress somewhat but not trivially, the same every run.
QByteArray patterned(qsizetype size) {
    // A linear congruential generator with a fixed seed; the unsigned multiplication wraps at 32
    // bits by definition, so every platform gets the same bytes. The low bits of such a generator
    // repeat quickly, so the character is picked from the bits above 16. Ten equally likely
    // characters carry about 3.3 bits each, which is what makes the data shrink to well under
    // half.
    QByteArray out(size, '\0');
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = char("abcdefgh \n"[(state >> 16) % 10]);
    }
    return out;
}

// What a folder holds, links not followed: relative path (bytes) -> kind and content, mode, time.
struct Node {
    std::string what; // "F" + bytes, "L" + target, "D"
    // Holds the permission bits only, without the file type; `what` already tells the type by its
    // first letter.
    mode_t mode = 0;
    time_t mtime = 0;
    bool operator==(const Node&) const = default;
};

// Walks everything below `root`, which is not an entry itself. The map sorts by name, so two trees
// compare equal whatever order their folders are read in. An error ends the walk with what was
// collected so far, so a caller must check that the expected entries are there.
std::map<std::string, Node> tree(const QByteArray& root) {
    std::map<std::string, Node> out;
    const fs::path base(root.toStdString());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        Node node;
        // Keeps the permissions with the setuid, setgid and sticky bits, and drops the type bits.
        node.mode = st.st_mode & 07777;
        node.mtime = st.st_mtim.tv_sec;
        if (S_ISLNK(st.st_mode)) {
            node.what = "L" + fs::read_symlink(p).string();
            node.mode = 0; // a link's own mode means nothing
            node.mtime = 0;
        } else if (S_ISDIR(st.st_mode)) {
            node.what = "D";
        } else {
            // For an empty file the stream insertion copies nothing and sets the fail bit, but
            // str() is still empty, so the node becomes just "F".
            std::ifstream in(p, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            node.what = "F" + bytes.str();
        }
        out[p.lexically_relative(base).string()] = node;
    }
    return out;
}

// One line per entry for failure messages, without the content. The size counts the kind letter
// too: a.txt with its 16 bytes shows 17, an empty file 1. The mode is printed in decimal, so 0750
// appears as 488.
std::string describe(const std::map<std::string, Node>& t) {
    std::string out;
    for (const auto& [name, node] : t)
        out += name + " " + node.what.substr(0, 1) + " " + std::to_string(node.what.size()) + " " +
               std::to_string(node.mode) + " " + std::to_string(node.mtime) + "\n";
    return out;
}

// Hidden is needed to see names that start with a point, as the writer's temporary files do;
// without it a leftover would go unnoticed. System adds entries such as broken links.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct FormatCase {
    WriteFormat format;
    const char* file;
    const char* extractor; // the independent tool that unpacks it
};

// The tests loop over this table, so a format added here runs through all those loops; the switch
// in the level test needs a case for it as well. The file names also serve as the names of the
// archives in `out`.
const FormatCase kFormats[] = {
    {WriteFormat::TarGzip, "tree.tar.gz", "tar"},
    {WriteFormat::TarXz, "tree.tar.xz", "tar"},
    {WriteFormat::TarZstd, "tree.tar.zst", "tar"},
    {WriteFormat::SevenZip, "tree.7z", "7z"},
};

// Gives each test a source tree of ten entries below src/top and an empty folder `out` beside it.
// Archives go to `out` only, so listing that folder shows exactly what the writer left behind.
class ArchiveWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tools name files by the locale; the tree's names are UTF-8 (and one raw byte).
        ::setenv("LC_ALL", "C.UTF-8", 1);
        source = dir.mkdir(QStringLiteral("src"));
        out = dir.mkdir(QStringLiteral("out"));
        const QByteArray top = native(source) + "/top";
        ASSERT_TRUE(test::writeRawFile(top + "/nested/deep/a.txt", "hello from deep\n"));
        ASSERT_TRUE(test::writeRawFile(top + "/empty.bin", QByteArray()));
        // Kept as a member because the failure test shrinks the file on disk and has to restore it
        // from here.
        big = patterned(3 * 1024 * 1024);
        ASSERT_TRUE(test::writeRawFile(top + "/big.bin", big));
        ASSERT_TRUE(test::writeRawFile(top + "/name with blanks.txt", "blanks"));
        ASSERT_TRUE(test::writeRawFile(top + "/" + kRawName, "raw name"));
        ASSERT_TRUE(test::writeRawFile(top + "/nested/run.sh", "#!/bin/sh\n"));
        ASSERT_EQ(::symlink("nested/deep/a.txt", (top + "/link").constData()), 0);
        // Two modes that differ from each other and from what a new file usually gets, so a mode
        // that was lost on the way shows up when the trees are compared.
        ASSERT_EQ(::chmod((top + "/nested/run.sh").constData(), 0750), 0);
        ASSERT_EQ(::chmod((top + "/name with blanks.txt").constData(), 0600), 0);

        // The items as the engine hands them over: folders before what they hold, names relative.
        auto add = [&](WriteItem::Kind kind, const QByteArray& name) {
            // Only the name in the archive gets the closing slash, not the path on disk: the
            // folder "top/nested" is read from src/top/nested and stored as "top/nested/".
            items.push_back(
                {kind, native(source) + "/" + name, name + (kind == WriteItem::Kind::Folder ? "/" : "")});
        };
        // The order is also an index that tests rely on: items[1] is big.bin, items[2] empty.bin
        // and items[9] a.txt. A new entry belongs at the end, or those tests have to follow.
        add(WriteItem::Kind::Folder, "top");
        add(WriteItem::Kind::File, "top/big.bin");
        add(WriteItem::Kind::File, "top/empty.bin");
        add(WriteItem::Kind::Symlink, "top/link");
        add(WriteItem::Kind::File, "top/name with blanks.txt");
        add(WriteItem::Kind::File, "top/" + kRawName);
        add(WriteItem::Kind::Folder, "top/nested");
        add(WriteItem::Kind::File, "top/nested/run.sh");
        add(WriteItem::Kind::Folder, "top/nested/deep");
        add(WriteItem::Kind::File, "top/nested/deep/a.txt");
        // Times are set only now, when the tree is complete: creating an entry in a folder changes
        // that folder's own modification time.
        for (const WriteItem& item : items)
            if (item.kind != WriteItem::Kind::Folder)
                setTime(item.path, kFileTime);
        for (const WriteItem& item : items)
            if (item.kind == WriteItem::Kind::Folder)
                setTime(item.path, kFolderTime);
    }

    QString inOut(const QString& name) const { return out + QLatin1Char('/') + name; }
    QString inOut(const char* name) const { return inOut(QString::fromLatin1(name)); }

    // False as soon as one tool is missing; the callers then skip their test instead of failing
    // it.
    static bool haveTools(std::initializer_list<const char*> tools) {
        for (const char* tool : tools)
            if (!test::haveProgram(QString::fromLatin1(tool)))
                return false;
        return true;
    }

    test::TempDir dir;
    QString source;
    QString out;
    QByteArray big;
    // The callbacks name an item by its position in the list that was passed to write().
    std::vector<WriteItem> items;
};

// ---- Every format, read back by independent tools ----------------------------------------------------

TEST_F(ArchiveWriterTest, EachFormatReadsBackWithIndependentToolsAsTheTreeItWasMadeFrom) {
    if (!haveTools({"bsdtar", "tar", "7z", "xz", "zstd"}))
        GTEST_SKIP() << "bsdtar, tar, 7z, xz or zstd is missing (scripts/setup installs them)";
    // Three folders, six files and one link make ten. The count guards against a walk that broke
    // off early, which would otherwise weaken the comparison below. Paths are relative to src, so
    // they start with "top" just as the names in the archive do.
    const std::map<std::string, Node> expected = tree(native(source));
    ASSERT_EQ(expected.size(), 10u) << describe(expected);

    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const QString archive = inOut(c.file);
        ArchiveWriter writer(c.format, 6);
        std::vector<size_t> finished;
        int64_t lastOutput = 0;
        WriteCallbacks callbacks;
        callbacks.finished = [&](size_t i) { finished.push_back(i); };
        // Keeps the largest output count seen, so the check at the end does not depend on which
        // report came last.
        callbacks.progress = [&](size_t, int64_t, int64_t output) {
            lastOutput = std::max(lastOutput, output);
        };
        callbacks.leftOut = [&](size_t i, int32_t, int16_t) { ADD_FAILURE() << "left out " << i; };
        ASSERT_EQ(writer.write(archive, items, callbacks), ZipResult::Success)
            << writer.errorText().toStdString();
        // Folders, the link and the empty file are reported as finished too, not just files with
        // data.
        EXPECT_EQ(finished.size(), items.size());
        // No temporary file stays (ours start with a point).
        EXPECT_EQ(folderEntries(out).filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());

        // Unpacked by a tool of another maker: GNU tar for tar, 7z for 7z; bsdtar reads them all.
        std::map<std::string, Node> want = expected;
        if (c.format == WriteFormat::SevenZip) {
            // 7z holds Unicode names only: the stray byte is its Latin-1 character.
            Node raw = want.at("top/" + kRawName.toStdString());
            // Only the key changes: content, mode and time of the entry must still match.
            want.erase("top/" + kRawName.toStdString());
            want["top/caf\xc3\xa9 menu.txt"] = raw;
        }
        const QString byTool = dir.mkdir(QStringLiteral("x-") + QString::fromLatin1(c.file));
        QString log;
        // ASSERT_EQ holds an if and else of its own, but GoogleTest guards it, so the else below
        // belongs to this if. With -p tar restores the stored modes without applying the umask; -y
        // keeps 7z from waiting for an answer, and -o takes its folder without a blank.
        if (QLatin1String(c.extractor) == QLatin1String("tar"))
            ASSERT_EQ(test::runProgram(QStringLiteral("tar"),
                                       {QStringLiteral("-xpf"), archive, QStringLiteral("-C"), byTool}, &log),
                      0)
                << log.toStdString();
        else
            ASSERT_EQ(test::runProgram(
                          QStringLiteral("7z"),
                          {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + byTool, archive},
                          &log),
                      0)
                << log.toStdString();
        // Compared twice: first as text, so that a failure names the entry that differs, then as
        // nodes, which also catches different content of equal length.
        EXPECT_EQ(describe(tree(native(byTool))), describe(want));
        EXPECT_TRUE(tree(native(byTool)) == want);

        const QString byBsdtar = dir.mkdir(QStringLiteral("b-") + QString::fromLatin1(c.file));
        ASSERT_EQ(test::runProgram(QStringLiteral("bsdtar"),
                                   {QStringLiteral("-xpf"), archive, QStringLiteral("-C"), byBsdtar}, &log),
                  0)
            << log.toStdString();
        EXPECT_EQ(describe(tree(native(byBsdtar))), describe(want));

        // The listing names the link as a link and every name relative. (bsdtar cannot list a 7z in
        // which a link follows a large file, whoever wrote it; 7z lists it.)
        QString listing;
        if (c.format == WriteFormat::SevenZip) {
            ASSERT_EQ(test::runProgram(QStringLiteral("7z"),
                                       {QStringLiteral("l"), QStringLiteral("-slt"), archive}, &listing),
                      0);
            EXPECT_TRUE(listing.contains(QStringLiteral("Path = top/link\n"))) << listing.toStdString();
        } else {
            ASSERT_EQ(test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), archive}, &listing),
                      0)
                << listing.toStdString();
            EXPECT_TRUE(listing.contains(QStringLiteral("top/link -> nested/deep/a.txt")))
                << listing.toStdString();
        }
        // 7z prints the archive's own path as well, but that lies in `out`, beside the source
        // folder and not in it, so only a stored absolute name can match.
        EXPECT_FALSE(listing.contains(source)) << listing.toStdString();
        if (c.format != WriteFormat::SevenZip) { // 7z is put out only at the end
            EXPECT_GT(lastOutput, 0);
        }
    }
}

TEST_F(ArchiveWriterTest, TarKeepsANameThatIsNotUtf8AsItsBytes) {
    if (!haveTools({"tar"}))
        GTEST_SKIP() << "tar is missing";
    for (const FormatCase& c : kFormats) {
        // 7z stores names as Unicode and cannot hold the single byte; the test above covers what
        // it makes of it.
        if (c.format == WriteFormat::SevenZip)
            continue;
        SCOPED_TRACE(c.file);
        const QString archive = inOut(c.file);
        // An empty set of callbacks: the writer has to work without any of them.
        ASSERT_EQ(ArchiveWriter(c.format, 3).write(archive, items, {}), ZipResult::Success);
        // GNU tar lists names as they are stored; --quoting-style=escape shows the byte.
        QString listing;
        ASSERT_EQ(test::runProgram(QStringLiteral("tar"),
                                   {QStringLiteral("--quoting-style=escape"), QStringLiteral("-tf"), archive},
                                   &listing),
                  0);
        EXPECT_TRUE(listing.contains(QStringLiteral("top/caf\\351 menu.txt"))) << listing.toStdString();
    }
}

// ---- Levels ----------------------------------------------------------------------------------------

// The first bytes of a file.
QByteArray head(const QString& path, int n) {
    // A file shorter than `n` gives fewer bytes and one that cannot be opened gives none, so
    // whoever indexes into the result relies on the file being there.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// The exit code is not looked at: a tool that fails shows up as output without the expected text.
QString toolOutput(const QString& program, const QStringList& arguments) {
    QString output;
    test::runProgram(program, arguments, &output);
    return output;
}

TEST_F(ArchiveWriterTest, AHigherLevelIsNotLargerAndTheLevelReachesTheStream) {
    if (!haveTools({"xz", "zstd", "7z"}))
        GTEST_SKIP() << "xz, zstd or 7z is missing";
    // One large file and no folders, so the sizes compared below come almost entirely from the
    // compressed data.
    const std::vector<WriteItem> data = {{WriteItem::Kind::File, items[1].path, "big.bin"}};
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const QString fast = inOut(QStringLiteral("fast-") + QString::fromLatin1(c.file));
        const QString best = inOut(QStringLiteral("best-") + QString::fromLatin1(c.file));
        ASSERT_EQ(ArchiveWriter(c.format, 1).write(fast, data, {}), ZipResult::Success);
        ASSERT_EQ(ArchiveWriter(c.format, 8).write(best, data, {}), ZipResult::Success);
        // Equal sizes are allowed, since a higher level need not gain anything on data like this.
        EXPECT_LE(QFileInfo(best).size(), QFileInfo(fast).size());
        // At about 3.3 bits for each 8-bit character, 3 MiB can shrink to roughly 1.25 MiB; the
        // bound is 1.5 MiB.
        EXPECT_LT(QFileInfo(best).size(), big.size() / 2);

        switch (c.format) {
        // The flags are byte 8 of the gzip header, after the magic (2), method (1), flags (1) and
        // time (4). They reflect the level that was set, whatever the data is.
        case WriteFormat::TarGzip:
            // The header's extra flags: 2 for the slowest, best level (9), 4 for the fastest (1).
            EXPECT_EQ(int(head(best, 10).at(8)), 2);
            break;
        case WriteFormat::TarXz:
            // xz presets differ in their dictionary: 9 uses 64 MiB.
            EXPECT_TRUE(toolOutput(QStringLiteral("xz"), {QStringLiteral("-lvv"), best})
                            .contains(QStringLiteral("dict=64MiB")))
                << toolOutput(QStringLiteral("xz"), {QStringLiteral("-lvv"), best}).toStdString();
            break;
        case WriteFormat::TarZstd:
            // zstd's levels differ in their window: level 19 uses 8 MiB, level 1 512 KiB.
            EXPECT_TRUE(toolOutput(QStringLiteral("zstd"), {QStringLiteral("-lv"), best})
                            .contains(QStringLiteral("(8388608 B)")))
                << toolOutput(QStringLiteral("zstd"), {QStringLiteral("-lv"), best}).toStdString();
            break;
        case WriteFormat::SevenZip:
            // 7z adds a dictionary size after the method's name, which contains() leaves open. For
            // this format the level itself shows only in the sizes compared above.
            EXPECT_TRUE(toolOutput(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), best})
                            .contains(QStringLiteral("Method = LZMA2")));
            break;
        }
    }
    // "Store" (level 0) makes a 7z that holds the data as it is.
    const QString stored = inOut(QStringLiteral("stored.7z"));
    ASSERT_EQ(ArchiveWriter(WriteFormat::SevenZip, 0).write(stored, data, {}), ZipResult::Success);
    EXPECT_TRUE(toolOutput(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), stored})
                    .contains(QStringLiteral("Method = Copy")));
    // Copied data cannot get smaller, and the 7z headers come on top.
    EXPECT_GE(QFileInfo(stored).size(), big.size());
}

// Levels run from 0 ("store") to 8. Where the table gives 1 for level 0, the format's lowest level
// in use still compresses.
TEST(ArchiveWriterLevels, TheProgramsLevelsSpreadOverEachFormatsRange) {
    struct Case {
        WriteFormat format;
        int store, best;
    };
    for (const Case& c : {Case{WriteFormat::TarGzip, 1, 9}, Case{WriteFormat::TarXz, 0, 9},
                          Case{WriteFormat::TarZstd, 1, 19}, Case{WriteFormat::SevenZip, 0, 9}}) {
        EXPECT_EQ(formatLevel(c.format, 0), c.store);
        EXPECT_EQ(formatLevel(c.format, 8), c.best);
        // Each step must rise, except that level 1 may equal level 0. For gzip, level 0 gives 1,
        // so level 1 passes from 1 on (1 > 1 - 1), while level 2 must be greater than level 1.
        for (int level = 1; level <= 8; ++level)
            EXPECT_GT(formatLevel(c.format, level), formatLevel(c.format, level - 1) - (level == 1 ? 1 : 0));
    }
}

// Case does not matter, and the last ending decides, so "b.7z.zip" is no 7z. A lone .gz or .tar is
// not taken for a tar.gz, and ".7z" with nothing before it is not an archive name. No value means
// that the name belongs to none of these formats.
TEST(ArchiveWriterNames, TheNameOfANewArchiveChoosesItsFormat) {
    const std::vector<std::pair<const char*, std::optional<WriteFormat>>> cases = {
        {"/a/b.tar.gz", WriteFormat::TarGzip},
        {"/a/b.TGZ", WriteFormat::TarGzip},
        {"/a/b.tar.xz", WriteFormat::TarXz},
        {"/a/b.txz", WriteFormat::TarXz},
        {"/a/b.Tar.Zst", WriteFormat::TarZstd},
        {"/a/b.tzst", WriteFormat::TarZstd},
        {"/a/b.7z", WriteFormat::SevenZip},
        {"/a/b.7Z", WriteFormat::SevenZip},
        {"/a/b.zip", std::nullopt},
        {"/a/b.ZIP", std::nullopt},
        {"/a/b.gz", std::nullopt},
        {"/a/b.tar", std::nullopt},
        {"/a/.7z", std::nullopt},
        {"/a/b.7z.zip", std::nullopt},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(writeFormatOfName(QString::fromLatin1(name)), format) << name;
}

// ---- Abort and failure -----------------------------------------------------------------------------

TEST_F(ArchiveWriterTest, AnAbortOrAFailureLeavesNoFileAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        bool oldFile;
        bool abort; // else the big file shrinks while it is read
        int16_t result;
    };
    const Case cases[] = {
        {"abort, new", false, true, ZipResult::Aborted},
        {"abort, over an old file", true, true, ZipResult::Aborted},
        {"file shrinks, new", false, false, ZipResult::CannotReadFile},
        {"file shrinks, over an old file", true, false, ZipResult::CannotReadFile},
    };
    for (const FormatCase& f : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.file) + ": " + c.name);
            const QString archive = inOut(f.file);
            QFile::remove(archive);
            if (c.oldFile)
                test::writeRawFile(native(archive), "the old archive");
            // An earlier case may have cut the file down to 1000 bytes, so every case starts by
            // writing it in full again.
            ASSERT_TRUE(test::writeRawFile(items[1].path, big));
            WriteCallbacks callbacks;
            bool stop = false;
            callbacks.aborted = [&] { return stop; };
            // Acts in the middle of the write, from inside the writer's own report. Item 1 is
            // big.bin, the one item large enough to be still in the middle of being read when
            // progress comes in. Later reports for it repeat the same step, which changes nothing
            // more.
            callbacks.progress = [&](size_t i, int64_t, int64_t) {
                if (i != 1)
                    return;
                if (c.abort)
                    stop = true;
                else
                    ::truncate(items[1].path.constData(), 1000);
            };
            // A file that ends early fails the whole archive, unlike one that cannot be opened,
            // which is only left out.
            EXPECT_EQ(ArchiveWriter(f.format, 2).write(archive, items, callbacks), c.result);
            // The folder is listed in both branches: with an old file it must hold that one entry
            // and nothing else, without one it must be empty.
            if (c.oldFile) {
                EXPECT_EQ(test::readFile(archive), QByteArray("the old archive"));
                EXPECT_EQ(folderEntries(out), QStringList{QString::fromLatin1(f.file)});
            } else {
                EXPECT_TRUE(folderEntries(out).isEmpty()) << folderEntries(out).join(", ").toStdString();
            }
            // The next format uses another file name and removes only that one, so an old archive
            // left here would spoil its check of the folder.
            QFile::remove(archive);
        }
    }
}

TEST_F(ArchiveWriterTest, AFileThatCannotBeOpenedIsLeftOutAndTheRestIsWritten) {
    if (!haveTools({"bsdtar"}))
        GTEST_SKIP() << "bsdtar is missing";
    // The missing file stands between two good ones: this shows that writing goes on after it, and
    // that the index reported is its place in this list, 1.
    std::vector<WriteItem> some = {
        items[2], {WriteItem::Kind::File, native(source) + "/gone.txt", "gone.txt"}, items[9]};
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const QString archive = inOut(c.file);
        std::vector<std::pair<size_t, int16_t>> leftOut;
        WriteCallbacks callbacks;
        callbacks.leftOut = [&](size_t i, int32_t reason, int16_t result) {
            EXPECT_EQ(reason, SkipReason::Unreadable);
            leftOut.emplace_back(i, result);
        };
        // The result is Success although a file was left out; only the callback tells the caller
        // about it.
        ASSERT_EQ(ArchiveWriter(c.format, 4).write(archive, some, callbacks), ZipResult::Success);
        ASSERT_EQ(leftOut.size(), 1u);
        EXPECT_EQ(leftOut[0], std::make_pair(size_t(1), ZipResult::CannotOpenFile));
        QString listing;
        ASSERT_EQ(test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}, &listing), 0);
        // Sorted, because the order in which a format stores its entries is not what is tested
        // here.
        QStringList names = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("top/empty.bin"), QStringLiteral("top/nested/deep/a.txt")}));
    }
}

TEST_F(ArchiveWriterTest, AnArchiveThatCannotBePutInPlaceIsReportedAndLeavesNothing) {
    // A folder stands at the archive's name: it stays, and no temporary file is left beside it.
    const QString blocked = dir.mkdir(QStringLiteral("out/blocked.tar.gz"));
    dir.write(QStringLiteral("out/blocked.tar.gz/inside.txt"), "kept");
    // The two failures have different codes: here the finished archive cannot take its place,
    // while further down the folder is missing and the new file cannot even be started.
    EXPECT_EQ(ArchiveWriter(WriteFormat::TarGzip, 4).write(blocked, items, {}),
              ZipResult::CannotWriteArchive);
    EXPECT_EQ(folderEntries(out), QStringList{QStringLiteral("blocked.tar.gz")});
    EXPECT_EQ(test::readFile(blocked + QStringLiteral("/inside.txt")), QByteArray("kept"));
    // A folder that does not exist.
    EXPECT_EQ(ArchiveWriter(WriteFormat::SevenZip, 4).write(out + QStringLiteral("/none/x.7z"), items, {}),
              ZipResult::CannotWriteNewArchive);
}

} // namespace
