#include "platform/paths.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;

TEST(Paths, JoinUsesOneSeparatorAndNoneExtraAtARoot) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/", "etc", "/etc"},
        {"/ab", "c", "/ab/c"},
        {"/home/u", "a b.zip", "/home/u/a b.zip"},
        {"/media/usb/", "x", "/media/usb/x"},
        {"", "name", "name"},
        {"//", "x", "//x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.folder, c.name), QString(c.joined)) << c.folder << " + " << c.name;
    EXPECT_TRUE(isRootFolder("/"));
    EXPECT_FALSE(isRootFolder("/ab"));
    EXPECT_FALSE(isRootFolder(""));
}

TEST(Paths, NamePartsAndExtensions) {
    EXPECT_EQ(fileNamePart("/home/u/archive.zip"), "archive.zip");
    EXPECT_EQ(fileNamePart("plain"), "plain");
    EXPECT_EQ(fileNamePart("/home/u/"), "");
    // A backslash is an ordinary character in a Linux file name, but a separator inside archives.
    EXPECT_EQ(fileNamePart("/tmp/a\\b.txt"), "a\\b.txt");
    EXPECT_EQ(entryNamePart("docs\\sub\\read me.txt"), "read me.txt");
    EXPECT_EQ(entryNamePart("docs/sub\\x.txt"), "x.txt");
    EXPECT_EQ(entryNamePart("docs/"), "");

    EXPECT_EQ(extensionOf("/home/u/a.tar.gz"), ".gz");
    EXPECT_EQ(extensionOf("/home/my.folder/README"), "");
    EXPECT_EQ(extensionOf("/x/name."), ".");
    EXPECT_TRUE(hasExtension("/x/Backup.Zip", ".ZIP"));
    EXPECT_TRUE(hasExtension("/x/B.RAR", ".RAR"));
    EXPECT_FALSE(hasExtension("/x.zip/file", ".ZIP"));
    EXPECT_FALSE(hasExtension("/x/file.zipx", ".ZIP"));

    // Only ASCII letters change, as in the command words and extensions it compares.
    EXPECT_EQ(upperAscii(QString::fromUtf8("-add straße é")), QString::fromUtf8("-ADD STRAßE é"));
}

TEST(Paths, ProgramFolderIsTheExecutablesFolder) {
    const QString folder = programFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath(),
              QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).canonicalPath());
    EXPECT_FALSE(folder.endsWith('/'));
}

TEST(Paths, IsDirectoryPathOnRealFiles) {
    test::TempDir tmp;
    const QString dir = tmp.mkdir("sub dir");
    const QString file = tmp.write("file.txt", "x");
    ASSERT_TRUE(QFile::link(dir, tmp.filePath("link-to-dir")));
    EXPECT_TRUE(IsDirectoryPath(dir));
    EXPECT_TRUE(IsDirectoryPath(tmp.filePath("link-to-dir")));
    EXPECT_FALSE(IsDirectoryPath(file));
    EXPECT_FALSE(IsDirectoryPath(tmp.filePath("missing")));
    EXPECT_FALSE(IsDirectoryPath(""));
}

TEST(Paths, AttributesOfRealFiles) {
    test::TempDir tmp;
    const QString plain = tmp.write("plain.txt", "x");
    const QString hidden = tmp.write(".hidden", "x");
    const QString readOnly = tmp.write("ro.txt", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString dir = tmp.mkdir("folder");
    const QString hiddenDir = tmp.mkdir(".config");

    EXPECT_EQ(fileAttributes(plain), 0u);
    EXPECT_EQ(fileAttributes(hidden), unsigned(AttrHidden));
    EXPECT_EQ(fileAttributes(readOnly), unsigned(AttrReadOnly));
    EXPECT_EQ(fileAttributes(dir), unsigned(AttrDirectory));
    EXPECT_EQ(fileAttributes(hiddenDir), unsigned(AttrDirectory | AttrHidden));
    EXPECT_EQ(fileAttributes(tmp.filePath("missing")), 0u);
    // The parent entry of a listing is not hidden.
    EXPECT_EQ(fileAttributes(QFileInfo(dir + "/..")) & AttrHidden, 0u);
}
