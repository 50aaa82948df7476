// The favourites component on a menu of its own: what "&Add" adds, the menu's parts coming and going,
// and the stored list under a real registry key.

#include "browser/historylist.h"
#include "platform/registry.h"
#include "support/tempdir.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

using namespace tarnwick;

// Tests the favourites component without a main window, comparing its menu, its delete submenu and
// the hive file with expected lists. Favourites are written as (caption, hint) pairs, the hint
// being the path, and "@" in test data is expanded to the temporary folder before use. attach()
// brings a component into use in the order the tests rely on: kind of favourite, menu, then
// registry path, which triggers the load. Tests of the stored list write the hive with store()
// first, let a component load or save, and read the file again through a new RegistryHive.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kRealPath = QStringLiteral("Tarnwick Tests\\Favourites");
// The key the component derives from kRealPath: "Software\" in front and "\Bookmarks" behind.
const QString kRealKey = QStringLiteral("Software\\Tarnwick Tests\\Favourites\\Bookmarks");

// (caption, hint) of each favourite, in menu order.
using Favourites = std::vector<std::pair<QString, QString>>;

// A component on a menu of its own, in a folder with the folders DATA, data and other and the file
// notes.txt; the registry hive of the test is a file in that folder.
class Bookmarks : public ::testing::Test {
protected:
    // The hive path is set here, after `marks` has been constructed but before a test gives it a
    // registry path, so its loads and saves go to the test's own file.
    void SetUp() override {
        // "DATA" and "data" are two folders only on a case-sensitive file system, which the case
        // about paths differing in case depends on.
        for (const char* name : {"DATA", "data", "other", "a", "b", "c", "d"})
            dir.mkdir(QString::fromLatin1(name));
        dir.write(QStringLiteral("notes.txt"), "notes");
        hivePath = dir.filePath(QStringLiteral("registry.json"));
        RegistryHive::setDefaultFilePath(hivePath);
    }
    // The default hive path is shared by the whole process, so the earlier one is put back for the
    // tests that follow.
    void TearDown() override { RegistryHive::setDefaultFilePath(previousHive); }

    // `text` with a leading "@" standing for the test's folder.
    QString at(const QString& text) const { return text.startsWith(u'@') ? dir.path() + text.mid(1) : text; }

    static Favourites favourites(const TBookmarks& marks) {
        Favourites out;
        for (int i = 0; i < marks.ItemCount(); ++i)
            out.emplace_back(marks.MenuItemAt(i)->text(), TDynamicMenuBase::hintOf(marks.MenuItemAt(i)));
        return out;
    }
    // Each favourite has a second action in the "&Delete" submenu with the same caption and hint.
    // Comparing this list with favourites() shows whether the two menus are in step.
    static Favourites twins(const TBookmarks& marks) {
        Favourites out;
        for (const QAction* twin : marks.DeleteSubmenu()->actions())
            out.emplace_back(twin->text(), TDynamicMenuBase::hintOf(twin));
        return out;
    }
    // The captions of the menu's visible items, "-" for a separator.
    static QStringList visibleItems(const QMenu& menu) {
        QStringList out;
        // QAction::isVisible gives the action's own setting, so the menu need not be open on
        // screen.
        for (const QAction* item : menu.actions())
            if (item->isVisible())
                out << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return out;
    }
    // Stores the pairs under `key`, File<i> and Name<i>; an empty name leaves Name<i> out.
    void store(const QString& key, const Favourites& pairs) const {
        RegistryHive hive(hivePath);
        ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, key));
        for (size_t i = 0; i < pairs.size(); ++i) {
            // File<i> is written even when the name is empty, which is how a test makes an
            // incomplete pair: {"", "@/c"} at index 3 gives File3 and no Name3.
            ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, key, QStringLiteral("File%1").arg(i),
                                      at(pairs[i].second)));
            if (!pairs[i].first.isEmpty()) {
                ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, key, QStringLiteral("Name%1").arg(i),
                                          pairs[i].first));
            }
        }
    }
    // FileBookmarks False, the menu taken over, then the registry path given (when one is): the list
    // is loaded then.
    void attach(TBookmarks& component, QMenu& onMenu, const QString& regPath = QString()) {
        // The path comes last because a load needs the kind to be known: folders and files are
        // accepted by different rules.
        component.setFileBookmarks(false);
        component.setBaseMenu(&onMenu);
        // With no path given the component stays on the placeholder, so nothing is loaded.
        if (!regPath.isEmpty())
            component.setRegPath(regPath);
    }

    // Initialised before SetUp replaces the default, so it holds the path to restore.
    const QString previousHive = RegistryHive::defaultFilePath();
    test::TempDir dir;
    QString hivePath;
    QMenu menu;
    // Declared after `menu`, so it is destroyed first, while its menu still exists.
    TBookmarks marks;
};

