/*
 * Drives a BrowserView on its own, without the main window, by key and mouse events in a temporary
 * folder that is made the process's current folder. The fixture records the view's signals as
 * strings in one list, and the calls to the shell opener and the text editor starter in two
 * others, so tests can check what was reported and in which order. A typical test creates files,
 * fills the list, selects rows by caption, presses a key and compares the records and the current
 * folder. The current folder is shared by the whole process, so it is set before each fill and
 * restored after each test.
 */
#include "browser/browsericons.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "platform/drives.h"

#include "support/tempdir.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarnwick;
using tarnwick::test::TempDir;

// QString is a global type, so this overload is global too: googletest finds it by
// argument-dependent lookup and prints readable text in failures instead of a sequence of
// characters.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The recording lists start empty for each test, but a fill adds events of its own. Tests that
// check only what a key does therefore clear m_events after filling.
class BrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the change of folder below, or TearDown would return to the
        // temporary folder.
        m_savedFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        // The folder as the system reports it (a temporary folder may sit behind a symbolic link).
        m_folder = QDir::currentPath();
        // Replaces the way files are handed to the desktop, so Enter on a text file only records
        // its path and starts no program.
        m_view.setShellOpener([this](const QString& path) { m_shellOpened.append(path); });
        m_view.setTextEditorStarter([this](const QString& path) { m_edited.append(path); });
        connect();
        m_view.resize(600, 400);
        m_view.show();
        // Several tests check hasFocus(), which is true only in an active window, so the set-up
        // waits until the window is active.
        m_view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_view, 120000)); // a bound far above any load
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time m_dir goes away.
    void TearDown() override { QDir::setCurrent(m_savedFolder); }

    // Turns each signal into a string with a prefix of its own, so a single list comparison checks
    // kind, content and order together. The member hides the inherited meaning of a plain connect,
    // hence the QObject:: in each call.
    void connect() {
        QObject::connect(&m_view, &BrowserView::folderListFilling, [this] { m_events.append("filling"); });
        QObject::connect(&m_view, &BrowserView::summaryChanged,
                         [this](const QString& text) { m_events.append("summary:" + text); });
        QObject::connect(&m_view, &BrowserView::headerCaptionsChanged,
                         [this](const QString& left, const QString& right) {
                             m_events.append("header:" + left + "|" + right);
                         });
        QObject::connect(&m_view, &BrowserView::currentArchiveChosen,
                         [this](const QString& path) { m_events.append("current:" + path); });
        QObject::connect(&m_view, &BrowserView::openArchiveRequested,
                         [this](const QString& path) { m_events.append("open:" + path); });
        QObject::connect(&m_view, &BrowserView::extractRarRequested,
                         [this](const QString& path) { m_events.append("rar:" + path); });
    }

    // Gives the first row with this caption, or -1 when there is none. Rows are looked up after
    // each fill because a refill can move them.
    int rowOf(const QString& caption) const {
        for (int r = 0; r < m_view.rowCount(); ++r)
            if (m_view.rowCaption(r) == caption)
                return r;
        return -1;
    }
    QStringList captions() const {
        QStringList list;
        for (int r = 0; r < m_view.rowCount(); ++r)
            list.append(m_view.rowCaption(r));
        return list;
    }
    // The row must be in the list: a missing caption fails here with its name instead of passing
    // -1 to selectRows.
    void select(const QString& caption) {
        const int row = rowOf(caption);
        ASSERT_GE(row, 0) << caption.toStdString();
        m_view.selectRows({row});
    }
    // Sends the key to whichever view is showing, so the same helper serves the detailed and the
    // list style.
    void pressKey(Qt::Key key) { QTest::keyClick(m_view.currentView(), key); }
    // A real double-click on a row of the detailed view.
    void doubleClick(int row) {
        QTreeView* tree = m_view.detailsView();
        QCoreApplication::processEvents(); // let the view lay out its rows
        const QRect rect = tree->visualRect(m_view.model()->index(row, 0));
        // An empty rectangle means the row is not laid out, and a click at its centre would miss
        // it.
        ASSERT_TRUE(rect.isValid());
        // What the window system delivers for a double-click: a click, then the double-click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declared before m_view and so destroyed after it: the folder outlives the view that lists
    // it.
    TempDir m_dir;
    QString m_savedFolder;
    // Expected paths are built from this and not from m_dir.path(), which may differ when a
    // symbolic link is involved.
    QString m_folder;
    BrowserView m_view;
    QStringList m_events;
    QStringList m_shellOpened;
    QStringList m_edited;
};

