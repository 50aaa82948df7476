/*
 * Checks the main window from the outside: its menus, start layout, shortcuts, clock, Abort, About
 * box and Exit. Some tests only build the window and read its members, while those that need
 * layout, focus or closing show it first. Dialogs are answered by scripted prompts, which must be
 * installed and given their answers before the action that opens them. The prompts also record
 * what was asked, so a test can show that nothing was.
 */
#include "app/aboutbox.h"
#include "app/homepage.h"
#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "widgets/outheader.h"
#include "widgets/outlookbar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Captions of a menu in display order, "-" for a separator, "(hidden)" marking hidden items.
QStringList captionsOf(const QMenu* menu) {
    // Gives a whole menu as one list, so that a single comparison covers wording, order,
    // separators and visibility. A separator is written as "-" whether or not it is hidden.
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                                 : a->text() + (a->isVisible() ? QString() : QStringLiteral(" (hidden)")));
    return out;
}

// Titles are compared with their "&" marks, so "File" finds nothing and gives null, which
// captionsOf cannot take. Callers pass the title exactly as the menu bar has it.
QMenu* topMenu(TForm1& form, const QString& title) {
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

TEST(MainWindow, MenusHoldEveryItemInOrder) {
    test::TempDir dir;
    TForm1 form({});
    QStringList titles;
    for (QAction* a : form.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Action", "&Option", "Fav&orites", "&About"}));
    EXPECT_EQ(captionsOf(topMenu(form, "&File")),
              (QStringList{"&New Archive", "&Open archive", "-", "&UnRar Archive", "-", "Select All",
                           "Invert Selection", "-", "&Exit"}));
    EXPECT_EQ(captionsOf(topMenu(form, "&Action")),
              (QStringList{"Add...", "&Extract..", "E&xtract All...", "&Rename file", "&Delete...", "&Test",
                           "Repa&ir", "-", "&Execute (hidden)", "&Calculate", "&Make SFX File", "-",
                           "&Refresh (hidden)", "&Abort operation (hidden)", "&Properties"}));
    EXPECT_EQ(captionsOf(topMenu(form, "&Option")), (QStringList{"&Enviroment...", "-", "&Browser Mode"}));
    EXPECT_EQ(captionsOf(topMenu(form, "&About")), (QStringList{"WWW HomePage...", "-", "&About Tarnwick 1.5",
                                                                "zipstat (hidden)", "unzipstat (hidden)"}));
    EXPECT_EQ(captionsOf(form.PopupMenu2),
              (QStringList{"&Select All", "-", "Extract to FloppyDrive", "&Extract to a specified folder",
                           "&Test file", "&View file", "&Delete files", "&Convert archive to SFX",
                           "&Show archive information", "-", "&Browser Mode"}));
    EXPECT_EQ(
        captionsOf(form.PopupMenu1),
        (QStringList{"Select &All", "-", "&Add files to archive", "&View file", "&Repair damaged archive",
                     "&Estimate compression", "&Create new folder", "-", "&Extract from selected archive",
                     "&Test selected archive", "-", "&View as", "&Drive..."}));
    QMenu* viewAs = nullptr;
    for (QAction* a : form.PopupMenu1->actions())
        if (a->text() == QLatin1String("&View as"))
            viewAs = a->menu();
    // Stops here if the submenu was not found, because captionsOf reads through the pointer.
    ASSERT_TRUE(viewAs);
    EXPECT_EQ(captionsOf(viewAs), (QStringList{"&List view", "&Details"}));
    EXPECT_EQ(form.menuItem("AddandUpdateallfiles1")->statusTip(),
              QStringLiteral("Add all files to archive [update+upgrade]"));

    // Shortcuts, and none anywhere else.
    const QMap<QString, QKeySequence> shortcuts{{"NewArchive1", QKeySequence("Ctrl+N")},
                                                {"SelectAll1", QKeySequence("Ctrl+S")},
                                                {"UnZipAllfiles1", QKeySequence("Ctrl+U")},
                                                {"RemovefilesDEL1", QKeySequence(Qt::Key_Delete)},
                                                {"Testfiles1", QKeySequence("Ctrl+T")}};
    for (QAction* a : form.findChildren<QAction*>()) {
        // Actions without an object name cannot be looked up in the table, so they are left out.
        if (a->isSeparator() || a->objectName().isEmpty())
            continue;
        // For a name that is not in the table, value() gives an empty key sequence. An extra
        // shortcut therefore fails the check just as a missing one does.
        EXPECT_EQ(a->shortcut(), shortcuts.value(a->objectName())) << a->objectName().toStdString();
    }
}

TEST(MainWindow, LayoutAtStart) {
    TForm1 form({});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnwick 1.5"));
    EXPECT_EQ(form.size(), QSize(763, 479));
    EXPECT_TRUE(form.browserViewShown());
    EXPECT_FALSE(form.archiveViewShown());
    EXPECT_EQ(form.headerRightCaption(), QStringLiteral("Browser"));
    EXPECT_EQ(form.splitter->handleWidth(), 3);
    EXPECT_EQ(form.DCOutBar->minimumWidth(), 30);
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    EXPECT_TRUE(form.CurrentArchive.isEmpty());
    EXPECT_EQ(form.BrowserListKind, TForm1::ListKind::FolderList);

    // The outlook bar: "Tools" open at start, then "Advanced".
    ASSERT_EQ(form.DCOutBar->groupCount(), 2);
    EXPECT_EQ(form.DCOutBar->groupTitle(0), QStringLiteral("Tools"));
    EXPECT_EQ(form.DCOutBar->groupTitle(1), QStringLiteral("Advanced"));
    EXPECT_EQ(form.DCOutBar->openGroupIndex(), 0);
    QStringList tools, advanced;
    for (QToolButton* b : form.DCOutBar->buttons(0))
        tools << b->text();
    for (QToolButton* b : form.DCOutBar->buttons(1))
        advanced << b->text();
    EXPECT_EQ(tools, (QStringList{"New file", "Add", "Extract", "Calculate", "View file", "Abort", "Delete",
                                  "Repair"}));
    EXPECT_EQ(advanced, QStringList{"SFX Extractor"});
    EXPECT_EQ(form.DCOutBar->buttons(0).first()->iconSize(), QSize(32, 32));
    // Clicking a group's title opens that group, one at a time.
    for (QPushButton* title : form.DCOutBar->findChildren<QPushButton*>())
        if (title->text() == QLatin1String("Advanced"))
            title->click();
    EXPECT_EQ(form.DCOutBar->openGroupIndex(), 1);
    // The window is not shown yet, so isVisible() would be false for both buttons. isVisibleTo()
    // tells whether they would appear once the window does.
    EXPECT_TRUE(form.DCOutBar->buttons(1).first()->isVisibleTo(&form));
    EXPECT_FALSE(form.DCOutBar->buttons(0).first()->isVisibleTo(&form));

    // Nine status panels with their widths and hints.
    const struct {
        int width;
        const char* hint;
    } panels[9] = {{20, "Change drive in Browser mode."},
                   {4, ""},
                   {100, "Progress meter"},
                   {40, "Current compression ratio of archive"},
                   {70, "Total/Done"},
                   {90, "Size of archive"},
                   {180, ""},
                   {48, "Progress time"},
                   {50, "Number of skipped files during operation"}};
    // Laid out once shown.
    form.show();
    // Panel widths are settled by the layout, so they are read only after the window has appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 120000)); // a bound far above any load
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(form.statusPanel(i)) << i;
        // The last panel reaches to the edge of the bar.
        if (i == 8)
            EXPECT_GE(form.statusPanel(i)->minimumWidth(), panels[i].width);
        else
            EXPECT_EQ(form.statusPanel(i)->width(), panels[i].width) << i;
        // Panels 1 and 6 have no hint, and their tool tips must be empty as well.
        EXPECT_EQ(form.statusPanel(i)->toolTip(), QString::fromLatin1(panels[i].hint)) << i;
    }
    EXPECT_EQ(form.panelText(8), QStringLiteral("Skipped: 0"));
    EXPECT_EQ(form.gaugeValue(), 0);
}

TEST(MainWindow, ShortcutsRunTheirItemWhicheverViewHasTheFocus) {
    test::InstalledScriptedPrompts prompts;
    // One answer for each pass of the loop below; they must be queued before the first key is
    // sent.
    prompts.cancelFile().cancelFile(); // the two "Create archive" dialogs of Ctrl+N
    auto started = test::showStartedForm();
    TForm1& form = *started;
    QApplication::setActiveWindow(&form);
    // Qt runs window shortcuts only in the active window, so sending keys earlier would trigger
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 120000)); // a bound far above any load
    const struct {
        const char* item;
        QKeyCombination key;
    } keys[] = {{"NewArchive1", Qt::CTRL | Qt::Key_N},
                {"SelectAll1", Qt::CTRL | Qt::Key_S},
                {"UnZipAllfiles1", Qt::CTRL | Qt::Key_U},
                {"Testfiles1", Qt::CTRL | Qt::Key_T},
                {"RemovefilesDEL1", QKeyCombination(Qt::Key_Delete)}};
    // Every key is tried with the browser view first and the archive view second, since a view
    // with the focus could take a key for itself before the shortcut sees it.
    for (bool archiveView : {false, true}) {
        if (archiveView)
            form.showArchiveView();
        else
            form.showBrowserView();
        QTreeView* view = archiveView ? form.listview1 : form.listview2->detailsView();
        view->setFocus();
        for (const auto& k : keys) {
            // A new spy for each key counts only that press. Exactly one is expected: zero would
            // mean that the view took the key or that two actions share it, as Qt triggers neither
            // of them then.
            QSignalSpy spy(form.menuItem(QString::fromLatin1(k.item)), &QAction::triggered);
            QTest::keyClick(view, k.key.key(), k.key.keyboardModifiers());
            EXPECT_EQ(spy.count(), 1)
                << k.item << (archiveView ? " in the archive view" : " in the browser view");
        }
    }
    // Ctrl+N asks for the new archive's name in either view (cancelled); Del in the browser view runs
    // "&Delete...", which does nothing there.
    EXPECT_EQ(prompts.recordsOf(test::PromptKind::FileDialog).size(), 2u);
}

