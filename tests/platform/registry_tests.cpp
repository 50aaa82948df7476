/*
 * Exercises a registry-like tree of keys and values stored in one JSON file, with separate roots,
 * backslash-separated paths and lookups that ignore case. A key has to exist before a value can be
 * set in it. Each successful change reaches the disk at once, which the tests prove by reading the
 * file or by opening a second hive on the same path. A failed change must leave both the file and
 * the memory as they were. Each test uses its own temporary folder; the default path is shared by
 * the whole process, so the test that redirects it also resets it.
 */
#include "platform/registry.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;

TEST(Registry, ValuesSurviveARestart) {
    test::TempDir tmp;
    // The test does not make the config/tarnwick folders itself; the first write has to create
    // them.
    const QString file = tmp.filePath("config/tarnwick/registry.json");
    {
        RegistryHive hive(file);
        QString error;
        // The leading backslash is dropped: the key made as \.zip is addressed as .zip on the next
        // line.
        ASSERT_TRUE(hive.createKey(RootKey::ClassesRoot, "\\.zip", &error)) << error.toStdString();
        ASSERT_TRUE(hive.setValue(RootKey::ClassesRoot, ".zip", "", "ZIP Archive", &error));
        // Missing parents are created on the way, which is why Software\Tarnwick is found further
        // down.
        ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, "Software\\Tarnwick\\Favourites", &error));
        // The quotes inside the value check that it is escaped in the JSON and comes back
        // unchanged.
        ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, "Software\\Tarnwick\\Favourites", "Item 1",
                                  "/home/u/a \"quoted\" name.zip", &error));
    }
    // The first hive is destroyed by now, so what this one knows comes from the file.
    RegistryHive again(file);
    EXPECT_TRUE(again.loadError().isEmpty());
    EXPECT_EQ(again.value(RootKey::ClassesRoot, ".ZIP", ""), QString("ZIP Archive"));
    EXPECT_EQ(again.value(RootKey::CurrentUser, "software\\TARNWICK\\favourites", "item 1"),
              QString("/home/u/a \"quoted\" name.zip"));
    EXPECT_TRUE(again.keyExists(RootKey::CurrentUser, "Software\\Tarnwick"));
    // The roots are separate trees.
    EXPECT_FALSE(again.keyExists(RootKey::CurrentUser, ".zip"));
    EXPECT_EQ(again.valueNames(RootKey::CurrentUser, "Software\\Tarnwick\\Favourites"),
              QStringList{"Item 1"});
}