// The order matters to a listener: the announcement comes before the new summary, and the header
// captions come last.
TEST_F(BrowserViewTest, FillingTheFolderListTellsTheWindowInOrder) {
    m_dir.mkdir("sub");
    m_dir.write("a.txt", QByteArray(1536, 'a'));
    // Takes the focus away first, so the last check proves that filling gives it back.
    m_view.detailsView()->clearFocus();
    m_view.fillFolderList();
    // The row \"..\" is not counted, which leaves one folder, and the size is rounded up or to the
    // nearest: 1536 bytes are 1.5 kB, shown as 2 kB.
    EXPECT_EQ(m_events, (QStringList{"filling", "summary: 1 Folders and 2 kB in files ",
                                     "header:" + m_folder + " |Browser mode"}));
    EXPECT_EQ(m_view.headerCaption(), m_folder + " ");
    EXPECT_EQ(m_view.rightCaption(), QStringLiteral("Browser mode"));
    EXPECT_EQ(m_view.listKind(), BrowserView::ListKind::FolderList);
    EXPECT_EQ(captions(), (QStringList{"..", "sub", "a.txt"}));
    EXPECT_TRUE(m_view.detailsView()->hasFocus());
}

TEST_F(BrowserViewTest, EnterAndDoubleClickMoveBetweenFolders) {
    m_dir.mkdir("sub/inner");
    m_view.fillFolderList();
    select("sub");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), m_folder + "/sub");
    EXPECT_EQ(m_view.headerCaption(), m_folder + "/sub ");
    EXPECT_EQ(captions(), (QStringList{"..", "inner"}));

    // A double-click on a row selects it and does what Enter does.
    doubleClick(rowOf("inner"));
    EXPECT_EQ(QDir::currentPath(), m_folder + "/sub/inner");

    // Climbs back in two steps, from sub/inner to sub and then to the start, once with the
    // keypad's Enter and once with Return. Each step lists another folder, so \"..\" is selected
    // anew.
    select("..");
    pressKey(Qt::Key_Enter);
    select("..");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), m_folder);
    EXPECT_EQ(m_view.headerCaption(), m_folder + " ");
}

TEST_F(BrowserViewTest, EnterWithoutSelectionDoesNothing) {
    m_view.fillFolderList();
    m_events.clear();
    m_view.selectRows({});
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_EQ(QDir::currentPath(), m_folder);
}

TEST_F(BrowserViewTest, FolderThatVanishedIsListedAgainUnchanged) {
    m_dir.mkdir("gone");
    m_dir.write("keep.txt", "k");
    m_view.fillFolderList();
    select("gone");
    // Removed behind the view's back after the fill, so the row is out of date when Enter is
    // pressed.
    ASSERT_TRUE(QDir(m_folder).rmdir("gone"));
    m_events.clear();
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), m_folder);
    EXPECT_EQ(captions(), (QStringList{"..", "keep.txt"}));
    // The first event is the refill itself; the failed change of folder reports nothing before it.
    EXPECT_EQ(m_events.first(), QStringLiteral("filling"));
    EXPECT_EQ(m_view.headerCaption(), m_folder + " ");
}

TEST_F(BrowserViewTest, FolderWithoutAccessIsListedAgainUnchanged) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop a change of folder";
    const QString locked = m_dir.mkdir("locked");
    // Takes away all permissions, so the folder can still be listed by its parent but not entered.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    m_view.fillFolderList();
    const QStringList before = captions();
    select("locked");
    pressKey(Qt::Key_Return);
    // Access is given back before the checks, so no locked folder is left behind.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir::currentPath(), m_folder);
    // Unlike a vanished folder, this one still exists, so the refilled list keeps its row.
    EXPECT_EQ(captions(), before);
}