// Calls the timer's handler directly, so no real time passes. A tick shows the time counted so far
// and then adds a second, so tick n shows n - 1 seconds: tick 64 shows 63 seconds as "01:03".
TEST(MainWindow, ElapsedTimeAfterSixtyFiveTicks) {
    TForm1 form({});
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.panelText(7), QStringLiteral("  00:00"));
    for (int tick = 2; tick <= 64; ++tick)
        form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.panelText(7), QStringLiteral("  01:03"));
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.panelText(7), QStringLiteral("  01:04"));
    // After 65 ticks the counters stand at 1:05, one second ahead of the 1:04 on the panel.
    EXPECT_EQ(form.ElapsedMinutes, 1);
    EXPECT_EQ(form.ElapsedSeconds, 5);

    // The minutes counter holds at its largest value instead of turning negative.
    form.ElapsedMinutes = 127;
    form.ElapsedSeconds = 59;
    form.Timer1Timer(form.Timer1);
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.panelText(7), QStringLiteral("  127:00"));
}

// Both ways to abort are tried, the menu item and the outlook bar's button. Neither may set the
// engine's Abort flag while nothing runs, or close the current archive.
TEST(MainWindow, AbortWhileIdleDoesNothing) {
    test::InstalledScriptedPrompts prompts;
    TForm1 form({});
    // Only a name to compare afterwards; no such file is made.
    form.CurrentArchive = QStringLiteral("/x/a.zip");
    form.menuItem("Abortoperation1")->trigger();
    form.outlookButton("Abort")->click();
    EXPECT_EQ(form.CurrentArchive, QStringLiteral("/x/a.zip"));
    EXPECT_FALSE(form.XceedZip1->Abort);
    EXPECT_TRUE(prompts.records().empty());
}