TEST_F(Bookmarks, TakingTheMenuOverLeavesOnlyAddVisible) {
    // An entry already in the menu, to show that taking the menu over clears it: three actions
    // remain, not four.
    menu.addAction(QStringLiteral("stale"));
    attach(marks, menu);

    // The separator and "&Delete" are in the menu from the start but hidden; favourites later go
    // between them.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(0), marks.AddMenuItem());
    EXPECT_TRUE(menu.actions().at(1)->isSeparator());
    EXPECT_EQ(menu.actions().at(2), marks.DeleteSubmenu()->menuAction());
    EXPECT_EQ(visibleItems(menu), QStringList{"&Add"});
    EXPECT_EQ(marks.ItemCount(), 0);
    // An index past the end gives a null pointer, so callers can test the result instead of the
    // count.
    EXPECT_EQ(marks.MenuItemAt(0), nullptr);
    EXPECT_EQ(marks.DeleteSubmenu()->title(), "&Delete");
    EXPECT_EQ(TDynamicMenuBase::hintOf(marks.DeleteSubmenu()->menuAction()), "Delete a bookmark");
    EXPECT_EQ(TDynamicMenuBase::hintOf(marks.AddMenuItem()), "Add the current directory to the bookmarks.");
    EXPECT_EQ(marks.RegPath(), TDynamicMenuBase::PlaceholderRegPath);
    EXPECT_EQ(marks.RegPath(), "Company\\Program Name");
    // This form has a leading backslash, unlike the keys passed to RegistryHive in these tests.
    EXPECT_EQ(marks.RegistryKeyPath(), "\\Software\\Company\\Program Name\\Bookmarks");

    // "&Add" works only while someone answers which favourite to add.
    EXPECT_FALSE(marks.AddMenuItem()->isEnabled());
    // A handler that answers nothing is enough: enabling depends on one being set, not on what it
    // returns.
    marks.setOnGetBookmark([](QObject*, QString&, QString&) {});
    EXPECT_TRUE(marks.AddMenuItem()->isEnabled());
    marks.setOnGetBookmark(nullptr);
    EXPECT_FALSE(marks.AddMenuItem()->isEnabled());

    // The hint follows the kind even when that changes after the menu was taken over.
    marks.setFileBookmarks(true);
    EXPECT_EQ(TDynamicMenuBase::hintOf(marks.AddMenuItem()), "Add the current file to the bookmarks.");

    // Only the first menu given is taken over.
    QMenu other;
    marks.setBaseMenu(&other);
    EXPECT_EQ(marks.BaseMenu(), &menu);
    EXPECT_TRUE(other.actions().isEmpty());
}

// Both lists hold paths with "@", expanded when the case runs, as the temporary folder is not
// known when the table is written.
struct AddCase {
    const char* title;
    bool fileBookmarks;
    Favourites adds; // (name, path) in the order added
    Favourites expected;
};

// Follow the final separator case: "@/DATA/" is stored as "@/DATA", so adding "@/DATA" as "E"
// matches it and renames "D", leaving one item.
TEST_F(Bookmarks, AddItemKeepsOneFavouritePerExactPath) {
    const std::vector<AddCase> cases = {
        {"the same folder twice is one favourite, renamed where it stands",
         false,
         {{"A", "@/DATA"}, {"B", "@/other"}, {"A again", "@/DATA"}},
         {{"A again", "@/DATA"}, {"B", "@/other"}}},
        {"the root keeps its separator", false, {{"/", "/"}}, {{"/", "/"}}},
        {"a folder's final separator is dropped, so both spellings are one favourite",
         false,
         {{"D", "@/DATA/"}, {"E", "@/DATA"}},
         {{"E", "@/DATA"}}},
        {"paths that differ only in case are two favourites",
         false,
         {{"upper", "@/DATA"}, {"lower", "@/data"}},
         {{"upper", "@/DATA"}, {"lower", "@/data"}}},
        {"a folder that does not exist is not added", false, {{"gone", "@/gone"}}, {}},
        {"an empty path or name adds nothing", false, {{"n", ""}, {"", "@/DATA"}}, {}},
        {"a file is no favourite of folders", false, {{"n", "@/notes.txt"}}, {}},
        {"a file is a favourite of files", true, {{"n", "@/notes.txt"}}, {{"n", "@/notes.txt"}}},
        {"favourites of files keep a final separator", true, {{"d", "@/DATA/"}}, {{"d", "@/DATA/"}}},
    };
    // Each case has its own menu and component, so no favourite carries over. The registry path
    // stays the placeholder, so nothing stored mixes with the added items.
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.title);
        QMenu caseMenu;
        TBookmarks component;
        component.setFileBookmarks(c.fileBookmarks);
        component.setBaseMenu(&caseMenu);
        // The pairs hold the name first, while AddItem takes the path first.
        for (const auto& [name, path] : c.adds)
            component.AddItem(at(path), name);

        Favourites expected;
        for (const auto& [caption, hint] : c.expected)
            expected.emplace_back(caption, at(hint));
        EXPECT_EQ(favourites(component), expected);
        EXPECT_EQ(twins(component), expected);
        // The separator and "&Delete" are shown exactly while there is a favourite.
        EXPECT_EQ(component.Separator()->isVisible(), !expected.empty());
        EXPECT_EQ(component.DeleteSubmenu()->menuAction()->isVisible(), !expected.empty());
    }
}