TEST_F(BrowserViewTest, EnterOnFilesGoesByTheFirstPoint) {
    const struct {
        const char* name;
        const char* expected; // "open", "rar" or "shell"
    } cases[] = {
        {"a.zip", "open"},         {"ARCHIVE.ZIP", "open"},
        {"x.rar", "rar"},          {"report.final.zip", "shell"},
        {"data.tar.rar", "shell"}, {"readme.txt", "shell"},
        {"readme", "shell"},
    };
    for (const auto& c : cases)
        m_dir.write(c.name, "");
    m_view.fillFolderList();
    for (const auto& c : cases) {
        m_events.clear();
        m_shellOpened.clear();
        select(c.name);
        pressKey(Qt::Key_Return);
        const QString path = m_folder + "/" + c.name;
        // Each file becomes the current archive first, even one for the shell; the request to open
        // or extract follows it.
        QStringList expected{"current:" + path};
        if (QString(c.expected) != "shell")
            expected.append(QString(c.expected) + ":" + path);
        EXPECT_EQ(m_events, expected) << c.name;
        EXPECT_EQ(m_shellOpened, QString(c.expected) == "shell" ? QStringList{path} : QStringList{})
            << c.name;
    }
    EXPECT_EQ(QDir::currentPath(), m_folder);
}

// For a name of type zip or rar, the leading bytes choose between opening and extracting, so a ZIP
// named .rar is opened. Content that is neither falls back on the name: text.rar is still treated
// as RAR.
TEST_F(BrowserViewTest, EnterOnAnArchiveGoesByWhatItHolds) {
    const QByteArray zip("PK\x03\x04", 4);
    // The length is given because the last byte is zero; without it the text would end one byte
    // early.
    const QByteArray rar("Rar!\x1a\x07\x00", 7);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"zip-inside.rar", zip, "open"},
        {"rar-inside.ZIP", rar, "rar"},
        {"text.rar", "no archive", "rar"},
        // Names that are no archive's stay what they are.
        {"report.final.zip", zip, "shell"},
        {"report.docx", zip, "shell"},
    };
    for (const auto& c : cases)
        m_dir.write(c.name, c.bytes);
    m_view.fillFolderList();
    for (const auto& c : cases) {
        m_events.clear();
        m_shellOpened.clear();
        select(c.name);
        pressKey(Qt::Key_Return);
        const QString path = m_folder + "/" + c.name;
        const bool shell = QString(c.expected) == "shell";
        QStringList expected{"current:" + path};
        if (!shell)
            expected.append(QString(c.expected) + ":" + path);
        EXPECT_EQ(m_events, expected) << c.name;
        EXPECT_EQ(m_shellOpened, shell ? QStringList{path} : QStringList{}) << c.name;
    }
}

TEST_F(BrowserViewTest, BusyEngineStopsOnlyArchives) {
    m_dir.write("a.zip", "");
    m_dir.write("b.RAR", "");
    m_dir.write("c.txt", "");
    int asked = 0;
    // Returning true means busy. The counter shows when the view asks at all.
    m_view.setBusyRefusal([&] {
        ++asked;
        return true;
    });
    m_view.fillFolderList();
    for (const char* name : {"a.zip", "b.RAR"}) {
        m_events.clear();
        select(name);
        pressKey(Qt::Key_Return);
        // The file still becomes the current archive; nothing is opened or extracted.
        EXPECT_EQ(m_events, QStringList{"current:" + m_folder + "/" + name}) << name;
    }
    // Asked once for each archive. The count stays at 2 after c.txt, so other files are opened
    // without asking.
    EXPECT_EQ(asked, 2);
    select("c.txt");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m_shellOpened, QStringList{m_folder + "/c.txt"});
}

