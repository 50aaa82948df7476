// Remove, test, information, conversion, estimate, error texts and the presets.

#include "enginetest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QString makeArchive(const TempDir& dir) {
    dir.write("w/b.txt", "top b");
    dir.write("w/docs/b.txt", "docs b");
    dir.write("w/docs/c.txt", sampleBytes(30000, 4));
    dir.write("w/docs/deep/d.txt", "d");
    const QString archive = dir.filePath("w.zip");
    EXPECT_EQ(compress(archive, {"*"}, dir.filePath("w")), 0);
    return archive;
}

// Each name may be a full entry name, a bare file name or a pattern. An empty list leaves the
// queue blank, which is how the case that expects 500 is made. A fresh engine per call keeps
// settings from carrying over.
int16_t removeNames(const QString& archive, const QStringList& names, bool subfolders = true) {
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->ProcessSubfolders = subfolders;
    zip->FilesToProcess = QString();
    for (const QString& n : names)
        zip->QueueFiles(n);
    return zip->RemoveQueued();
}

// Tests every entry and returns the engine's result. Pass a log to see the events; without one
// they go to a local log that is dropped on return.
int16_t testAll(const QString& archive, EventLog* log = nullptr) {
    auto zip = foregroundEngine();
    EventLog local;
    record(*zip, log ? *log : local);
    zip->ZipFilename = archive;
    zip->FilesToProcess = "*";
    return zip->TestArchive(true);
}

// Takes the list by value, so the caller's own order is kept. A folder entry sorts ahead of its
// contents, docs/ before docs/b.txt.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

} // namespace

TEST(Remove, RemovesExactlyTheQueuedEntries) {
    struct Case {
        const char* name;
        QStringList queued;
        bool subfolders;
        // Has to be written in sorted order, since it is compared with the sorted listing.
        QStringList left;
        int16_t result;
    };
    const QList<Case> cases = {
        {"top-level name never takes docs/b.txt",
         {"b.txt"},
         true,
         {"docs/", "docs/b.txt", "docs/c.txt", "docs/deep/", "docs/deep/d.txt"},
         0},
        {"full name",
         {"docs/b.txt"},
         true,
         {"b.txt", "docs/", "docs/c.txt", "docs/deep/", "docs/deep/d.txt"},
         0},
        {"file name in any folder when no full name",
         {"c.txt"},
         true,
         {"b.txt", "docs/", "docs/b.txt", "docs/deep/", "docs/deep/d.txt"},
         0},
        {"dir/* recursing", {"docs/*"}, true, {"b.txt", "docs/"}, 0},
        {"dir/* flat", {"docs/*"}, false, {"b.txt", "docs/", "docs/deep/d.txt"}, 0},
        {"dir/*.txt flat", {"docs/*.txt"}, false, {"b.txt", "docs/", "docs/deep/", "docs/deep/d.txt"}, 0},
        {"folder entry only",
         {"docs/deep/"},
         true,
         {"b.txt", "docs/", "docs/b.txt", "docs/c.txt", "docs/deep/d.txt"},
         0},
        {"no match",
         {"nothing.txt"},
         true,
         {"b.txt", "docs/", "docs/b.txt", "docs/c.txt", "docs/deep/", "docs/deep/d.txt"},
         501},
        {"nothing queued",
         {},
         true,
         {"b.txt", "docs/", "docs/b.txt", "docs/c.txt", "docs/deep/", "docs/deep/d.txt"},
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful removal rewrites the archive, so each case starts from a new one.
        TempDir dir;
        const QString archive = makeArchive(dir);
        const QByteArray before = readFile(archive);
        EXPECT_EQ(removeNames(archive, c.queued, c.subfolders), c.result);
        EXPECT_EQ(sorted(listNames(archive)), c.left);
        // A removal that fails must leave the file the same byte for byte; one that succeeds must
        // leave an archive whose remaining entries still test good.
        if (c.result != 0) {
            EXPECT_EQ(readFile(archive), before) << "untouched";
        } else {
            EXPECT_EQ(testAll(archive), 0);
        }
    }
}

TEST(Remove, RemovingEveryEntryLeavesAnEmptyArchive) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    EXPECT_EQ(removeNames(archive, {"*"}), 0);
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_TRUE(listNames(archive).isEmpty());
    QString out;
    // Python's zipfile rejects a file of zero length, so this also shows that a valid, empty
    // directory was written and the file was not merely truncated.
    EXPECT_EQ(
        python(QStringLiteral("import zipfile\nassert zipfile.ZipFile('%1').namelist()==[]").arg(archive),
               &out),
        0)
        << out.toStdString();
}