TEST(Registry, KeepsTheCaseFirstWrittenAndOverwritesCaseInsensitively) {
    test::TempDir tmp;
    const QString file = tmp.filePath("registry.json");
    RegistryHive hive(file);
    ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, "Software\\Tarnwick"));
    // Creating a key that exists under another case succeeds and keeps the first spelling.
    ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, "SOFTWARE\\tarnwick"));
    ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, "software\\tarnwick", "Path", "a"));
    ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, "Software\\Tarnwick", "PATH", "b"));
    // Both writes hit one value: the name stays Path from the first, the data is b from the
    // second.
    EXPECT_EQ(hive.valueNames(RootKey::CurrentUser, "Software\\Tarnwick"), QStringList{"Path"});
    EXPECT_EQ(hive.value(RootKey::CurrentUser, "Software\\Tarnwick", "path"), QString("b"));
    const QByteArray text = test::readFile(file);
    // A key's path is stored as one string. JSON doubles its backslash and the C++ literal doubles
    // each again, hence four here for a single one in the path.
    EXPECT_TRUE(text.contains("\"Software\\\\Tarnwick\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("SOFTWARE"));
}

TEST(Registry, OpeningAMissingKeyWithoutCreatingFails) {
    test::TempDir tmp;
    RegistryHive hive(tmp.filePath("registry.json"));
    QString error;
    EXPECT_FALSE(hive.keyExists(RootKey::ClassesRoot, ".rar"));
    // Setting a value never creates its key; the call fails and the message names the key.
    EXPECT_FALSE(hive.setValue(RootKey::ClassesRoot, ".rar", "", "RAR Archive", &error));
    EXPECT_TRUE(error.contains(".rar")) << error.toStdString();
    EXPECT_FALSE(hive.value(RootKey::ClassesRoot, ".rar", ""));
    // A refused change writes nothing, so the file has not even come into being.
    EXPECT_FALSE(QFile::exists(tmp.filePath("registry.json")));
    // The throwing variant reports the same refusal as a RegistryError.
    EXPECT_THROW(hive.setValueOrThrow(RootKey::ClassesRoot, ".rar", "", "x"), RegistryError);
}

TEST(Registry, DeletesValuesAndKeysWithTheirSubkeys) {
    test::TempDir tmp;
    const QString file = tmp.filePath("registry.json");
    RegistryHive hive(file);
    // Creates four levels at once: ZipFile, shell, open and command.
    ASSERT_TRUE(hive.createKey(RootKey::ClassesRoot, "ZipFile\\shell\\open\\command"));
    ASSERT_TRUE(hive.setValue(RootKey::ClassesRoot, "ZipFile", "a", "1"));
    ASSERT_TRUE(hive.setValue(RootKey::ClassesRoot, "ZipFile", "b", "2"));
    ASSERT_TRUE(hive.deleteValue(RootKey::ClassesRoot, "ZipFile", "A"));
    // The value went with the line before, and deleting a missing one counts as a failure.
    EXPECT_FALSE(hive.deleteValue(RootKey::ClassesRoot, "ZipFile", "a"));
    // Removes shell with open and command below it, while ZipFile and its remaining value b stay.
    ASSERT_TRUE(hive.deleteKey(RootKey::ClassesRoot, "zipfile\\shell"));
    RegistryHive again(file);
    EXPECT_EQ(again.valueNames(RootKey::ClassesRoot, "ZipFile"), QStringList{"b"});
    EXPECT_FALSE(again.keyExists(RootKey::ClassesRoot, "ZipFile\\shell\\open\\command"));
    EXPECT_FALSE(again.keyExists(RootKey::ClassesRoot, "ZipFile\\shell"));
}

TEST(Registry, FailedWriteLeavesThePreviousFileAndReportsIt) {
    test::TempDir tmp;
    const QString file = tmp.filePath("registry.json");
    RegistryHive hive(file);
    ASSERT_TRUE(hive.createKey(RootKey::ClassesRoot, ".zip"));
    ASSERT_TRUE(hive.setValue(RootKey::ClassesRoot, ".zip", "", "ZIP Archive"));
    const QByteArray before = test::readFile(file);

    // Arms one failure only, so it is armed again before the second attempt below.
    hive.failNextWriteForTesting();
    QString error;
    EXPECT_FALSE(hive.setValue(RootKey::ClassesRoot, ".zip", "", "Something else", &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_EQ(test::readFile(file), before);
    // Memory agrees with the file: the change did not happen.
    EXPECT_EQ(hive.value(RootKey::ClassesRoot, ".zip", ""), QString("ZIP Archive"));
    hive.failNextWriteForTesting();
    EXPECT_THROW(hive.createKeyOrThrow(RootKey::ClassesRoot, ".rar"), RegistryError);
    // The new key was rolled back in memory too; otherwise it would slip into the file with the
    // next successful write.
    EXPECT_FALSE(hive.keyExists(RootKey::ClassesRoot, ".rar"));
    EXPECT_EQ(test::readFile(file), before);
    // The failed writes left no additional visible file in the folder.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"registry.json"});
}

TEST(Registry, ReadOnlyFolderIsReported) {
    // Root is not bound by permission bits, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir tmp;
    const QString folder = tmp.mkdir("ro");
    const QString file = folder + "/registry.json";
    RegistryHive hive(file);
    ASSERT_TRUE(hive.createKey(RootKey::ClassesRoot, ".zip"));
    const QByteArray before = test::readFile(file);
    // Only the folder loses its write permission; the file keeps its own. Overwriting in place
    // would still work, so the expected failure relies on saving through a new file in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Until the mode is restored the checks are EXPECTs: an ASSERT would leave the test early and
    // the folder locked.
    QString error;
    EXPECT_FALSE(hive.setValue(RootKey::ClassesRoot, ".zip", "", "x", &error));
    EXPECT_FALSE(error.isEmpty());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(test::readFile(file), before);
}

TEST(Registry, DamagedFileIsReportedAndNotOverwritten) {
    test::TempDir tmp;
    const QString file = tmp.write("registry.json", "{ not json");
    RegistryHive hive(file);
    EXPECT_FALSE(hive.loadError().isEmpty());
    QString error;
    // After a failed load, changes are refused. Saving the tree in memory would replace content
    // that could perhaps still be repaired by hand.
    EXPECT_FALSE(hive.createKey(RootKey::ClassesRoot, ".zip", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::readFile(file), QByteArray("{ not json"));
}

TEST(Registry, DefaultLocationCanBeRedirected) {
    test::TempDir tmp;
    // A static setting that affects each hive constructed later without a path.
    RegistryHive::setDefaultFilePath(tmp.filePath("r.json"));
    {
        RegistryHive hive;
        EXPECT_EQ(hive.filePath(), tmp.filePath("r.json"));
    }
    // A null string drops the redirection, so that later tests do not point into a deleted folder.
    RegistryHive::setDefaultFilePath(QString());
    // Only the end is compared, as the start depends on the user's environment.
    EXPECT_TRUE(RegistryHive::defaultFilePath().endsWith("/tarnwick/registry.json"));
}