TEST_F(BrowserViewTest, DriveListAndBack) {
    m_view.fillFolderList();
    const QString summary = m_view.summaryText();
    m_events.clear();
    pressKey(Qt::Key_F2);
    EXPECT_EQ(m_view.listKind(), BrowserView::ListKind::DriveList);
    ASSERT_GT(m_view.rowCount(), 0);
    EXPECT_EQ(m_view.rowCaption(0), QStringLiteral("/"));
    // In the drive list the size column carries the kind of drive instead of a size.
    EXPECT_EQ(m_view.model()->row(0).size, FolderListModel::driveTypeText(drives().first().type));
    // The header and the summary are left as they were.
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_EQ(m_view.headerCaption(), m_folder + " ");
    EXPECT_EQ(m_view.summaryText(), summary);

    // F2 left the current folder alone, so F5 can go back to it. That folder is empty, which
    // leaves only \"..\".
    pressKey(Qt::Key_F5);
    EXPECT_EQ(m_view.listKind(), BrowserView::ListKind::FolderList);
    EXPECT_EQ(QDir::currentPath(), m_folder);
    EXPECT_EQ(captions(), QStringList{".."});
}

TEST_F(BrowserViewTest, EnteringTheRootDriveJoinsWithoutDoubledSeparator) {
    m_view.fillDriveList();
    doubleClick(0);
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
    EXPECT_EQ(m_view.listKind(), BrowserView::ListKind::FolderList);
    EXPECT_EQ(m_view.headerCaption(), QStringLiteral("/ "));
    // The root has no parent, so its list has no \"..\" and row 0 is an ordinary entry.
    EXPECT_FALSE(captions().contains(QStringLiteral("..")));
    ASSERT_GT(m_view.rowCount(), 1);
    // Rows come back in list order although given as 1, 0. Each path has a single slash: an entry
    // \"etc\" would give \"/etc\" and not \"//etc\".
    m_view.selectRows({1, 0});
    EXPECT_EQ(m_view.selectedPaths(), (QStringList{"/" + m_view.rowCaption(0), "/" + m_view.rowCaption(1)}));
}

TEST_F(BrowserViewTest, RemovedWorkingFolderFallsBackToWhatIsLeft) {
    m_dir.mkdir("doomed/deeper");
    ASSERT_TRUE(QDir::setCurrent(m_folder + "/doomed/deeper"));
    m_view.fillFolderList();
    // Removes the current folder together with its parent, so stepping up once is not enough: the
    // nearest folder left is m_folder.
    ASSERT_TRUE(QDir(m_folder + "/doomed").removeRecursively());
    pressKey(Qt::Key_F5);
    EXPECT_EQ(QDir::currentPath(), m_folder);
    EXPECT_EQ(m_view.headerCaption(), m_folder + " ");
    EXPECT_EQ(captions(), QStringList{".."});
}

TEST_F(BrowserViewTest, F3StartsTheEditorOnTheFirstSelectedRowByFullPath) {
    m_dir.write("-n.txt", "");
    m_dir.write("b.txt", "");
    m_view.fillFolderList();
    m_view.selectRows({});
    pressKey(Qt::Key_F3);
    EXPECT_TRUE(m_edited.isEmpty());
    // Row order decides which file is first, not the order of this list. The full path also keeps
    // a name such as -n.txt from starting with a dash, which a program could take for an option.
    m_view.selectRows({rowOf("b.txt"), rowOf("-n.txt")});
    pressKey(Qt::Key_F3);
    EXPECT_EQ(m_edited, QStringList{m_folder + "/-n.txt"});
}