TEST(Test, FindsDamagedEntriesAndGoesOn) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    EXPECT_EQ(testAll(archive), 0);
    // Flip one byte inside docs/c.txt's data.
    QString out;
    // The offset skips the 30 fixed bytes of the local header, the name and the extra field, then
    // goes half way into the compressed data. The extra length comes from the central directory
    // and may differ from the local one; aiming for the middle leaves room for that. XOR with a
    // nonzero value is certain to change the byte, and the result goes to a second file.
    ASSERT_EQ(python(QStringLiteral(
                         "import zipfile\nz=zipfile.ZipFile('%1')\ni=z.getinfo('docs/c.txt')\n"
                         "b=bytearray(open('%1','rb').read())\n"
                         "o=i.header_offset+30+len(i.filename.encode())+len(i.extra)+i.compress_size//2\n"
                         "b[o]^=0x55\nopen('%2','wb').write(b)\n")
                         .arg(archive, dir.filePath("bad.zip")),
                     &out),
              0)
        << out.toStdString();
    EventLog log;
    EXPECT_EQ(testAll(dir.filePath("bad.zip"), &log), ZipResult::EntryDamaged);
    EXPECT_TRUE(log.lines.contains("file docs/deep/d.txt done")) << "testing went on";
}

TEST(Test, ArchiveLevelFailures) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray bytes = readFile(archive);
    dir.write("notzip.zip", "this is plain text, not an archive at all");
    // An end record without a comment is 22 bytes, so cutting 30 removes it and the last 8 bytes
    // of the central directory. The local headers at the front remain, and the expected result is
    // ArchiveDamaged, not the NotAZip that plain text gets.
    dir.write("truncated.zip", bytes.left(bytes.size() - 30));
    EventLog log;
    EXPECT_EQ(testAll(dir.filePath("notzip.zip"), &log), ZipResult::NotAZip);
    // Completion is reported once even when the archive could not be opened as a zip, so code
    // waiting for that event is not left hanging.
    EXPECT_EQ(log.completions, 1);
    EXPECT_EQ(testAll(dir.filePath("truncated.zip")), ZipResult::ArchiveDamaged);
    EXPECT_EQ(testAll(dir.filePath("missing.zip")), ZipResult::ArchiveNotFound);
    // The X3 preset runs in the foreground, so ListArchive returns the result itself and the log
    // is filled by then.
    ZipEngine x3(ZipEngine::Preset::X3);
    EventLog listing;
    record(x3, listing);
    x3.ZipFilename = dir.filePath("missing.zip");
    x3.FilesToProcess = "*";
    EXPECT_EQ(x3.ListArchive(), ZipResult::ArchiveNotFound);
    EXPECT_EQ(listing.completions, 1);
    EXPECT_EQ(listing.filesTotal, 0);
}

TEST(Info, CountsSizesAndRatio) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    ZipEngine zip;
    zip.ZipFilename = archive;
    int64_t files = 0, packed = 0, unpacked = 0;
    int16_t ratio = 0;
    // Starts as the opposite of the expected answer, so the check below proves that the call wrote
    // it.
    bool spanned = true;
    ASSERT_EQ(zip.QueryArchiveInfo(files, packed, unpacked, ratio, spanned), 0);
    // Folder entries count as files here, 4 + 2 = 6, but add nothing to the unpacked size: the
    // texts are 5, 6 and 1 bytes long, which with 30000 makes 30012.
    EXPECT_EQ(files, 6);
    EXPECT_EQ(unpacked, 5 + 6 + 30000 + 1);
    EXPECT_LT(packed, unpacked);
    // The ratio is the percentage saved, rounded to a whole number: 12000 packed bytes out of
    // 30012 would give 60.
    EXPECT_EQ(ratio, int16_t(std::lround(100.0 * (1.0 - double(packed) / double(unpacked)))));
    EXPECT_FALSE(spanned);
    zip.ZipFilename = dir.filePath("none.zip");
    EXPECT_EQ(zip.QueryArchiveInfo(files, packed, unpacked, ratio, spanned), ZipResult::ArchiveNotFound);
    // The count still held 6 from the first query, so a failing query has to reset it.
    EXPECT_EQ(files, 0);
}

