#pragma once

// Menu items that come and go at run time, kept in the registry hive between runs.
//
// TDynamicMenuBase manages a run of items of one menu (BaseMenu) and reads and writes them under the
// current user's key "\Software\" + RegPath + "\" + RegKey, one pair of text values per item: "File<i>"
// holds the item's value (its hint) and "Name<i>" its caption, i counting from 0 in menu order.
// With RegPath empty or the placeholder "Company\Program Name" nothing is read or written, so the
// items last until the program ends.
//
// TBookmarks runs a favourites menu on it. Once it has taken the menu over, the menu holds, top down:
//
//   "&Add"      adds what OnGetBookmark answers (enabled only while OnGetBookmark is set)
//   "-"         shown only while there is a favourite
//   favourites  one item per favourite in the order of adding: caption its name, hint its path
//   "&Delete"   a submenu with one twin per favourite (same caption and hint); shown only while there
//               is a favourite
//
// A favourite is identified by its path (compared exactly, case counts); the list never holds a path
// twice. Choosing a favourite raises OnClick with its path; choosing its twin removes it.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace tarnwick {

// Raised when the user chooses one of the managed items: its value (a favourite's path).
using TMenuNotify = std::function<void(QObject* Sender, const QString& Filename)>;
// Asked for the favourite to add: both texts come in empty; empty answers add nothing.
using TOnGetBookmark = std::function<void(QObject* Sender, QString& Bookmark, QString& Name)>;

class TDynamicMenuBase : public QObject {
    Q_OBJECT
public:
    // The registry path every instance starts with; with it nothing is read or written.
    static const QString PlaceholderRegPath; // "Company\Program Name"

    explicit TDynamicMenuBase(QObject* owner = nullptr);
    ~TDynamicMenuBase() override;

    // ---- Properties -----------------------------------------------------------------------------
    // The owning application's path below "\Software\"; setting it loads the items.
    const QString& RegPath() const { return m_regPath; }
    void setRegPath(const QString& path);
    // The key below RegPath; setting it loads the items.
    const QString& RegKey() const { return m_regKey; }
    void setRegKey(const QString& key);
    // The menu whose items are managed; only the first menu given is taken over (AttachBaseMenu).
    QMenu* BaseMenu() const { return m_baseMenu; }
    void setBaseMenu(QMenu* menu) { AttachBaseMenu(menu); }
    // Given to every managed item.
    int HelpContext() const { return m_helpContext; }
    void setHelpContext(int context);

    // ---- Events (raised only when assigned) ------------------------------------------------------
    TMenuNotify OnClick;

    // ---- Operations ------------------------------------------------------------------------------
    // "\Software\" + RegPath + "\" + RegKey.
    QString RegistryKeyPath() const;
    // Reads the stored pairs and adds them from the last stored to the first, so they stand in the
    // menu in the reverse of their stored order; an item whose value AddItem refuses is dropped.
    // Reading stops at the first pair that is incomplete; nothing happens unless CanLoadItems, a base
    // menu and a usable RegPath.
    void LoadItems();
    // Writes the items in menu order and deletes the stored pairs beyond them. Nothing happens
    // without an item, a base menu or a usable RegPath (so an emptied list leaves the stored pairs).
    // A failed write throws RegistryError.
    void SaveItems();
    // The managed item at `position`: BaseMenu's item FirstItemIndex + position; null when there is
    // no managed item or the position is outside them.
    QAction* MenuItemAt(int position) const;

    // ---- What a kind of menu makes of its items ----------------------------------------------------
    // Whether LoadItems may read now.
    virtual bool CanLoadItems() const;
    // The number of managed items.
    virtual int ItemCount() const;
    // The writer of BaseMenu: keeps the first menu given and loads the items.
    virtual void AttachBaseMenu(QMenu* menu);
    // Adds an item with this value and caption, or renames the one that has the value already.
    virtual void AddItem(const QString& path, const QString& name) = 0;

    // The hint of an item: a favourite's path.
    static QString hintOf(const QAction* item);

protected:
    static void setHint(QAction* item, const QString& hint);
    // The help context of an item, kept on the item for a help system to find.
    static void setItemHelpContext(QAction* item, int context);
    // BaseMenu is set only by AttachBaseMenu.
    void keepBaseMenu(QMenu* menu) { m_baseMenu = menu; }

    int FirstItemIndex = -1;
    // Whether each item's caption is stored beside its value.
    bool StoreNames = true;
    QString PathValuePrefix = QStringLiteral("File");
    QString NameValuePrefix = QStringLiteral("Name");

private:
    bool usableRegPath() const;

    QString m_regPath = PlaceholderRegPath;
    QString m_regKey;
    QMenu* m_baseMenu = nullptr;
    int m_helpContext = 0;
};

class TBookmarks : public TDynamicMenuBase {
    Q_OBJECT
public:
    explicit TBookmarks(QObject* owner = nullptr);
    ~TBookmarks() override;

    // ---- Properties -----------------------------------------------------------------------------
    // True: favourites are files or folders; false: folders only. The items are loaded only once it
    // has been set, and setting it loads them.
    bool FileBookmarks() const { return m_fileBookmarks; }
    void setFileBookmarks(bool fileBookmarks);
    // Asked for the favourite to add; setting it enables or disables "&Add".
    const TOnGetBookmark& OnGetBookmark() const { return m_onGetBookmark; }
    void setOnGetBookmark(TOnGetBookmark handler);
    // Given to "&Delete" and its items, and to "&Add".
    int DelHelpContext() const { return m_delHelpContext; }
    void setDelHelpContext(int context);
    int AddHelpContext() const { return m_addHelpContext; }
    void setAddHelpContext(int context);

    // The menu's own items (null until the base menu has been taken over).
    QAction* AddMenuItem() const { return m_addItem; }
    QAction* Separator() const { return m_separator; }
    QMenu* DeleteSubmenu() const { return m_deleteSubmenu; }

    bool CanLoadItems() const override { return FileBookmarksSet; }
    // The favourites: the base menu's items less "&Add", the separator and "&Delete".
    int ItemCount() const override;
    // Empties the menu and puts "&Add", the separator and "&Delete" into it, then loads the items.
    void AttachBaseMenu(QMenu* menu) override;
    // Adds a favourite as the last one, when `path` names an existing folder (or, with FileBookmarks,
    // an existing file); without FileBookmarks a final "/" is dropped except at the root. A favourite
    // with this path already is renamed and keeps its place.
    void AddItem(const QString& path, const QString& name) override;

private:
    void addChosen();
    void favouriteChosen(const QAction* item);
    void twinChosen(QAction* twin);
    void showListParts(bool shown);
    QString addHint() const;

    bool m_fileBookmarks = false;
    bool FileBookmarksSet = false;
    TOnGetBookmark m_onGetBookmark;
    int m_delHelpContext = 0;
    int m_addHelpContext = 0;
    QAction* m_addItem = nullptr;
    QAction* m_separator = nullptr;
    QMenu* m_deleteSubmenu = nullptr;
};

} // namespace tarnwick
