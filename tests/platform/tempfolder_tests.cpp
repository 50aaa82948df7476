/*
 * Checks how a private temporary folder named after the effective user id is made under a given
 * base. The tests first put something at the expected path, then call privateTempFolder and look
 * at its result and at the mode on disk. The user's own folder is reused and closed to others,
 * while a link, a plain file or another user's folder is refused with an error.
 */
#include "platform/tempfolder.h"

#include "support/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;

namespace {
// Must build the same name as the code under test: user id 1000 gives tarnwick-1000. There is no
// slash at the end, unlike in the returned path.
QString expectedFolder(const test::TempDir& base) {
    return base.filePath(QStringLiteral("tarnwick-%1").arg(::geteuid()));
}
// lstat looks at a link itself rather than its target. The mask drops the file type and keeps the
// permission and special bits.
mode_t modeOf(const QString& path) {
    // Zeroed, so that a failed lstat yields mode 0, which matches none of the expected modes.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(TempFolder, FreshFolderIsPrivateAndEndsWithSlash) {
    test::TempDir base;
    const TempFolderResult r = privateTempFolder(base.path());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.path, expectedFolder(base) + "/");
    EXPECT_EQ(modeOf(expectedFolder(base)), mode_t(0700));
    // Asking again reuses it.
    EXPECT_EQ(privateTempFolder(base.path()).path, r.path);
}

TEST(TempFolder, OwnFolderOpenToOthersIsClosed) {
    test::TempDir base;
    const QString folder = expectedFolder(base);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    // mkdir's mode is reduced by the umask, for instance from 0777 to 0755 under 022; chmod sets
    // it in full.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(privateTempFolder(base.path()).ok());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

TEST(TempFolder, PlantedSymbolicLinkIsRefused) {
    test::TempDir base;
    // The target is a proper folder of the same user, so only looking at the link itself can tell
    // the difference.
    const QString elsewhere = base.mkdir("elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, expectedFolder(base)));
    const TempFolderResult r = privateTempFolder(base.path());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("symbolic link")) << r.error.toStdString();
}

TEST(TempFolder, PlantedFileIsRefused) {
    test::TempDir base;
    base.write(QStringLiteral("tarnwick-%1").arg(::geteuid()), "x");
    EXPECT_FALSE(privateTempFolder(base.path()).ok());
}

TEST(TempFolder, FolderOfAnotherUserIsRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    test::TempDir base;
    const QString folder = expectedFolder(base);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // Any id other than the 0 this test runs under would do.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    const TempFolderResult r = privateTempFolder(base.path());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("another user")) << r.error.toStdString();
    // The refusal must come before any tightening: root could change the mode, yet it stays 0777.
    EXPECT_EQ(modeOf(folder), mode_t(0777));
}

TEST(TempFolder, MissingBaseIsAnError) {
    test::TempDir base;
    // The base is not created on demand; only the folder inside it is.
    const TempFolderResult r = privateTempFolder(base.filePath("no/such/base"));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
}