TEST_F(Bookmarks, AddAddsWhatOnGetBookmarkAnswers) {
    attach(marks, menu);
    int asked = 0;
    // The handler answers by filling the two references, which arrive empty.
    marks.setOnGetBookmark([&](QObject* sender, QString& bookmark, QString& name) {
        ++asked;
        EXPECT_EQ(sender, &marks);
        EXPECT_TRUE(bookmark.isEmpty());
        EXPECT_TRUE(name.isEmpty());
        // The final separator shows that the answer goes through the same rules as AddItem: the
        // hint below ends in "other", not "other/".
        bookmark = at(QStringLiteral("@/other/"));
        name = QStringLiteral("Other");
    });
    marks.AddMenuItem()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(favourites(marks), (Favourites{{"Other", at("@/other")}}));
    EXPECT_EQ(visibleItems(menu), (QStringList{"&Add", "-", "Other", "&Delete"}));
}

TEST_F(Bookmarks, ChoosingAFavouriteRaisesOnClickWithItsPath) {
    attach(marks, menu);
    marks.AddItem(at("@/DATA"), QStringLiteral("Data"));
    marks.AddItem(at("@/other"), QStringLiteral("Other"));
    QStringList chosen;
    // The handler gets the path, not the caption: triggering "Other" yields the folder behind it.
    marks.OnClick = [&](QObject* sender, const QString& path) {
        EXPECT_EQ(sender, &marks);
        chosen << path;
    };
    marks.MenuItemAt(1)->trigger();
    EXPECT_EQ(chosen, QStringList{at("@/other")});
    // Choosing a favourite leaves the list as it was.
    EXPECT_EQ(marks.ItemCount(), 2);
}

TEST_F(Bookmarks, DeletingTheLastFavouriteHidesTheSeparatorAndDelete) {
    attach(marks, menu);
    marks.AddItem(at("@/DATA"), QStringLiteral("Data"));
    marks.AddItem(at("@/other"), QStringLiteral("Other"));

    // The submenu is in menu order, so index 0 is "Data". Once that is gone "Other" moves to index
    // 0, which is why the second deletion uses the same index.
    marks.DeleteSubmenu()->actions().at(0)->trigger();
    EXPECT_EQ(favourites(marks), (Favourites{{"Other", at("@/other")}}));
    EXPECT_EQ(twins(marks), (Favourites{{"Other", at("@/other")}}));
    EXPECT_EQ(visibleItems(menu), (QStringList{"&Add", "-", "Other", "&Delete"}));

    marks.DeleteSubmenu()->actions().at(0)->trigger();
    // Carries out pending deleteLater calls, which would otherwise wait for an event loop that
    // this test does not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(marks.ItemCount(), 0);
    EXPECT_TRUE(marks.DeleteSubmenu()->actions().isEmpty());
    EXPECT_EQ(visibleItems(menu), QStringList{"&Add"});

    // And they come back with the next favourite.
    marks.AddItem(at("@/DATA"), QStringLiteral("Data"));
    EXPECT_EQ(visibleItems(menu), (QStringList{"&Add", "-", "Data", "&Delete"}));
}

