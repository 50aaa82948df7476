// Archives past the classic limits: over 4 GiB, and more than 65,535 entries.

#include "enginetest.h"

#include <QFile>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {
// Needs strictly more free space than asked for. Qt reports -1 for a volume it cannot query, so
// that case counts as not enough and the test is skipped.
bool enoughSpace(const QString& folder, qint64 bytes) {
    return QStorageInfo(folder).bytesAvailable() > bytes;
}
} // namespace

TEST(Big, ArchiveOver4GiBListsAndExtracts) {
    // Writes 4.3 GB: at disk speed, too slow for every CI run.
    if (qEnvironmentVariableIsEmpty("TARNWICK_BIG_TESTS"))
        GTEST_SKIP() << "set TARNWICK_BIG_TESTS=1 to write a 4.3 GB archive";
    TempDir dir;
    // Just above 2^32, which is 4,294,967,296. A size cut to 32 bits would come out as 5,032,704,
    // so any truncation is easy to see.
    const qint64 bigSize = 4300000000LL;
    if (!enoughSpace(dir.path(), bigSize + (qint64(1) << 30)))
        GTEST_SKIP() << "needs about 5.3 GB of free disk space";
    {
        // Naming the file does not open it, so the folder can still be made on the next line. The
        // end of the block closes the file before it is packed.
        QFile f(dir.filePath("in/big.bin"));
        dir.mkdir("in");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(bigSize)); // sparse on disk; stored, it makes the archive pass 4 GiB
    }
    dir.write("in/zz-after.txt", "after the 4 GiB mark\n");
    const QString archive = dir.filePath("big.zip");
    // Level 0 stores the data as it is. Compressed, a file of zeros would shrink to far below the
    // limit and test nothing.
    ASSERT_EQ(compress(archive, {"*"}, dir.filePath("in"), 0), 0);
    ASSERT_GT(QFile(archive).size(), bigSize);

    ZipEngine x3(ZipEngine::Preset::X3);
    // A value of -1 would mean that the listing never reported big.bin at all.
    int64_t bigListed = -1;
    x3.OnListingFile = [&](const QString& name, int64_t size, int64_t, int16_t, int32_t, uint32_t, int32_t,
                           bool, const QDateTime&, const QDateTime&, const QDateTime&, int32_t,
                           const QString&) {
        if (name == "big.bin")
            bigListed = size;
    };
    x3.ZipFilename = archive;
    x3.FilesToProcess = "*";
    EXPECT_EQ(x3.ListArchive(), 0);
    EXPECT_EQ(bigListed, bigSize);

    // The entry behind the 4 GiB mark needs the ZIP64 offsets.
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    zip->FilesToProcess = "zz-after.txt";
    zip->UnzipToFolder = dir.mkdir("out");
    EXPECT_EQ(zip->Extract(), 0);
    EXPECT_EQ(readFile(dir.filePath("out/zz-after.txt")), "after the 4 GiB mark\n");
    QString out;
    // An independent reader confirms both the 64-bit size and the position of the small file.
    EXPECT_EQ(python(QStringLiteral("import zipfile\nz=zipfile.ZipFile('%1')\n"
                                    "assert z.getinfo('big.bin').file_size==%2\n"
                                    "assert z.read('zz-after.txt')==b'after the 4 GiB mark\\n'\n")
                         .arg(archive)
                         .arg(bigSize),
                     &out),
              0)
        << out.toStdString();
}

TEST(Big, MoreThan65535EntriesListExtractAndChange) {
    TempDir dir;
    // Exceeds the 16-bit entry count of the classic format, where 70,000 would wrap to 4,464.
    const int count = 70000;
    const QString archive = dir.filePath("many.zip");
    QString out;
    // Python writes the archive, so reading is tested apart from the engine's own writer. Number
    // 69999 becomes d099/f069999.txt with the text 69999.
    ASSERT_EQ(python(QStringLiteral("import zipfile\nz=zipfile.ZipFile('%1','w')\n"
                                    "for i in range(%2): z.writestr('d%03d/f%06d.txt'%(i%100,i), str(i))\n"
                                    "z.close()\n")
                         .arg(archive)
                         .arg(count),
                     &out),
              0)
        << out.toStdString();
    EXPECT_EQ(listNames(archive).size(), count);
    EXPECT_EQ(extractAll(archive, dir.mkdir("x")), 0);
    EXPECT_EQ(readFile(dir.filePath("x/d099/f069999.txt")), "69999");
    auto zip = foregroundEngine();
    zip->ZipFilename = archive;
    // The entry written first is removed, so the position of the last one must still be right
    // afterwards. The 69,999 entries left are still above the limit, so the rewritten archive
    // needs the large count as well.
    zip->FilesToProcess = "d000/f000000.txt";
    EXPECT_EQ(zip->RemoveQueued(), 0);
    EXPECT_EQ(python(QStringLiteral("import zipfile\nz=zipfile.ZipFile('%1')\nassert len(z.namelist())==%2\n"
                                    "assert z.read('d099/f069999.txt')==b'69999'\n")
                         .arg(archive)
                         .arg(count - 1),
                     &out),
              0)
        << out.toStdString();
}
