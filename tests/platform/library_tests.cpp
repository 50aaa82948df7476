/*
 * Loads shared libraries through SharedLibrary, calls an exported function and checks what
 * failures report. The good case uses a real library whose path comes from the build; the bad ones
 * use files in a temporary folder.
 */
#include "platform/library.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(Library, LoadsByFullPathAndCallsAnExport) {
    SharedLibrary lib;
    ASSERT_TRUE(lib.load(TARNWICK_TEST_LIBRARY)) << lib.error().toStdString();
    auto add = lib.function<int (*)(int, int)>("tarnwick_test_add");
    ASSERT_NE(add, nullptr) << lib.error().toStdString();
    EXPECT_EQ(add(2, 3), 5);
    // A failed lookup gives null and an error naming the symbol, and the library stays loaded.
    EXPECT_EQ(lib.symbol("no_such_function"), nullptr);
    EXPECT_TRUE(lib.error().contains("no_such_function")) << lib.error().toStdString();
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    // After unloading, a name that was found before gives null, not the old address.
    EXPECT_EQ(lib.symbol("tarnwick_test_add"), nullptr);
}

TEST(Library, MissingOrBrokenFilesAreErrors) {
    test::TempDir tmp;
    SharedLibrary lib;
    EXPECT_FALSE(lib.load(tmp.filePath("libmissing.so")));
    EXPECT_FALSE(lib.error().isEmpty());
    EXPECT_FALSE(lib.load(tmp.write("libbroken.so", "not an ELF file")));
    EXPECT_FALSE(lib.error().isEmpty());
    EXPECT_FALSE(lib.isLoaded());
}

TEST(Library, NameWithoutFolderIsNotLookedUpInTheCurrentFolder) {
    // A library planted in the working folder must not be picked up by a bare name.
    test::TempDir tmp;
    ASSERT_TRUE(QFile::copy(TARNWICK_TEST_LIBRARY, tmp.filePath("libplanted.so")));
    // The working folder belongs to the whole process, so it is put back below. The load is
    // checked with EXPECT, which lets the test reach that line even when it fails.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    SharedLibrary lib;
    EXPECT_FALSE(lib.load("libplanted.so"));
    QDir::setCurrent(old);
}
