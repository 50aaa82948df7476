// Archives made by other tools, read and extracted by the engine; hostile archives confined.

#include "enginetest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Extracts archives built by zip, 7z, Python's zipfile or the engine itself and checks the result
// code, the skipped entries and what is really on disk. A test builds the archive in a temporary
// folder, creates the target folder, since the engine refuses one that does not exist, and then
// extracts. Tests that need events or special properties set up an engine and bind an EventLog
// before the call; the others use extractAll and see only the code. Contents are compared with the
// source tree made here, with known bytes or with what Python reads from the same archive.
void makeTree(const TempDir& dir) {
    dir.write("t/top.txt", "top\n");
    dir.write("t/sub/inner.txt", sampleBytes(40000, 7));
    dir.mkdir("t/emptydir");
}

// One way of making an archive. program is what haveProgram looks for before make is called; make
// gets the folder holding the tree and the archive path, and returns an exit code where 0 means
// success.
struct Maker {
    const char* name;
    const char* program;
    std::function<int(const TempDir&, const QString&)> make;
};

} // namespace

TEST(Extract, ReadsArchivesOfOtherToolsWithFoldersAndEmptyFolders) {
    const QList<Maker> makers = {
        {"Info-ZIP zip", "zip",
         [](const TempDir& d, const QString& a) {
             // Running in the temporary folder with the relative name "t" makes the stored names
             // begin with "t/". With an absolute path the comparison with "x/t" further down would
             // not find the files there.
             return runProgram("zip", {"-qr", a, "t"}, nullptr, d.path());
         }},
        {"7z", "7z",
         [](const TempDir& d, const QString& a) {
             return runProgram("7z", {"a", "-tzip", "-bd", a, "t"}, nullptr, d.path());
         }},
        {"python zipfile", "python3",
         [](const TempDir& d, const QString& a) {
             // z.write(r) stores an entry for each folder walked, besides its files. Without it
             // "t/emptydir" would have no entry at all, as no file in it brings the name along.
             return python(QStringLiteral("import zipfile,os\nos.chdir('%1')\n"
                                          "z=zipfile.ZipFile('%2','w',zipfile.ZIP_DEFLATED)\n"
                                          "for r,ds,fs in os.walk('t'):\n"
                                          "  z.write(r)\n"
                                          "  [z.write(os.path.join(r,f)) for f in fs]\n"
                                          "z.close()\n")
                               .arg(d.path(), a));
         }},
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.name);
        if (!haveProgram(m.program)) {
            std::cout << "skipped " << m.name << ": not installed\n";
            // Goes on to the next tool instead of skipping the whole test, so one absent program
            // doesn't hide the results for the others.
            continue;
        }
        TempDir dir;
        makeTree(dir);
        const QString archive = dir.filePath("theirs.zip");
        ASSERT_EQ(m.make(dir, archive), 0);
        QStringList names = listNames(archive);
        // The trailing slash is how a ZIP archive marks a folder entry.
        EXPECT_TRUE(names.contains("t/emptydir/")) << names.join(',').toStdString();
        EXPECT_TRUE(names.contains("t/sub/inner.txt"));
        dir.mkdir("x");
        ASSERT_EQ(extractAll(archive, dir.filePath("x")), 0);
        EXPECT_EQ(compareTrees(dir.filePath("t"), dir.filePath("x/t")), QString());
    }
}

TEST(Extract, AsksForTheTraditionalPasswordUntilRight) {
    if (!haveProgram("zip"))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    TempDir dir;
    makeTree(dir);
    const QString archive = dir.filePath("trad.zip");
    ASSERT_EQ(runProgram("zip", {"-qr", "-P", "Right0ne", archive, "t"}, nullptr, dir.path()), 0);
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    log.passwordAnswers = {"wrong", "also wrong", "Right0ne"};
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    zip->UnzipToFolder = dir.mkdir("x");
    EXPECT_EQ(zip->Extract(), 0);
    // Two refused answers and the accepted one make three. The tree holds two encrypted files, so
    // a fourth question would mean that the accepted password was forgotten between them.
    EXPECT_EQ(log.passwordPrompts, 3) << "asked until right, then the accepted one is kept";
    EXPECT_EQ(compareTrees(dir.filePath("t"), dir.filePath("x/t")), QString());
}

