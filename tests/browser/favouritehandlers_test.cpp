// The "Fav&orites" menu of a real main window: "&Add" adds the current folder, choosing a favourite
// lists it in the browser, and nothing is kept for the next run.

#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "browser/historylist.h"
#include "platform/registry.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;

// Runs the favourites menu through a started main form and checks the menu, the browser list, the
// current folder and the registry hive on disk. The current folder belongs to the whole process:
// "&Add" reads it and choosing a favourite changes it, so the fixture sets it before a test and
// puts it back afterwards. start() hands out a pointer to a form that the fixture owns. What a run
// leaves behind is checked by closing the form and then opening the hive file with a separate
// RegistryHive.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The placeholder registry path with "Software\" before it and the "Bookmarks" key after it, in
// the form RegistryHive takes: no leading backslash.
const QString kPlaceholderKey = QStringLiteral("Software\\Company\\Program Name\\Bookmarks");

// A window started without arguments in a folder "work" that holds the folder "docs".
class FavouritesWindow : public ::testing::Test {
protected:
    // inner.txt exists in "docs" alone, so a row with that name tells a listing of "docs" from one
    // of "work".
    void SetUp() override {
        folder = dir.mkdir(QStringLiteral("work"));
        docs = dir.mkdir(QStringLiteral("work/docs"));
        dir.write(QStringLiteral("work/docs/inner.txt"), "inner");
        ASSERT_TRUE(QDir::setCurrent(folder));
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time `dir` goes.
    void TearDown() override { QDir::setCurrent(savedFolder); }

    // The pointer is borrowed from `started`: another start() or a reset of started.form leaves it
    // dangling.
    TForm1* start() {
        started = test::startForm(dir, {});
        return started.form.get();
    }
    static QStringList visibleItems(const TForm1& form) {
        QStringList out;
        for (const QAction* item : form.Bookmarks1->BaseMenu()->actions())
            if (item->isVisible())
                out << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return out;
    }
    // "&Add" with `current` as the current folder.
    static void addFavourite(TForm1& form, const QString& current) {
        // A failed ASSERT returns from this helper alone: nothing is added then, but the calling
        // test goes on.
        ASSERT_TRUE(QDir::setCurrent(current));
        form.Bookmarks1->AddMenuItem()->trigger();
    }
    static QStringList rows(const TForm1& form) {
        QStringList out;
        for (int row = 0; row < form.browserRowCount(); ++row)
            out << form.browserRowCaption(row);
        return out;
    }

    // Read while the fixture is constructed, before SetUp changes the current folder.
    const QString savedFolder = QDir::currentPath();
    test::TempDir dir;
    QString folder, docs;
    // Declared after `dir`, so the form is destroyed before the temporary folder it was started
    // in.
    test::StartedForm started;
};

TEST_F(FavouritesWindow, AFreshStartShowsOnlyAdd) {
    TForm1* form = start();
    ASSERT_NE(form->Bookmarks1, nullptr);
    EXPECT_EQ(form->Bookmarks1->BaseMenu()->title(), "Fav&orites");
    EXPECT_EQ(visibleItems(*form), QStringList{"&Add"});
    EXPECT_TRUE(form->Bookmarks1->AddMenuItem()->isEnabled());
    EXPECT_EQ(form->Bookmarks1->RegPath(), TDynamicMenuBase::PlaceholderRegPath);
    EXPECT_EQ(form->Bookmarks1->RegKey(), "Bookmarks");
    EXPECT_FALSE(form->Bookmarks1->FileBookmarks());
}

TEST_F(FavouritesWindow, AddPutsTheCurrentFolderNamedByItsPath) {
    TForm1* form = start();
    addFavourite(*form, docs);
    addFavourite(*form, docs); // once only
    addFavourite(*form, QStringLiteral("/"));
    // Three adds give two items, as the second add of "docs" finds its path already listed.
    ASSERT_EQ(form->Bookmarks1->ItemCount(), 2);
    EXPECT_EQ(form->Bookmarks1->MenuItemAt(0)->text(), docs);
    EXPECT_EQ(TDynamicMenuBase::hintOf(form->Bookmarks1->MenuItemAt(0)), docs);
    EXPECT_EQ(form->Bookmarks1->MenuItemAt(1)->text(), "/");
    EXPECT_EQ(visibleItems(*form), (QStringList{"&Add", "-", docs, "/", "&Delete"}));
}

TEST_F(FavouritesWindow, ChoosingOneWhileTheDriveListIsShownListsThatFolder) {
    test::InstalledScriptedPrompts prompts;
    TForm1* form = start();
    addFavourite(*form, docs);
    // Back to "work", so that "docs" as the current folder at the end can come only from choosing
    // the favourite.
    ASSERT_TRUE(QDir::setCurrent(folder));
    form->Browser1Click(form);
    form->menuItem(QStringLiteral("Changedirev1"))->trigger();
    // Without this starting state the FolderList check below could pass with no switch having
    // happened.
    ASSERT_EQ(form->BrowserListKind, TForm1::ListKind::DriveList);

    form->Bookmarks1->MenuItemAt(0)->trigger();
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_EQ(QDir::currentPath(), docs);
    EXPECT_EQ(form->headerCaption(), docs + QLatin1Char(' '));
    EXPECT_TRUE(rows(*form).contains(QStringLiteral("inner.txt")));
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(FavouritesWindow, AFavouriteWhoseFolderHasGoneLeavesTheCurrentFolder) {
    test::InstalledScriptedPrompts prompts;
    TForm1* form = start();
    const QString gone = dir.mkdir(QStringLiteral("work/gone"));
    addFavourite(*form, gone);
    ASSERT_TRUE(QDir::setCurrent(folder));
    // Removed only after it was added, because a folder that does not exist cannot become a
    // favourite. QDir::rmdir needs it empty, which it is.
    ASSERT_TRUE(QDir().rmdir(gone));
    form->Changedirev1Click(form);

    form->Bookmarks1->MenuItemAt(0)->trigger();
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(form->headerCaption(), folder + QLatin1Char(' '));
    EXPECT_TRUE(rows(*form).contains(QStringLiteral("docs")));
    // The failed choice does not take the favourite out of the menu.
    EXPECT_EQ(form->Bookmarks1->ItemCount(), 1);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(FavouritesWindow, FavouritesAreNotKeptBetweenRuns) {
    // Even a list stored under the placeholder's key is neither read nor overwritten.
    {
        RegistryHive hive(dir.filePath(QStringLiteral("registry.json")));
        ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, kPlaceholderKey));
        // This folder exists, so a load of the key would show an item "Stored"; its absence below
        // cannot be put down to a missing folder.
        ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, kPlaceholderKey, "File0", folder));
        ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, kPlaceholderKey, "Name0", "Stored"));
    }
    TForm1* form = start();
    EXPECT_EQ(visibleItems(*form), QStringList{"&Add"});
    addFavourite(*form, docs);
    ASSERT_EQ(form->Bookmarks1->ItemCount(), 1);
    form->close(); // the close handler asks the favourites to save
    // Destroys the form, so `form` must not be used until start() assigns it again.
    started.form.reset();

    const RegistryHive hive(started.hivePath);
    EXPECT_EQ(hive.valueNames(RootKey::CurrentUser, kPlaceholderKey), (QStringList{"File0", "Name0"}));
    // A save would have put "docs" into File0, the one favourite of that run.
    EXPECT_EQ(hive.value(RootKey::CurrentUser, kPlaceholderKey, "File0"), folder);
    EXPECT_EQ(hive.value(RootKey::CurrentUser, kPlaceholderKey, "Name0"), "Stored");

    form = start();
    EXPECT_EQ(visibleItems(*form), QStringList{"&Add"});
    EXPECT_EQ(form->Bookmarks1->ItemCount(), 0);
}

TEST_F(FavouritesWindow, TheCloseHandlerSavesUnderARealPath) {
    TForm1* form = start();
    const QString key = QStringLiteral("Software\\Tarnwick Tests\\Bookmarks");
    // Set before the favourite is added. This path is not the placeholder, so the close handler's
    // save reaches the registry, under "Software\", the path and "\Bookmarks".
    form->Bookmarks1->setRegPath(QStringLiteral("Tarnwick Tests"));
    addFavourite(*form, docs);
    form->close();
    const RegistryHive hive(started.hivePath);
    EXPECT_EQ(hive.value(RootKey::CurrentUser, key, "File0"), docs);
    // Name and path are equal because "&Add" captions a favourite with its folder's path.
    EXPECT_EQ(hive.value(RootKey::CurrentUser, key, "Name0"), docs);
}

} // namespace