// Traced by index: 0 loads A, 1 is dropped as its folder is missing, 2 loads B, and 3 has no name
// and ends the reading, so D at 4 is not reached although it is complete. A then B, reversed,
// gives B, A.
TEST_F(Bookmarks, AStoredListLoadsInReverseOrder) {
    // The pair of a folder that has gone is dropped; reading stops at the first incomplete pair.
    store(kRealKey, {{"A", "@/a"}, {"Gone", "@/gone"}, {"B", "@/b"}, {"", "@/c"}, {"D", "@/d"}});

    // Nothing is read before FileBookmarks has been set.
    TBookmarks early;
    QMenu earlyMenu;
    early.setBaseMenu(&earlyMenu);
    early.setRegPath(kRealPath);
    EXPECT_EQ(early.ItemCount(), 0);
    // The setter that supplies the last missing piece starts the load. Here that is the kind; in
    // attach() it is the path.
    early.setFileBookmarks(false);
    EXPECT_EQ(favourites(early), (Favourites{{"B", at("@/b")}, {"A", at("@/a")}}));

    attach(marks, menu, kRealPath);
    EXPECT_EQ(favourites(marks), (Favourites{{"B", at("@/b")}, {"A", at("@/a")}}));
    // Loaded favourites get their delete entries too, in the same order.
    EXPECT_EQ(twins(marks), favourites(marks));
}

TEST_F(Bookmarks, SaveWritesTheMenuOrderAndDropsTheStalePairs) {
    store(kRealKey, {{"A", "@/a"}, {"B", "@/b"}, {"C", "@/c"}, {"D", "@/d"}});
    attach(marks, menu, kRealPath);
    ASSERT_EQ(favourites(marks),
              (Favourites{{"D", at("@/d")}, {"C", at("@/c")}, {"B", at("@/b")}, {"A", at("@/a")}}));
    // Starting from D, C, B, A, removing index 3 takes A and leaves C at index 1, so the next line
    // still hits it. Deleting from the back keeps the lower indices valid.
    marks.DeleteSubmenu()->actions().at(3)->trigger(); // A
    marks.DeleteSubmenu()->actions().at(1)->trigger(); // C
    marks.SaveItems();

    const RegistryHive saved(hivePath);
    // D and B are renumbered 0 and 1 without gaps. The pairs 2 and 3 of the earlier list must be
    // gone, or the next load would bring them back.
    EXPECT_EQ(saved.valueNames(RootKey::CurrentUser, kRealKey),
              (QStringList{"File0", "Name0", "File1", "Name1"}));
    EXPECT_EQ(saved.value(RootKey::CurrentUser, kRealKey, "File0"), at("@/d"));
    EXPECT_EQ(saved.value(RootKey::CurrentUser, kRealKey, "Name0"), "D");
    EXPECT_EQ(saved.value(RootKey::CurrentUser, kRealKey, "File1"), at("@/b"));
    EXPECT_EQ(saved.value(RootKey::CurrentUser, kRealKey, "Name1"), "B");

    // What was saved comes back reversed, as every load does.
    TBookmarks again;
    QMenu againMenu;
    attach(again, againMenu, kRealPath);
    // Saved as D, B and loaded as B, D: saving keeps the menu's order and loading turns it round,
    // so each save and load in turn flips the list.
    EXPECT_EQ(favourites(again), (Favourites{{"B", at("@/b")}, {"D", at("@/d")}}));

    // An emptied list writes nothing: the stored pairs stay.
    again.DeleteSubmenu()->actions().at(0)->trigger();
    // The first deletion moved the remaining item to index 0, so this one empties the list.
    again.DeleteSubmenu()->actions().at(0)->trigger();
    again.SaveItems();
    EXPECT_EQ(RegistryHive(hivePath).valueNames(RootKey::CurrentUser, kRealKey),
              (QStringList{"File0", "Name0", "File1", "Name1"}));
}

TEST_F(Bookmarks, ThePlaceholderPathReadsAndWritesNothing) {
    const QString placeholderKey = QStringLiteral("Software\\Company\\Program Name\\Bookmarks");
    store(placeholderKey, {{"A", "@/a"}});
    // An empty path is treated like the placeholder: neither loads nor saves.
    for (const QString& regPath : {TDynamicMenuBase::PlaceholderRegPath, QString()}) {
        SCOPED_TRACE(regPath.toStdString());
        QMenu caseMenu;
        TBookmarks component;
        attach(component, caseMenu);
        component.setRegPath(regPath);
        // The stored folder "a" exists, so a read of the placeholder's key would have given one
        // item here.
        EXPECT_EQ(component.ItemCount(), 0);
        component.AddItem(at("@/b"), QStringLiteral("B"));
        component.SaveItems();
        const RegistryHive hive(hivePath);
        EXPECT_EQ(hive.valueNames(RootKey::CurrentUser, placeholderKey), (QStringList{"File0", "Name0"}));
        // A save would have replaced this with "b", the favourite just added.
        EXPECT_EQ(hive.value(RootKey::CurrentUser, placeholderKey, "File0"), at("@/a"));
        // The key that an empty path would lead to if it were simply joined between "Software" and
        // "Bookmarks"; it must not be created.
        EXPECT_FALSE(hive.keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Bookmarks")));
    }
}

} // namespace