TEST_F(BrowserViewTest, ListStyleKeepsRowsDropsColoursAndSurvivesF5) {
    m_dir.write("a.zip", "");
    m_dir.mkdir("sub");
    m_view.fillFolderList();
    const int zip = rowOf("a.zip");
    m_view.selectRows({zip});
    m_view.showListStyle();
    EXPECT_EQ(m_view.viewStyle(), BrowserView::ViewStyle::List);
    EXPECT_EQ(m_view.currentView(), m_view.listView());
    EXPECT_EQ(m_view.selectedCaptions(), QStringList{"a.zip"}); // the rows are not refilled
    // No colour from the model means the view uses its normal text colour.
    EXPECT_FALSE(m_view.model()->data(m_view.model()->index(zip, 0), Qt::ForegroundRole).isValid());

    // Cleared so that the focus check after F5 shows that a refill focuses the list view and not
    // the hidden detailed view.
    m_view.listView()->clearFocus();
    pressKey(Qt::Key_F5);
    EXPECT_EQ(m_view.currentView(), m_view.listView());
    EXPECT_TRUE(m_view.listView()->hasFocus());
    EXPECT_FALSE(m_view.model()->archiveColours());

    // Keys work the same in the list style.
    select("sub");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), m_folder + "/sub");

    m_view.showDetailsStyle();
    EXPECT_EQ(m_view.currentView(), m_view.detailsView());
    EXPECT_TRUE(m_view.model()->archiveColours());
}

TEST_F(BrowserViewTest, DetailsViewIsNeverSortedByItsHeader) {
    m_dir.write("b.txt", "");
    m_dir.write("a.txt", "");
    m_view.fillFolderList();
    const QStringList before = captions();
    QHeaderView* header = m_view.detailsView()->header();
    EXPECT_FALSE(header->sectionsClickable());
    // Clicks five pixels inside the first column's header, where a sortable view would reorder its
    // rows.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 5, 5));
    EXPECT_EQ(captions(), before);
    // Each column is at least as wide as its own width (wider where its texts need it).
    const int widths[] = {200, 70, 98, 40, 50};
    for (int c = 0; c < FolderListModel::ColumnCount; ++c)
        EXPECT_GE(header->sectionSize(c), widths[c]);
    // The first column keeps exactly 200, while the others may grow, so only their lower limits
    // are checked above.
    EXPECT_EQ(header->sectionSize(0), widths[0]);
}

TEST_F(BrowserViewTest, SelectionHelpers) {
    m_dir.write("a.txt", "");
    m_dir.write("b.txt", "");
    m_view.fillFolderList();
    EXPECT_EQ(m_view.firstSelectedRow(), -1);
    // Given in reverse to show that selectedRows sorts: 2, 1 comes back as 1, 2, and the first
    // selected row is 1.
    m_view.selectRows({2, 1});
    EXPECT_EQ(m_view.selectedRows(), (QList<int>{1, 2}));
    EXPECT_EQ(m_view.firstSelectedRow(), 1);
    EXPECT_EQ(m_view.selectedPaths(), (QStringList{m_folder + "/a.txt", m_folder + "/b.txt"}));
    // Of rows 0 to 2, rows 1 and 2 were selected, so only row 0 remains. Inverting and selecting
    // all both include \"..\".
    m_view.invertSelection();
    EXPECT_EQ(m_view.selectedCaptions(), QStringList{".."});
    m_view.selectAll();
    EXPECT_EQ(m_view.selectedRows(), (QList<int>{0, 1, 2}));
}

} // namespace

namespace {

TEST_F(BrowserViewTest, RightClickShowsTheWindowsPopupMenu) {
    QMenu menu;
    menu.addAction(QStringLiteral("&Drive..."));
    m_view.setPopupMenu(&menu);
    m_view.fillFolderList();
    QWidget* viewport = m_view.detailsView()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    // sendEvent returns once the event is handled, so the menu has to open without waiting for a
    // choice; a menu that waited would hold the test here.
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(BrowserViewTest, RowPicturesCanComeFromTheWindowsIconSet) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // The source is set through a free function, not on the view, and the lambda refers to the
    // local pixmap. It must be taken out again before this test ends.
    setBrowserIconSource([&](int index) { return index == IconFolder ? QIcon(red) : QIcon(); });
    m_view.fillFolderList();
    m_view.model()->refreshIcons();
    // Row 0 is \"..\", which uses the folder picture and so should be red.
    const QIcon icon = m_view.model()->data(m_view.model()->index(0, 0), Qt::DecorationRole).value<QIcon>();
    setBrowserIconSource({});
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // With the source removed, the folder still has a picture, so the window's icon set is
    // optional.
    EXPECT_FALSE(browserIcon(IconFolder).isNull());
}

} // namespace