TEST(Extract, AesPasswordFromPropertyOrPromptAndCancel) {
    if (!haveProgram("7z"))
        GTEST_SKIP() << "7z not installed";
    TempDir dir;
    makeTree(dir);
    const QString archive = dir.filePath("aes.zip");
    ASSERT_EQ(
        runProgram("7z", {"a", "-tzip", "-bd", "-pSECRET", "-mem=AES256", archive, "t"}, nullptr, dir.path()),
        0);
    {
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        zip->FilesToProcess = "*";
        // With the right password in the property no question may be raised, which the prompt
        // count of 0 confirms.
        zip->EncryptionPassword = "SECRET";
        zip->UnzipToFolder = dir.mkdir("a");
        EXPECT_EQ(zip->Extract(), 0);
        EXPECT_EQ(log.passwordPrompts, 0);
        EXPECT_EQ(compareTrees(dir.filePath("t"), dir.filePath("a/t")), QString());
    }
    {
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        log.passwordAnswers = {"nope", ""}; // a wrong one, then cancel
        zip->ZipFilename = archive;
        // Only one entry is selected, so the cancelled question leads to exactly one skipped line
        // and decides the code of the whole run.
        zip->FilesToProcess = "t/top.txt";
        zip->UnzipToFolder = dir.mkdir("b");
        EXPECT_EQ(zip->Extract(), ZipResult::BadPassword);
        EXPECT_EQ(log.skipped, QStringList{"t/top.txt:3"});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("b/t/top.txt")));
        // Looks through all subfolders and hidden files, because a partly written file could have
        // a name other than the entry's. Folders that were made on the way don't count.
        QDirIterator it(dir.filePath("b"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << "no temporary file left";
    }
}