TEST(Convert, CopiesAndMakesSelfExtractorsThatZipReadersRead) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray source = readFile(archive);
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = archive;
    EXPECT_EQ(zip->ConvertArchive(archive), ZipResult::DestinationIsSource);
    EXPECT_EQ(zip->ConvertArchive(dir.filePath("copy.zip")), 0);
    EXPECT_EQ(testAll(dir.filePath("copy.zip")), 0);
    EXPECT_TRUE(log.lines.contains("file docs/c.txt done"));

    zip->SfxBinaryModule = dir.filePath("no-module.bin");
    // A module that is named but does not exist is an error; the conversion does not fall back to
    // the plain copy that the call without a module produced.
    EXPECT_EQ(zip->ConvertArchive(dir.filePath("sfx.exe")), ZipResult::SfxModuleMissing);
    // The content is arbitrary, since the module is never run here. It serves as a recognisable
    // prefix in front of the zip data.
    const QByteArray module = QByteArray("#!module\n") + noiseBytes(5000, 9);
    zip->SfxBinaryModule = dir.write("module.bin", module);
    zip->SfxDefaultUnzipToFolder = "/opt/dest";
    zip->SetSfxMessage(3, "Welcome");
    zip->SetSfxString(1, "Title");
    EXPECT_EQ(zip->SetSfxMessage(8, "x"), ZipResult::BadSetting);
    const QString sfx = dir.filePath("sfx.exe");
    ASSERT_EQ(zip->ConvertArchive(sfx), 0);
    const QByteArray made = readFile(sfx);
    EXPECT_TRUE(made.startsWith(module));
    // A self-extractor is a program: runnable wherever it is readable, also over a plain file; the
    // plain copy is not.
    const auto exec = [](const QString& path) {
        return QFileInfo(path).permissions() &
               (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    };
    // Turns each read bit into the matching execute bit, which keeps the comparison independent of
    // the umask: a file readable by all expects execute for all, one readable by the owner alone
    // expects it for the owner alone.
    const auto readable = [](const QString& path) {
        const QFileDevice::Permissions p = QFileInfo(path).permissions();
        QFileDevice::Permissions x;
        if (p & QFileDevice::ReadOwner)
            x |= QFileDevice::ExeOwner;
        if (p & QFileDevice::ReadGroup)
            x |= QFileDevice::ExeGroup;
        if (p & QFileDevice::ReadOther)
            x |= QFileDevice::ExeOther;
        return x;
    };
    EXPECT_TRUE(exec(sfx) & QFileDevice::ExeOwner);
    EXPECT_EQ(exec(sfx), readable(sfx));
    EXPECT_FALSE(exec(dir.filePath("copy.zip")));
    const QString over = dir.write("over.exe", "plain");
    // With mode 0600 on the existing target, the conversion may add execute for the owner and
    // nothing for group or others.
    ASSERT_TRUE(QFile::setPermissions(over, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(zip->ConvertArchive(over), 0);
    EXPECT_EQ(exec(over), QFileDevice::ExeOwner);
    // The message and the target folder can be found as plain bytes in the finished file, next to
    // the marker of the settings block.
    EXPECT_TRUE(made.contains("TWSFXCFG") && made.contains("Welcome") && made.contains("/opt/dest"));
    EXPECT_EQ(readFile(archive), source) << "the source is never written";
    QString out;
    // The external readers are consulted where they are installed; the check through Python runs
    // regardless.
    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram("unzip", {"-t", sfx}, &out), 0) << out.toStdString();
    }
    if (haveProgram("7z")) {
        EXPECT_EQ(runProgram("7z", {"t", sfx}, &out), 0) << out.toStdString();
    }
    EXPECT_EQ(
        python(QStringLiteral("import zipfile\nassert zipfile.ZipFile('%1').testzip() is None").arg(sfx),
               &out),
        0);
    EXPECT_EQ(testAll(sfx), 0);

    // Changing a self-extractor keeps its module in front.
    dir.write("w/new.txt", "new");
    // BasePath makes new.txt resolve inside w and be stored without a folder. Adding and then
    // removing rewrites the self-extractor twice, and both times the module must stay in front
    // with the entries still readable behind it.
    auto add = foregroundEngine();
    add->ZipFilename = sfx;
    add->BasePath = dir.filePath("w");
    add->FilesToProcess = "new.txt";
    ASSERT_EQ(add->Compress(), 0);
    ASSERT_EQ(removeNames(sfx, {"b.txt"}), 0);
    const QByteArray changed = readFile(sfx);
    EXPECT_TRUE(changed.startsWith(module));
    EXPECT_TRUE(listNames(sfx).contains("new.txt"));
    EXPECT_FALSE(listNames(sfx).contains("b.txt"));
    if (haveProgram("unzip")) {
        EXPECT_EQ(runProgram("unzip", {"-t", sfx}, &out), 0) << out.toStdString();
    }
    EXPECT_EQ(
        python(QStringLiteral("import zipfile\nassert zipfile.ZipFile('%1').testzip() is None").arg(sfx),
               &out),
        0);
}

