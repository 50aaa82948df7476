/*
 * Keeps a run of menu items in step with numbered pairs of registry values. The menu itself is the
 * list: counts and positions are worked out from its actions, and an item's hint serves as both
 * its identity and its stored value. The setters for path, key, menu and bookmark kind all end in
 * LoadItems, which does nothing until its conditions are met, so they may be called in any order
 * and the last one brings the items in. TBookmarks frames the run with fixed items and mirrors it
 * in the "&Delete" submenu. Nothing here calls SaveItems, so changes are stored only when the
 * owner does so.
 */
#include "browser/historylist.h"

#include "platform/paths.h"
#include "platform/registry.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QVariant>

#include <algorithm>

#include <sys/stat.h>

namespace tarnwick {
namespace {

const char* const kHelpContextProperty = "HelpContext";

bool pathExists(const QString& path) {
    // stat follows links, so a link whose target has gone does not count as existing.
    struct stat st;
    return !path.isEmpty() && ::stat(encodeNativeName(path).constData(), &st) == 0;
}

// Takes the item out of its menu and lets it go once the signal that may be running on it is done.
void discard(QMenu* menu, QAction* item) {
    // Removal takes effect at once, so counts and positions are right for the code that follows,
    // while the object lives on until the event loop runs. An action with another parent is only
    // detached, since it belongs to someone else.
    menu->removeAction(item);
    if (item->parent() == menu)
        item->deleteLater();
}

} // namespace

// ---- TDynamicMenuBase ---------------------------------------------------------------------------

const QString TDynamicMenuBase::PlaceholderRegPath = QStringLiteral("Company\\Program Name");

TDynamicMenuBase::TDynamicMenuBase(QObject* owner) : QObject(owner) {}

TDynamicMenuBase::~TDynamicMenuBase() = default;

void TDynamicMenuBase::setRegPath(const QString& path) {
    // Loading adds to the items already in the menu; it does not clear them first.
    m_regPath = path;
    LoadItems();
}

void TDynamicMenuBase::setRegKey(const QString& key) {
    m_regKey = key;
    LoadItems();
}

void TDynamicMenuBase::setHelpContext(int context) {
    m_helpContext = context;
    for (int i = 0; i < ItemCount(); ++i)
        setItemHelpContext(MenuItemAt(i), context);
}

QString TDynamicMenuBase::RegistryKeyPath() const {
    return QStringLiteral("\\Software\\") + m_regPath + QLatin1Char('\\') + m_regKey;
}

bool TDynamicMenuBase::usableRegPath() const {
    return !m_regPath.isEmpty() && m_regPath != PlaceholderRegPath;
}

bool TDynamicMenuBase::CanLoadItems() const {
    return true;
}

int TDynamicMenuBase::ItemCount() const {
    // A FirstItemIndex of -1 means that the kind of menu has not said where its items start, so
    // none are managed.
    if (!m_baseMenu || FirstItemIndex < 0)
        return 0;
    return std::max(0, int(m_baseMenu->actions().size()) - FirstItemIndex);
}

void TDynamicMenuBase::AttachBaseMenu(QMenu* menu) {
    if (m_baseMenu || !menu)
        return;
    m_baseMenu = menu;
    LoadItems();
}

QAction* TDynamicMenuBase::MenuItemAt(int position) const {
    // ItemCount is virtual, and this bound is what keeps fixed items behind the run out of reach.
    // With "&Add", separator, A, B, "&Delete", position 1 gives action 3 (B) and position 2 gives
    // null.
    if (position < 0 || position >= ItemCount())
        return nullptr;
    return m_baseMenu->actions().at(FirstItemIndex + position);
}

void TDynamicMenuBase::LoadItems() {
    if (!CanLoadItems() || !m_baseMenu || !usableRegPath())
        return;
    const QString key = RegistryKeyPath();
    const RegistryHive hive;
    if (!hive.keyExists(RootKey::CurrentUser, key))
        return;
    QList<QPair<QString, QString>> pairs;
    for (int i = 0;; ++i) {
        const std::optional<QString> path =
            hive.value(RootKey::CurrentUser, key, PathValuePrefix + QString::number(i));
        // Without stored names the path doubles as the caption, so a missing name value cannot end
        // the reading.
        const std::optional<QString> name =
            StoreNames ? hive.value(RootKey::CurrentUser, key, NameValuePrefix + QString::number(i)) : path;
        if (!path || !name)
            break;
        pairs.append({*path, *name});
    }
    // All pairs are collected first because adding starts from the last one, whose number is known
    // only when reading has stopped.
    for (auto pair = pairs.crbegin(); pair != pairs.crend(); ++pair)
        AddItem(pair->first, pair->second);
}

void TDynamicMenuBase::SaveItems() {
    const int count = ItemCount();
    if (count == 0 || !m_baseMenu || !usableRegPath())
        return;
    const QString key = RegistryKeyPath();
    RegistryHive hive;
    hive.createKeyOrThrow(RootKey::CurrentUser, key);
    // Numbers are given afresh from 0, so no gap is left at which LoadItems would stop early. The
    // loop after this one clears higher numbers: with 3 items over 5 stored pairs it deletes 3 and
    // 4 and ends when File5 cannot be deleted.
    for (int i = 0; i < count; ++i) {
        const QAction* item = MenuItemAt(i);
        hive.setValueOrThrow(RootKey::CurrentUser, key, PathValuePrefix + QString::number(i), hintOf(item));
        if (StoreNames)
            hive.setValueOrThrow(RootKey::CurrentUser, key, NameValuePrefix + QString::number(i),
                                 item->text());
    }
    // The pairs of a longer list saved before.
    for (int i = count; hive.deleteValue(RootKey::CurrentUser, key, PathValuePrefix + QString::number(i));
         ++i)
        hive.deleteValue(RootKey::CurrentUser, key, NameValuePrefix + QString::number(i));
}

QString TDynamicMenuBase::hintOf(const QAction* item) {
    return item->statusTip();
}

void TDynamicMenuBase::setHint(QAction* item, const QString& hint) {
    // hintOf reads the status tip back, so changing it changes which favourite the item stands
    // for; the tool tip is only a copy for display.
    item->setStatusTip(hint);
    item->setToolTip(hint);
}

void TDynamicMenuBase::setItemHelpContext(QAction* item, int context) {
    item->setProperty(kHelpContextProperty, context);
}

// ---- TBookmarks ---------------------------------------------------------------------------------

TBookmarks::TBookmarks(QObject* owner) : TDynamicMenuBase(owner) {
    // "&Add" and the separator take places 0 and 1; this must match the order in which
    // AttachBaseMenu builds the menu.
    FirstItemIndex = 2;
    setRegKey(QStringLiteral("Bookmarks"));
}

TBookmarks::~TBookmarks() = default;

QString TBookmarks::addHint() const {
    return m_fileBookmarks ? tr("Add the current file to the bookmarks.")
                           : tr("Add the current directory to the bookmarks.");
}

void TBookmarks::setFileBookmarks(bool fileBookmarks) {
    // Both fields must be set before LoadItems: the first permits loading, the second decides
    // whether AddItem accepts files.
    FileBookmarksSet = true;
    m_fileBookmarks = fileBookmarks;
    if (m_addItem)
        setHint(m_addItem, addHint());
    LoadItems();
}

void TBookmarks::setOnGetBookmark(TOnGetBookmark handler) {
    m_onGetBookmark = std::move(handler);
    if (m_addItem)
        m_addItem->setEnabled(bool(m_onGetBookmark));
}

void TBookmarks::setDelHelpContext(int context) {
    m_delHelpContext = context;
    if (!m_deleteSubmenu)
        return;
    setItemHelpContext(m_deleteSubmenu->menuAction(), context);
    for (QAction* twin : m_deleteSubmenu->actions())
        setItemHelpContext(twin, context);
}

void TBookmarks::setAddHelpContext(int context) {
    m_addHelpContext = context;
    if (m_addItem)
        setItemHelpContext(m_addItem, context);
}

int TBookmarks::ItemCount() const {
    if (!BaseMenu())
        return 0;
    // The 3 stands for "&Add", the separator and "&Delete". The last two count even while hidden,
    // because actions() includes invisible items.
    return std::max(0, int(BaseMenu()->actions().size()) - 3);
}

void TBookmarks::AttachBaseMenu(QMenu* menu) {
    if (BaseMenu() || !menu)
        return;
    // actions() returns a list of its own, so taking items out of the menu does not disturb the
    // loop.
    for (QAction* item : menu->actions())
        discard(menu, item);

    m_addItem = new QAction(tr("&Add"), menu);
    setHint(m_addItem, addHint());
    setItemHelpContext(m_addItem, m_addHelpContext);
    m_addItem->setEnabled(bool(m_onGetBookmark));
    connect(m_addItem, &QAction::triggered, this, [this] { addChosen(); });
    menu->addAction(m_addItem);

    m_separator = menu->addSeparator();
    m_separator->setVisible(false);

    m_deleteSubmenu = new QMenu(tr("&Delete"), menu);
    QAction* deleteItem = menu->addMenu(m_deleteSubmenu);
    setHint(deleteItem, tr("Delete a bookmark"));
    setItemHelpContext(deleteItem, m_delHelpContext);
    deleteItem->setVisible(false);

    // Only now may BaseMenu become non-null: ItemCount subtracts the three fixed items and AddItem
    // uses the submenu as soon as it is.
    keepBaseMenu(menu);
    LoadItems();
}

void TBookmarks::showListParts(bool shown) {
    // Both pointers are null until the menu has been taken over, so call this only after that.
    m_separator->setVisible(shown);
    m_deleteSubmenu->menuAction()->setVisible(shown);
}

void TBookmarks::AddItem(const QString& path, const QString& name) {
    QMenu* menu = BaseMenu();
    if (path.isEmpty() || name.isEmpty() || !menu)
        return;
    // This also applies while loading, so a stored favourite whose path no longer exists does not
    // return to the menu.
    if (!(IsDirectoryPath(path) || (m_fileBookmarks && pathExists(path))))
        return;
    QString bookmark = path;
    // "/home/a/" becomes "/home/a", so both spellings count as one favourite; "/" stays as it is.
    if (!m_fileBookmarks && bookmark.endsWith(QLatin1Char('/')) && !isRootFolder(bookmark))
        bookmark.chop(1);

    const int count = ItemCount();
    // Reached only after the path was accepted, and an empty list cannot hold a duplicate, so an
    // item is certain to follow.
    if (count == 0)
        showListParts(true);
    for (int i = 0; i < count; ++i) {
        QAction* item = MenuItemAt(i);
        if (hintOf(item) == bookmark) {
            item->setText(name);
            // Position i fits both menus because favourite and twin are added and removed
            // together; anything that reorders one must reorder the other.
            m_deleteSubmenu->actions().at(i)->setText(name);
            return;
        }
    }

    auto* item = new QAction(name, menu);
    setHint(item, bookmark);
    setItemHelpContext(item, HelpContext());
    connect(item, &QAction::triggered, this, [this, item] { favouriteChosen(item); });
    // Inserting before "&Delete" makes the item the last favourite and keeps the run unbroken.
    menu->insertAction(m_deleteSubmenu->menuAction(), item);

    auto* twin = new QAction(name, m_deleteSubmenu);
    setHint(twin, bookmark);
    setItemHelpContext(twin, m_delHelpContext);
    connect(twin, &QAction::triggered, this, [this, twin] { twinChosen(twin); });
    m_deleteSubmenu->addAction(twin);
}

void TBookmarks::addChosen() {
    if (!m_onGetBookmark)
        return;
    QString bookmark;
    QString name;
    m_onGetBookmark(this, bookmark, name);
    AddItem(bookmark, name);
}

void TBookmarks::favouriteChosen(const QAction* item) {
    if (OnClick)
        OnClick(this, hintOf(item));
}

void TBookmarks::twinChosen(QAction* twin) {
    // The path links the twin to its favourite; it is unique in the list, so the search can stop
    // at the first match.
    const QString path = hintOf(twin);
    for (int i = 0; i < ItemCount(); ++i) {
        QAction* item = MenuItemAt(i);
        if (hintOf(item) == path) {
            discard(BaseMenu(), item);
            break;
        }
    }
    discard(m_deleteSubmenu, twin);
    // The removed item has already left the menu, so deleting the last favourite gives 0 here and
    // hides the separator and "&Delete".
    if (ItemCount() == 0)
        showListParts(false);
}

} // namespace tarnwick