TEST(Extract, FixturesOfOtherToolsListAndExtract) {
    const QString fixtures = fixturesDir();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "third-party fixtures not present";
    // An empty password stands for an archive that needs none. An empty mustList asks only that
    // the listing is not empty.
    struct Case {
        const char* file;
        const char* password;
        QStringList mustList;
    };
    const QList<Case> cases = {
        {"winzip-aes128.zip", "password", {"README"}},
        {"traditional-encryption.zip", "12345678", {"bar.txt", "foo.txt"}},
        {"zip64.zip", "", {"-"}},
        {"utf8-names-jp.zip", "", {}},
        {"cp932-names.zip", "", {}},
        {"comment-stored.zip", "", {}},
        {"msdos.zip", "", {"abc", "def/", "def/foo"}},
        {"data-descriptor.zip", "", {}},
        {"pkware-unix.zip", "", {}},
        {"unix-extra.zip", "", {}},
        {"bzip2.zip", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString archive = fixtures + "/zip/" + c.file;
        // A fixture set may lack single files; those are passed over without failing the test.
        if (!QFileInfo::exists(archive))
            continue;
        const QStringList names = listNames(archive);
        EXPECT_FALSE(names.isEmpty());
        for (const QString& n : c.mustList)
            EXPECT_TRUE(names.contains(n)) << n.toStdString() << " in " << names.join(',').toStdString();
        TempDir out;
        EXPECT_EQ(extractAll(archive, out.path(), c.password), 0);
        if (QString(c.file).contains("aes")) {
            // Python's zipfile reads no AES; the authentication code checked on extraction suffices.
            EXPECT_FALSE(readFile(out.filePath("README")).isEmpty());
            continue;
        }
        // Python agrees on every file's content.
        QString report;
        // Folders are left out, also those that are known only by having become a folder on disk
        // with a size of 0. chr(92) is a backslash, written this way to avoid escaping it in both
        // C++ and Python; names using it are looked up with slashes. An empty pw becomes None. A
        // failed assert or an unreadable file ends Python with a non-zero code and leaves the
        // entry's name or the error in report.
        EXPECT_EQ(python(QStringLiteral("import zipfile,os\nz=zipfile.ZipFile('%1')\npw=b'%3'\n"
                                        "for i in z.infolist():\n"
                                        "  if i.is_dir(): continue\n"
                                        "  p=os.path.join('%2',i.filename.replace(chr(92),'/'))\n"
                                        "  if os.path.isdir(p) and i.file_size==0: continue\n"
                                        "  d=open(p,'rb').read()\n"
                                        "  assert d==z.read(i,pwd=pw or None), i.filename\n")
                             .arg(archive, out.path(), c.password),
                         &report),
                  0)
            << report.toStdString();
    }
}

TEST(Extract, NeverWritesOutsideTheTarget) {
    // result is the code of the whole run. Entries that are refused don't stop the others, so a
    // case can expect both files in inside and names in skipped.
    struct Case {
        const char* name;
        const char* script; // python statements on a ZipFile z; link(name, target) adds a link entry
        QStringList inside; // files expected below the target
        int16_t result;
        QStringList skipped;  // "name:reason" of OnSkippingFile
        bool planted = false; // "pre", a link to the folder OUTSIDE, is in the target before
    };
    // "a/../../x.txt" goes into a, back to the target and then one level out, so it is refused,
    // while a leading slash or drive letter is dropped and the rest lands inside. When a link is
    // refused, a later "lnk/x.txt" gets an ordinary folder lnk. Shortening a link target as text
    // is not enough: "sub/up/.." would become "sub", yet with sub/up pointing to ".." it leads
    // from the target to its parent.
    const QList<Case> cases = {
        {"dot-dot",
         "z.writestr('../x.txt','evil')\nz.writestr('ok.txt','ok')",
         {"ok.txt"},
         606,
         {"../x.txt:4"}},
        {"nested dot-dot",
         "z.writestr('a/../../x.txt','evil')\nz.writestr('ok.txt','ok')",
         {"ok.txt"},
         606,
         {"a/../../x.txt:4"}},
        {"backslash dot-dot", "z.writestr('..\\\\x.txt','evil')", {}, 606, {"../x.txt:4"}},
        {"absolute", "z.writestr('/abs/x.txt','confined')", {"abs/x.txt"}, 0, {}},
        {"drive letter", "z.writestr('C:/d/x.txt','confined')", {"d/x.txt"}, 0, {}},
        {"link out then through",
         "link('lnk','OUTSIDE')\nz.writestr('lnk/x.txt','confined')",
         {"lnk/x.txt"},
         606,
         {"lnk:4"}},
        {"link to absolute", "link('abs','/tmp')", {}, 606, {"abs:4"}},
        {"relative link inside",
         "z.writestr('d/real.txt','r')\nlink('d/l','real.txt')",
         {"d/real.txt", "d/l"},
         0,
         {}},
        {"duplicate names", "z.writestr('dup.txt','one')\nz.writestr('dup.txt','two')", {"dup.txt"}, 0, {}},
        // The system reads a link target only up to a zero byte: "..\0x" would be made as "..".
        {"link target with a zero byte", "link('lnk',b'..\\x00x')", {}, 606, {"lnk:4"}},
        {"zero byte after a climb out",
         "z.writestr('d/f.txt','f')\nlink('d/up',b'../..\\x00x')",
         {"d/f.txt"},
         606,
         {"d/up:4"}},
        {"zero-byte links planting a path out",
         "link('p',b'..\\x00')\nlink('q','p/.ssh/authorized_keys')",
         {"q"},
         606,
         {"p:4"}},
        // Links are resolved against what is on disk, one component at a time.
        {"through a link that was there before",
         "link('l2','pre/victim')\nlink('l3','pre')",
         {},
         606,
         {"l2:4", "l3:4"},
         true},
        {"through a link the archive made, inside",
         "z.writestr('d/x','x')\nlink('in','d')\nlink('l','in/x')\nlink('up','d/../in')",
         {"d/x", "in", "l"},
         606,
         {"up:4"}},
        {"climbing back through a link",
         "link('sub/up','..')\nlink('esc','sub/up/..')\nlink('top','sub/up/sub')",
         {"sub/up", "top"},
         606,
         {"esc:4"}},
        {"a file where a folder is needed",
         "z.writestr('a','file')\nz.writestr('a/b.txt','x')\nz.writestr('a/c/','')",
         {"a"},
         610,
         {"a/b.txt:5", "a/c/:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString outside = dir.mkdir("OUTSIDE");
        // The target lies two levels down, so a file written one or two levels too high still
        // falls inside the temporary folder, where the walk below finds it.
        const QString target = dir.mkdir("target/deep");
        if (c.planted) {
            // The first argument is what the link points to, the second is the link itself.
            ASSERT_TRUE(QFile::link(outside, target + "/pre"));
        }
        const QString archive = dir.filePath("hostile.zip");
        QString out;
        // A link is an entry whose Unix mode, kept in the upper 16 bits of external_attr, has the
        // file type 0o120000, and whose content is the link target. create_system 3 says that the
        // entry comes from Unix, so that the mode counts. Python warns about duplicate names,
        // hence the filter. OUTSIDE is replaced by the real path here because each case has its
        // own temporary folder.
        ASSERT_EQ(python(QStringLiteral("import zipfile,warnings\nwarnings.simplefilter('ignore')\n"
                                        "z=zipfile.ZipFile('%1','w')\n"
                                        "def link(name, target):\n"
                                        "  i=zipfile.ZipInfo(name)\n  i.external_attr=(0o120777<<16)\n"
                                        "  i.create_system=3\n  z.writestr(i,target)\n"
                                        "%2\nz.close()\n")
                             .arg(archive, QString::fromUtf8(c.script).replace("OUTSIDE", outside)),
                         &out),
                  0)
            << out.toStdString();
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        zip->FilesToProcess = QStringLiteral("*");
        zip->UnzipToFolder = target;
        EXPECT_EQ(zip->Extract(), c.result);
        EXPECT_EQ(log.skipped, c.skipped);
        QStringList found;
        // The iterator reports links without walking into them, as FollowSymlinks is not given.
        // The System flag is needed for links that point to nothing, such as "q" in one of the
        // cases, which would otherwise go unseen.
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = QDir(dir.path()).relativeFilePath(it.next());
            const QFileInfo info(it.filePath());
            // isDir() follows links, so a link to a folder has to be kept explicitly. Ordinary
            // folders are ignored; only files and links are compared.
            if (p == "hostile.zip" || (info.isDir() && !info.isSymLink()))
                continue;
            found << p;
        }
        found.sort();
        QStringList expected;
        // The planted link has to survive the extraction, so it is expected next to the case's own
        // files.
        for (const QString& f : c.inside + (c.planted ? QStringList{"pre"} : QStringList{}))
            expected << "target/deep/" + f;
        // A folder walk has no fixed order, so both lists are sorted before they are compared.
        expected.sort();
        EXPECT_EQ(found, expected);
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
}

// The reproduction of the report: two links whose targets hold a zero byte would plant
// "p -> .." and "q -> p/.ssh/authorized_keys"; a later extraction by another tool into the same
// folder would then write through them. Nothing leading out is made, so the file outside stays.
TEST(Extract, ZeroByteLinksLeaveNothingForALaterExtractionToWriteThrough) {
    if (!haveProgram("unzip"))
        GTEST_SKIP() << "Info-ZIP unzip not installed";
    TempDir dir;
    // The first archive holds only the two links, the second only a file stored below "p". They
    // are extracted one after the other into the same folder, the second by unzip.
    const QString made = dir.filePath("made-chain.zip");
    const QString through = dir.filePath("made-through.zip");
    QString out;
    ASSERT_EQ(python(QStringLiteral("import zipfile\n"
                                    "def link(z, name, target):\n"
                                    "  i=zipfile.ZipInfo(name)\n  i.external_attr=(0o120777<<16)\n"
                                    "  i.create_system=3\n  z.writestr(i,target)\n"
                                    "with zipfile.ZipFile('%1','w') as z:\n"
                                    "  link(z,'p',b'..\\x00')\n  link(z,'q','p/.ssh/authorized_keys')\n"
                                    "with zipfile.ZipFile('%2','w') as z:\n"
                                    "  z.writestr('p/.ssh/authorized_keys','EVIL\\n')\n")
                         .arg(made, through),
                     &out),
              0)
        << out.toStdString();
    struct Case {
        QString chain, through;
    };
    QList<Case> cases{{made, through}};
    const QString hostile = fixturesDir() + "/hostile/";
    // The report's own files too, when the fixtures are there.
    if (!fixturesDir().isEmpty() && QFileInfo::exists(hostile + "link-nul-chain.zip"))
        cases.append({hostile + "link-nul-chain.zip", hostile + "write-through-p.zip"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.toStdString());
        // A fresh home for each case keeps the folders made by the first from influencing the
        // second. From Downloads, ".." is this home, so a link "p" to it would make
        // "p/.ssh/authorized_keys" the very file written here.
        TempDir home;
        home.write(".ssh/authorized_keys", "ORIGINAL\n");
        const QString downloads = home.mkdir("Downloads");
        EXPECT_EQ(extractAll(c.chain, downloads), ZipResult::OutsideTarget);
        EXPECT_FALSE(QFileInfo(downloads + "/p").isSymLink());
        // -o overwrites without asking, as nobody could answer a question. Since "p" is not a
        // link, unzip makes ordinary folders below Downloads and still ends with 0.
        EXPECT_EQ(runProgram("unzip", {"-oq", c.through}, &out, downloads), 0) << out.toStdString();
        EXPECT_EQ(readFile(home.filePath(".ssh/authorized_keys")), "ORIGINAL\n");
    }
    // The single link of the report is refused as well, and nothing is made.
    if (!fixturesDir().isEmpty() && QFileInfo::exists(hostile + "link-nul.zip")) {
        TempDir t;
        const QString target = t.mkdir("out");
        EXPECT_EQ(extractAll(hostile + "link-nul.zip", target), ZipResult::OutsideTarget);
        // The default filters of isEmpty() would pass over hidden entries and links that lead
        // nowhere, so both are asked for explicitly.
        EXPECT_TRUE(
            QDir(target).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Entries libzip cannot decode are skipped as unsupported before libzip is asked to open them (it
// leaks what it built for them) and before any password question (none could help).
TEST(Extract, UndecodableEntriesAreSkippedWithoutAPasswordQuestion) {
    TempDir dir;
    // The script below walks the central directory from start_dir. A header there has 46 fixed
    // bytes followed by name, extra field and comment, whose lengths stand at offset 28;
    // "ppmd.bin" with neither of the other two moves pos on by 54. Flags and method are at 8 and
    // 10 there, and at 6 and 8 in the local header, and both copies are changed so that they
    // agree. 0x41 sets bit 0, encrypted, and bit 6, strong encryption.
    const QString archive = dir.filePath("odd.zip");
    QString out;
    // Stored entries, then patched in both headers: method 98 (PPMd) for one, the strong encryption
    // flags for the other.
    ASSERT_EQ(python(QStringLiteral(
                         "import zipfile,struct\n"
                         "z=zipfile.ZipFile('%1','w')\n"
                         "for n in ('ppmd.bin','strong.bin','plain.txt'): z.writestr(n,'data')\n"
                         "z.close()\n"
                         "b=bytearray(open('%1','rb').read())\n"
                         "z=zipfile.ZipFile('%1')\n"
                         "pos=z.start_dir\n"
                         "for i in z.infolist():\n"
                         "  n,m,k=struct.unpack('<HHH',b[pos+28:pos+34])\n"
                         "  for flags,method in ((i.header_offset+6,i.header_offset+8),(pos+8,pos+10)):\n"
                         "    if i.filename=='ppmd.bin': b[method:method+2]=struct.pack('<H',98)\n"
                         "    if i.filename=='strong.bin': b[flags]|=0x41\n"
                         "  pos+=46+n+m+k\n"
                         "open('%1','wb').write(b)\n")
                         .arg(archive),
                     &out),
              0)
        << out.toStdString();
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    // An answer is ready although none should be asked for, so a question would be answered and
    // show up in the count.
    log.passwordAnswers = {"anything"};
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    zip->UnzipToFolder = dir.mkdir("x");
    EXPECT_EQ(zip->Extract(), ZipResult::UnsupportedMethod);
    EXPECT_EQ(log.passwordPrompts, 0);
    EXPECT_EQ(log.skipped, (QStringList{"ppmd.bin:6", "strong.bin:6"}));
    // The two skipped entries decide the result code but don't keep the readable one from being
    // extracted.
    EXPECT_EQ(readFile(dir.filePath("x/plain.txt")), QByteArray("data"));
    EXPECT_EQ(zip->TestArchive(true), ZipResult::UnsupportedMethod);
    // The log is not reset between the two runs, so this 0 covers both the extraction and the test
    // of the archive.
    EXPECT_EQ(log.passwordPrompts, 0);
}

TEST(Extract, NeedsAnExistingTargetAndHonoursPathsAndSkipOptions) {
    TempDir dir;
    makeTree(dir);
    const QString archive = dir.filePath("p.zip");
    ASSERT_EQ(compress(archive, {"t"}, dir.path()), 0);
    // The target folder is not created on demand, and an empty path is refused in the same way
    // instead of falling back to the current folder.
    EXPECT_EQ(extractAll(archive, dir.filePath("missing")), ZipResult::BadTargetFolder);
    EXPECT_EQ(extractAll(archive, QString()), ZipResult::BadTargetFolder);
    {
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->FilesToProcess = "*";
        zip->PreservePaths = false;
        zip->UnzipToFolder = dir.mkdir("flat") + "/"; // with a trailing separator, as typed
        EXPECT_EQ(zip->Extract(), 0);
        // Folders are listed too. Without paths "t/sub/inner.txt" becomes "inner.txt", and the
        // folder entries, "t/emptydir/" among them, must leave nothing behind.
        QStringList files =
            QDir(dir.filePath("flat")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        files.sort();
        EXPECT_EQ(files, (QStringList{"inner.txt", "top.txt"}));
    }
    {
        const QString target = dir.mkdir("skip");
        dir.write("skip/t/top.txt", "mine");
        auto zip = foregroundEngine();
        EventLog log;
        record(*zip, log);
        zip->ZipFilename = archive;
        zip->FilesToProcess = "t/top.txt";
        zip->SkipIfExisting = true;
        zip->UnzipToFolder = target;
        // The only selected entry was skipped because its file exists, so nothing was left to do,
        // and that has a code of its own instead of 0.
        EXPECT_EQ(zip->Extract(), ZipResult::NothingNeeded);
        EXPECT_EQ(readFile(dir.filePath("skip/t/top.txt")), "mine");
        // The same engine is used again. The other properties keep their values after a run, so
        // this switch is the only difference.
        zip->SkipIfExisting = false;
        EXPECT_EQ(zip->Extract(), 0);
        EXPECT_EQ(readFile(dir.filePath("skip/t/top.txt")), "top\n") << "replaced when the options allow";
    }
}

TEST(Extract, TraditionalPasswordThatPassesTheCheckByteIsAskedAgain) {
    if (!haveProgram("zip"))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    TempDir dir;
    dir.write("t/data.txt", sampleBytes(5000, 31));
    const QString archive = dir.filePath("trad.zip");
    ASSERT_EQ(runProgram("zip", {"-q", "-P", "correct", archive, "t/data.txt"}, nullptr, dir.path()), 0);
    // A wrong password whose check byte matches (about one in 256): found the way Python tells them apart.
    QString found;
    // Python raises RuntimeError when the check byte doesn't match. Another exception means that
    // the byte matched and the data then turned out wrong, which is the password wanted. With one
    // match in 256, 5000 tries give about 20, so finding none is very unlikely.
    ASSERT_EQ(python(QStringLiteral("import zipfile,zlib\nz=zipfile.ZipFile('%1')\n"
                                    "for i in range(5000):\n"
                                    "  p='wrong%d'%i\n"
                                    "  try: z.read('t/data.txt',pwd=p.encode())\n"
                                    "  except RuntimeError: continue\n"
                                    "  except Exception: print(p); break\n")
                         .arg(archive),
                     &found),
              0);
    found = found.trimmed();
    // An empty answer would count as cancelling the question, so the test must not go on without a
    // password. The line break added by print was trimmed for the same reason: it would be part of
    // the password.
    ASSERT_FALSE(found.isEmpty());
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    log.passwordAnswers = {found, "correct"};
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    zip->UnzipToFolder = dir.mkdir("x");
    EXPECT_EQ(zip->Extract(), 0);
    // The first answer gets past the check byte and fails only on the data. It must then be
    // dropped and asked for again, not kept as accepted, so two questions are expected.
    EXPECT_EQ(log.passwordPrompts, 2);
    EXPECT_EQ(readFile(dir.filePath("x/t/data.txt")), sampleBytes(5000, 31));
}

TEST(Extract, AbortLeavesNoPartFile) {
    TempDir dir;
    dir.mkdir("z");
    {
        QFile f(dir.filePath("z/zeros.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One gibibyte of zeros takes little room on disk and in the archive, yet writing it out
        // takes long enough to be interrupted.
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    dir.write("z/zz-last.txt", "last");
    const QString archive = dir.filePath("zeros.zip");
    ASSERT_EQ(compress(archive, {"z"}, dir.path(), 1), 0);
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    ZipEngine* z = zip.get();
    // Takes the place of the handler from record(); the completion still reaches log. Testing for
    // !done sets Abort while the file is being written, not after it is complete.
    zip->OnFileStatus = [z](const QString& name, int64_t, int64_t, int64_t, int16_t, int16_t, bool done) {
        if (name.endsWith("zeros.bin") && !done)
            z->Abort = true;
    };
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    zip->UnzipToFolder = dir.mkdir("x");
    EXPECT_EQ(zip->Extract(), ZipResult::Aborted);
    EXPECT_EQ(log.result, ZipResult::Aborted);
    // Hidden files and subfolders are included, so a leftover is found whatever name it was
    // written under.
    QDirIterator it(dir.filePath("x"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "neither the file being written nor its temporary name is left";
}