TEST(Estimate, PreviewsEachFileAndPredictsTheArchiveSize) {
    TempDir dir;
    dir.write("s/a.txt", sampleBytes(100000, 1));
    dir.write("s/b.bin", noiseBytes(50000, 2));
    dir.write("s/sub/c.txt", sampleBytes(7000, 3));
    ZipEngine est(ZipEngine::Preset::Estimate);
    // The Estimate preset works in the background, so this is switched off to have the result and
    // the complete log when the call returns.
    est.BackgroundProcessing = false;
    EventLog log;
    record(est, log);
    est.QueueFiles(dir.filePath("s/*"));
    EXPECT_EQ(est.EstimateFiles(true), 0);
    // Previews carry names without the leading slash, so mid(1) turns /tmp/s/a.txt into
    // tmp/s/a.txt before comparing.
    EXPECT_EQ(sorted(log.previews), sorted({dir.filePath("s/a.txt").mid(1), dir.filePath("s/b.bin").mid(1),
                                            dir.filePath("s/sub/c.txt").mid(1)}))
        << "folders are excluded by the estimate's attribute filter";
    EXPECT_EQ(log.filesTotal, 3);
    const QString archive = dir.filePath("real.zip");
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    // These two values equal those of the Estimate preset, so that the real archive is made with
    // the same header fields and the same attribute filter as the prediction.
    zip->ExtraHeaders = 10;
    zip->ExcludedFileAttributes = 24;
    zip->FilesToProcess = dir.filePath("s/*");
    ASSERT_EQ(zip->Compress(), 0);
    const double real = double(QFileInfo(archive).size());
    // The prediction may be off by a tenth either way, so a real size of 100000 bytes accepts
    // 90000 to 110000.
    EXPECT_NEAR(double(log.bytesOutput) / real, 1.0, 0.1) << log.bytesOutput << " vs " << real;
    EventLog none;
    ZipEngine empty(ZipEngine::Preset::Estimate);
    empty.BackgroundProcessing = false;
    record(empty, none);
    // An empty queue is an error of its own and still reports zero totals.
    EXPECT_EQ(empty.EstimateFiles(true), ZipResult::NothingQueued);
    EXPECT_EQ(none.filesTotal, 0);
    EXPECT_EQ(none.bytesOutput, 0);
}

