/*
 * Checks the path helpers: joining and splitting names, extensions, the program's and the current
 * folder, file attributes, and the conversion between a file name's bytes and a QString. The text
 * helpers are tested on fixed strings, the others on real files in a temporary folder. Linux names
 * are bytes that need not be UTF-8, so the last two tests require that decoding and encoding a
 * name gives back exactly the same bytes.
 */
#include "platform/paths.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;

// A folder that already ends in a slash gets no second one, and an empty folder gives the bare
// name, not "/name", which would move it to the root.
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

    // Only the last dot of the last path part counts: "a.tar.gz" gives ".gz", the dot in
    // "my.folder" is ignored, and a trailing dot is an extension of its own.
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
    // Both sides are made canonical, so a symbolic link on the way to the program makes no
    // difference.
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
    // Links are followed: one to a folder counts as a folder.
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
    // A missing file gives 0, the same as a plain one, so this result cannot tell whether a file
    // exists.
    EXPECT_EQ(fileAttributes(tmp.filePath("missing")), 0u);
    // The parent entry of a listing is not hidden.
    EXPECT_EQ(fileAttributes(QFileInfo(dir + "/..")) & AttrHidden, 0u);
}

TEST(Paths, NativeNamesGiveBackEveryByte) {
    const struct {
        QByteArray bytes;
        bool raw; // not valid UTF-8: some bytes are kept as they are
    } cases[] = {
        {"plain.txt", false},
        {"caf\xc3\xa9.txt", false},  // UTF-8
        {"\xf0\x90\x82\x80", false}, // U+10080: its low surrogate is DC80, still text
        {"caf\xe9.txt", true},       // Latin-1
        {"\xc0\xaf", true},          // overlong "/"
        {"\xed\xb2\x80", true},      // an encoded surrogate (U+DC80) is no UTF-8
        {"\xf4\x90\x80\x80", true},  // above U+10FFFF
        {"\xe2\x82", true},          // cut short
        {"a\xff\xfe"
         "b\xc3\xa9\x80",
         true}, // mixed
    };
    for (const auto& c : cases) {
        // The three functions must agree: a name holds raw bytes exactly when its bytes are not
        // valid UTF-8. For U+10080, stored as D800 DC80, holdsRawBytes therefore cannot go by the
        // sight of DC80 alone.
        const QString name = decodeNativeName(c.bytes);
        EXPECT_EQ(encodeNativeName(name), c.bytes) << c.bytes.toHex().constData();
        EXPECT_EQ(holdsRawBytes(name), c.raw) << c.bytes.toHex().constData();
        EXPECT_EQ(isValidUtf8(c.bytes), !c.raw) << c.bytes.toHex().constData();
        if (!c.raw) {
            // Valid names decode just as Qt does it. Raw ones are not compared, as fromUtf8
            // replaces bad bytes and loses them.
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        }
    }
    // Kept bytes never turn into the text around them: every pair of bytes, and three-byte
    // sequences of every lead byte, come back unchanged.
    for (int a = 1; a < 256; ++a) {
        // The second byte may be zero, so both conversions must go by the length and not stop at a
        // NUL.
        for (int b = 0; b < 256; ++b) {
            const QByteArray two = QByteArray(1, char(a)) + char(b);
            // ASSERT ends the test at the first bad pair instead of reporting up to 65280 of them.
            ASSERT_EQ(encodeNativeName(decodeNativeName(two)), two) << two.toHex().constData();
            if (a < 0xE0 || a > 0xF4)
                continue;
            // Third bytes at and around the limits of a UTF-8 continuation byte, 0x80 to 0xBF, so
            // complete and broken sequences both occur.
            for (int c : {0x00, 0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
                const QByteArray three = two + char(c);
                ASSERT_EQ(encodeNativeName(decodeNativeName(three)), three) << three.toHex().constData();
            }
        }
    }
}

TEST(Paths, CurrentFolderKeepsItsBytes) {
    test::TempDir tmp;
    // The lone byte E9 is not valid UTF-8, so the folder is made and entered with system calls
    // that take the bytes as they are.
    const QByteArray folder = QFile::encodeName(tmp.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray before = QFile::encodeName(QDir::currentPath());
    ASSERT_EQ(::chdir(folder.constData()), 0);
    const QString current = currentFolder();
    // Go back before comparing anything, so that the process does not stay in a folder that is
    // about to be removed.
    EXPECT_EQ(::chdir(before.constData()), 0);
    EXPECT_EQ(encodeNativeName(current), folder);
    EXPECT_TRUE(holdsRawBytes(current));
}