TEST(MainWindow, AboutBoxShowsNameTextAndHomePage) {
    test::InstalledScriptedPrompts prompts;
    TForm1 form({});
    // Declared after the window and so destroyed before it, while the window passed to it still
    // exists.
    TForm5 about(&form);
    // The menu item shows the box through this pointer, so it must be set before the trigger.
    form.Form5 = &about;
    // Runs in place of the user while the box is up. Clicking Button1 must finish the dialog
    // itself, and the result it leaves is passed on as the answer.
    prompts.answerModal([](QDialog& dialog) {
        auto& box = static_cast<TForm5&>(dialog);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
        // 313 by 111, larger where the system's fonts need more room for the texts.
        EXPECT_GE(box.width(), 313);
        EXPECT_GE(box.height(), 111);
        EXPECT_EQ(box.Label1->text(), QStringLiteral("Tarnwick 1.5 "));
        EXPECT_EQ(box.Label1->palette().color(QPalette::WindowText), QColor(64, 0, 128));
        EXPECT_EQ(box.Label2->text(), QStringLiteral("Archive compression utility for ZIP and RAR archives"));
        EXPECT_EQ(box.Label3->text(), homePageAddress());
        box.Button1->click();
        return box.result();
    });
    form.menuItem("About2")->trigger();
    // Without this the checks inside the callback could be skipped unnoticed if the box never
    // opened.
    ASSERT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

// The window is hidden by the time trigger() returns, and the object is still there to be asked,
// as the test holds it until the end.
TEST(MainWindow, ExitEndsWithTheWindowClosed) {
    auto form = test::showStartedForm();
    form->menuItem("Exit1")->trigger();
    EXPECT_FALSE(form->isVisible());
}