TEST(Engine, DescribesResultsAndStartsWithThePresetValues) {
    ZipEngine x1(ZipEngine::Preset::X1), x3(ZipEngine::Preset::X3), est(ZipEngine::Preset::Estimate);
    EXPECT_EQ(x1.DescribeError(0, 0), "The operation completed successfully.");
    EXPECT_EQ(x1.DescribeError(0, 606),
              "An entry would be written outside the target folder; it was not extracted.");
    EXPECT_EQ(x1.DescribeError(0, 610),
              "A file of that name already exists where a folder is needed; the entry was not extracted.");
    // A code without a text of its own is quoted in the message, so the number is not lost.
    EXPECT_EQ(x1.DescribeError(0, 1234), "Unknown error (code 1234).");
    struct Row {
        ZipEngine* z;
        int level, extra, excluded;
        bool background;
    };
    // The presets differ in these four settings; the checks further down in the loop hold for all
    // three alike.
    for (const Row& r : {Row{&x1, 6, 1, 0, true}, Row{&x3, 0, 10, 24, false}, Row{&est, 6, 10, 24, true}}) {
        EXPECT_EQ(r.z->CompressionLevel, r.level);
        EXPECT_EQ(r.z->ExtraHeaders, r.extra);
        EXPECT_EQ(r.z->ExcludedFileAttributes, r.excluded);
        EXPECT_EQ(r.z->BackgroundProcessing, r.background);
        EXPECT_TRUE(r.z->PreservePaths && r.z->ProcessSubfolders && r.z->UseTempFile && r.z->ZipOpenedFiles);
        EXPECT_EQ(r.z->SpanMultipleDisks, 2);
        EXPECT_EQ(r.z->MinDateToProcess.date(), QDate(1900, 1, 1));
        EXPECT_EQ(r.z->MaxDateToProcess.date(), QDate(9999, 12, 31));
        EXPECT_EQ(r.z->BusyIndicator(), 0);
    }
    x1.QueueFiles("a");
    // Queuing an empty name adds neither an entry nor a separator: the queue reads a, newline, b,
    // with no blank line between.
    x1.QueueFiles("");
    x1.QueueFiles("b");
    EXPECT_EQ(x1.FilesToProcess, "a\nb");
    x1.FilesToProcess = "";
    EXPECT_EQ(x1.FilesToProcess, "");
}

TEST(Split, ChangingASplitArchiveIsRefusedAndNothingChanges) {
    if (!haveProgram("zip"))
        GTEST_SKIP() << "Info-ZIP zip not installed";
    TempDir dir;
    dir.write("s/noise.bin", noiseBytes(200000, 11));
    const QString archive = dir.filePath("split.zip");
    // Noise hardly compresses, so 200000 bytes need more than three parts of 65536 and the archive
    // is bound to be split. The next check makes sure of it before the refusals are tried.
    ASSERT_EQ(runProgram("zip", {"-qr", "-s", "64k", archive, "s"}, nullptr, dir.path()), 0);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("split.z01")));
    const QByteArray before = readFile(archive);
    dir.write("extra.txt", "x");
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = dir.filePath("extra.txt");
    // Adding, removing and converting are each refused with the same result, whereas the query at
    // the end still works on a split archive.
    EXPECT_EQ(zip->Compress(), ZipResult::SplitArchive);
    zip->FilesToProcess = "*";
    EXPECT_EQ(zip->RemoveQueued(), ZipResult::SplitArchive);
    zip->SfxBinaryModule = dir.write("m.bin", "module");
    EXPECT_EQ(zip->ConvertArchive(dir.filePath("sfx.bin")), ZipResult::SplitArchive);
    EXPECT_EQ(readFile(archive), before);
    int64_t files = 0, packed = 0, unpacked = 0;
    int16_t ratio = 0;
    bool spanned = false;
    EXPECT_EQ(zip->QueryArchiveInfo(files, packed, unpacked, ratio, spanned), 0);
    EXPECT_TRUE(spanned);
    // The recursive zip stores the folder s/ as well as the noise file, hence two.
    EXPECT_EQ(files, 2);
}

