/*
 * Checks what AssociateFileType stores under the classes root by pointing the default registry
 * hive at a file in a temporary folder and reading that file back. Each case sets up the folder
 * first, then a HiveScope, then makes the call and inspects the result through defaultValue or the
 * file itself. The cases cover a complete association, altered or refused input, and a hive that
 * cannot be written.
 */
#include "app/associations.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "support/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {
// Redirects the process-wide default hive for one scope. The old path is saved in the initialiser,
// before the body replaces it, and is put back even when an assertion or exception ends the test
// early. Declare it after the TempDir: it is then destroyed first, and the default never points
// into a deleted folder.
struct HiveScope {
    explicit HiveScope(const QString& path) : previous(RegistryHive::defaultFilePath()) {
        RegistryHive::setDefaultFilePath(path);
    }
    ~HiveScope() { RegistryHive::setDefaultFilePath(previous); }
    QString previous;
};

// Opens the hive file anew for each read, so the checks see what reached the disk.
std::optional<QString> defaultValue(const QString& path, const QString& key) {
    return RegistryHive(path).value(RootKey::ClassesRoot, key, QString());
}
} // namespace

// The extension key leads to the type name, and the type name's key holds the description, the
// icon and the open command. The program path "/opt/t/tarnwick" gains a quoted "%1", so that a
// file name with blanks stays one argument.
TEST(AssociateFileType, WritesTheFourKeys) {
    test::TempDir dir;
    const QString hive = dir.filePath(QStringLiteral("registry.json"));
    HiveScope scope(hive);
    AssociateFileType(QStringLiteral(".zip"), QStringLiteral("ZIP Archive"), QStringLiteral("Archive"),
                      QStringLiteral("/opt/t/tarnwick,0"), QStringLiteral("/opt/t/tarnwick"));
    EXPECT_EQ(defaultValue(hive, QStringLiteral(".zip")), QStringLiteral("ZIP Archive"));
    EXPECT_EQ(defaultValue(hive, QStringLiteral("ZIP Archive")), QStringLiteral("Archive"));
    EXPECT_EQ(defaultValue(hive, QStringLiteral("ZIP Archive\\DefaultIcon")),
              QStringLiteral("/opt/t/tarnwick,0"));
    EXPECT_EQ(defaultValue(hive, QStringLiteral("ZIP Archive\\shell\\open\\command")),
              QStringLiteral("/opt/t/tarnwick \"%1\""));
}

TEST(AssociateFileType, NormalisesTheExtensionAndFillsGaps) {
    const struct {
        const char* extension;
        const char* typeName;
        const char* icon;
        const char* program;
        const char* extKey; // nullptr: nothing written at all
        const char* expectedType;
        // Whether the DefaultIcon key is expected to exist under the type.
        bool iconKey;
    } cases[] = {
        {"..zip", "ZIP Archive", "i", "/p", ".zip", "ZIP Archive", true},
        {"zip", "ZIP Archive", "i", "/p", ".zip", "ZIP Archive", true},
        {".zip", "", "i", "/p", ".zip", "zip_auto_file", true},
        {".zip", "ZIP Archive", "", "/p", ".zip", "ZIP Archive", false},
        {".zip", "ZIP Archive", "i", "", nullptr, nullptr, false},
        {"...", "ZIP Archive", "i", "/p", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row: a hive left by an earlier row would defeat the check that
        // no file was created.
        test::TempDir dir;
        const QString hive = dir.filePath(QStringLiteral("registry.json"));
        HiveScope scope(hive);
        AssociateFileType(QString::fromLatin1(c.extension), QString::fromLatin1(c.typeName),
                          QStringLiteral("Archive"), QString::fromLatin1(c.icon),
                          QString::fromLatin1(c.program));
        // These rows must be refused before the first write, so even the hive file must be absent.
        // The continue also keeps the null expectedType from being used below.
        if (!c.extKey) {
            EXPECT_FALSE(QFile::exists(hive)) << c.extension << " / " << c.program;
            continue;
        }
        const QString type = QString::fromLatin1(c.expectedType);
        EXPECT_EQ(defaultValue(hive, QString::fromLatin1(c.extKey)), type) << c.extension;
        EXPECT_EQ(defaultValue(hive, type), QStringLiteral("Archive"));
        // Tests the key itself, since a key that exists with an empty value would also have to
        // count as present.
        EXPECT_EQ(RegistryHive(hive).keyExists(RootKey::ClassesRoot, type + QStringLiteral("\\DefaultIcon")),
                  c.iconKey);
        EXPECT_EQ(defaultValue(hive, type + QStringLiteral("\\shell\\open\\command")),
                  QString::fromLatin1(c.program) + QStringLiteral(" \"%1\""));
    }
}

TEST(AssociateFileType, RaisesAFailedWrite) {
    test::TempDir dir;
    // A damaged hive is never overwritten, so every write to it fails.
    const QString hive = dir.write(QStringLiteral("registry.json"), "{ not json");
    HiveScope scope(hive);
    EXPECT_THROW(AssociateFileType(QStringLiteral(".zip"), QStringLiteral("ZIP Archive"),
                                   QStringLiteral("Archive"), QStringLiteral("p,0"), QStringLiteral("p")),
                 Exception);
}