TEST(ExtraHeaders, WritesTheSelectedFieldsAndRestoresTimesAndModes) {
    TempDir dir;
    const QString file = dir.write("h/f.sh", "#!/bin/sh\n");
    ::chmod(QFile::encodeName(file).constData(), 04751); // setuid is never restored
    // Access and modification times differ, so a mix-up of the two would show. The modification
    // time is an even number of seconds because the basic zip time field counts in steps of two;
    // the case without extra fields can therefore restore it exactly.
    struct timespec times[2] = {{1100000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
    struct Case {
        int bits;
        QStringList fields; // extra field ids, local header
    };
    // Bits 1 and 2 each select one field by themselves; 15 sets the four lowest bits together and
    // adds a third id. Extraction below uses the same bits as the compression.
    for (const Case& c :
         {Case{0, {}}, Case{1, {"0x5455"}}, Case{2, {"0xa"}}, Case{15, {"0x5455", "0xa", "0x7875"}}}) {
        SCOPED_TRACE(c.bits);
        const QString archive = dir.filePath(QStringLiteral("h%1.zip").arg(c.bits));
        auto zip = foregroundEngine();
        zip->ZipFilename = archive;
        zip->BasePath = dir.path();
        zip->ExtraHeaders = c.bits;
        zip->FilesToProcess = "h/f.sh";
        ASSERT_EQ(zip->Compress(), 0);
        QString out;
        // Python's getinfo gives the extra data of the central directory, so the script reads the
        // local header itself. The lengths of name and extra field lie at offset 26 of the 30
        // fixed bytes. Each field is a 2-byte id, a 2-byte length and that many bytes, so one of
        // length 5 moves the loop on by 9.
        ASSERT_EQ(python(QStringLiteral("import zipfile,struct\ni=zipfile.ZipFile('%1').getinfo('h/f.sh')\n"
                                        "f=open('%1','rb');f.seek(i.header_offset);h=f.read(30)\n"
                                        "n,e=struct.unpack('<HH',h[26:30]);f.read(n);x=f.read(e);ids=[]\n"
                                        "while len(x)>=4:\n"
                                        "  t,l=struct.unpack('<HH',x[:4]);ids.append(hex(t));x=x[4+l:]\n"
                                        "print(','.join(ids))\n")
                             .arg(archive),
                         &out),
                  0)
            << out.toStdString();
        EXPECT_EQ(out.trimmed(), c.fields.join(','));
        if (haveProgram("unzip")) {
            EXPECT_EQ(runProgram("unzip", {"-tq", archive}, &out), 0) << out.toStdString();
        }
        const QString target = dir.mkdir(QStringLiteral("x%1").arg(c.bits));
        auto ex = foregroundEngine();
        ex->ZipFilename = archive;
        ex->FilesToProcess = "*";
        ex->UnzipToFolder = target;
        ex->ExtraHeaders = c.bits;
        ASSERT_EQ(ex->Extract(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target + "/h/f.sh").constData(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
        EXPECT_EQ(st.st_mode & 07000, 0u) << "never setuid, setgid or sticky";
        // Of the cases above, 15 alone has this bit. The file was stored with mode 04751, so 0751
        // is what remains once the setuid bit is dropped.
        if (c.bits & 4) {
            EXPECT_EQ(st.st_mode & 0777, 0751u) << "permissions restored";
        }
        // The owner's execute permission is expected in all cases, including those where the exact
        // mode is not checked.
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

TEST(Convert, RepairsADamagedArchiveIntoAFreshCopy) {
    TempDir dir;
    const QString archive = makeArchive(dir);
    const QByteArray bytes = readFile(archive);
    // The 40 bytes take the 22-byte end record and 18 bytes of the central directory with them.
    // Testing such a file fails as damaged, but ConvertArchive has to recover the entries without
    // an intact directory.
    const QString damaged = dir.write("damaged.zip", bytes.left(bytes.size() - 40)); // end record lost
    auto zip = foregroundEngine();
    EventLog log;
    record(*zip, log);
    zip->ZipFilename = damaged;
    const int16_t result = zip->ConvertArchive(dir.filePath("REPAIR.ZIP"));
    // Either a full recovery or one with reported losses is accepted. What counts is that the new
    // archive tests good and still holds docs/c.txt.
    EXPECT_TRUE(result == 0 || result == ZipResult::RepairedWithLosses) << result;
    EXPECT_EQ(log.completions, 1);
    EXPECT_EQ(testAll(dir.filePath("REPAIR.ZIP")), 0);
    EXPECT_TRUE(listNames(dir.filePath("REPAIR.ZIP")).contains("docs/c.txt"));
    EXPECT_EQ(readFile(damaged), bytes.left(bytes.size() - 40)) << "the source is never written";
}
