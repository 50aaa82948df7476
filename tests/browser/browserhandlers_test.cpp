#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/archivemodel.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A window started without arguments in a folder of its own: a real archive, a file whose archive
// type for Enter is "final.zip", a RAR archive, a text file of 1536 bytes and a folder.
class BrowserWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.mkdir(QStringLiteral("work"));
        ASSERT_TRUE(test::makeZipWithPython(folder + "/backup.ZIP", {{"docs/a.txt", 2000}, {"b.txt", 300}}));
        QFile::copy(folder + "/backup.ZIP", folder + "/report.final.zip");
        dir.write(QStringLiteral("work/music.rar"), QByteArray("Rar!\x1a\x07\x00", 7));
        dir.write(QStringLiteral("work/notes.txt"), QByteArray(1536, 'n'));
        dir.mkdir(QStringLiteral("work/docs"));
        dir.write(QStringLiteral("work/docs/inner.txt"), "inner");
        ASSERT_TRUE(QDir::setCurrent(folder));
        started = test::startForm(dir, {});
        form = started.form.get();
        form->listview2->setShellOpener([this](const QString& path) { opened << path; });
        form->listview2->setTextEditorStarter([this](const QString& path) { edited << path; });
    }
    void TearDown() override { QDir::setCurrent(savedFolder); }

    int rowOf(const QString& caption) const {
        for (int row = 0; row < form->browserRowCount(); ++row)
            if (form->browserRowCaption(row) == caption)
                return row;
        return -1;
    }
    QStringList captions() const {
        QStringList out;
        for (int row = 0; row < form->browserRowCount(); ++row)
            out << form->browserRowCaption(row);
        return out;
    }
    // Selects the row and presses a key in the browser's detailed list.
    void press(const QString& caption, Qt::Key key) {
        form->listview2->selectRows({rowOf(caption)});
        QTest::keyClick(form->listview2->detailsView(), key);
    }

    const QString savedFolder = QDir::currentPath();
    test::TempDir dir;
    QString folder;
    test::StartedForm started;
    TForm1* form = nullptr;
    QStringList opened, edited;
};

} // namespace

TEST_F(BrowserWindow, StartWithoutArgumentsShowsTheWorkingFolder) {
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    const QStringList rows = captions();
    // Folders first, then files, in the order the file system gives them.
    ASSERT_EQ(rows.size(), 6);
    QStringList folders = rows.mid(0, 2), files = rows.mid(2);
    folders.sort();
    files.sort();
    EXPECT_EQ(folders, (QStringList{"..", "docs"}));
    EXPECT_EQ(files, (QStringList{"backup.ZIP", "music.rar", "notes.txt", "report.final.zip"}));
    EXPECT_TRUE(form->browserRowIsFolder(rowOf("docs")));
    EXPECT_EQ(form->browserRowPath(rowOf("notes.txt")), folder + "/notes.txt");
    EXPECT_EQ(form->headerCaption(), folder + " ");
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("Browser mode"));
    // Two small archives (0 kB each), 7 bytes and 1536 bytes (2 kB).
    EXPECT_EQ(form->panelText(6), QStringLiteral(" 1 Folders and 2 kB in files "));
    EXPECT_TRUE(form->listview2->detailsView()->hasFocus() || !form->isActiveWindow());
}

TEST_F(BrowserWindow, EnterOpensFoldersZipArchivesAndOtherFilesEachTheirWay) {
    test::InstalledScriptedPrompts prompts;
    // A folder, then ".." back.
    press("docs", Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), folder + "/docs");
    EXPECT_EQ(captions(), (QStringList{"..", "inner.txt"}));
    press("..", Qt::Key_Return);
    EXPECT_EQ(QDir::currentPath(), folder);

    // report.final.zip: archive coloured, but its type for Enter is "final.zip": the desktop opens it.
    EXPECT_TRUE(form->listview3DrawItem(rowOf("report.final.zip")).isValid());
    EXPECT_FALSE(form->listview3DrawItem(rowOf("notes.txt")).isValid());
    press("report.final.zip", Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{folder + "/report.final.zip"});
    EXPECT_EQ(form->CurrentArchive, folder + "/report.final.zip");
    EXPECT_TRUE(form->browserViewShown());

    // A .ZIP opens into the archive view; the archive view's "&Browser Mode" forgets it again.
    press("backup.ZIP", Qt::Key_Return);
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_EQ(form->CurrentArchive, folder + "/backup.ZIP");
    EXPECT_EQ(form->archiveModel->rowCount(), 2);
    form->menuItem(QStringLiteral("Browser1"))->trigger();
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_EQ(form->CurrentArchive, folder + "/backup.ZIP");
    // The refill cleared the selection; a double-click acts as Enter.
    form->listview2->selectRows({rowOf("backup.ZIP")});
    form->listview3DblClick(form->listview2);
    EXPECT_TRUE(form->archiveViewShown());
    form->menuItem(QStringLiteral("Removefiles1"))->trigger();
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("Browser mode"));

    // A .rar goes to the RAR workflow, which asks for the target folder first.
    prompts.answerFolder(std::nullopt);
    press("music.rar", Qt::Key_Return);
    const auto asked = prompts.recordsOf(test::PromptKind::Folder);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].folder.title, QStringLiteral("Please specify directory to UnRar"));
    EXPECT_EQ(form->CurrentArchive, folder + "/music.rar");

    // F3 gives the selected file to the text editor.
    press("notes.txt", Qt::Key_F3);
    EXPECT_EQ(edited, QStringList{folder + "/notes.txt"});
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
}

TEST_F(BrowserWindow, DriveListComesAndGoesAndLeavesHeaderAndSummaryAlone) {
    test::InstalledScriptedPrompts prompts;
    const QString header = form->headerCaption();
    const QString summary = form->panelText(6);
    auto expectDrives = [&](const char* how) {
        EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::DriveList) << how;
        EXPECT_EQ(form->browserRowCaption(0), QStringLiteral("/")) << how;
        EXPECT_EQ(form->headerCaption(), header) << how;
        EXPECT_EQ(form->panelText(6), summary) << how;
        EXPECT_EQ(form->browserRowPath(0), QStringLiteral("/")) << how;
    };
    QTest::keyClick(form->listview2->detailsView(), Qt::Key_F2);
    expectDrives("F2");
    // F5 from the drive list returns to the current folder.
    QTest::keyClick(form->listview2->detailsView(), Qt::Key_F5);
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    EXPECT_EQ(form->browserRowCount(), 6);
    form->menuItem(QStringLiteral("Changedirev1"))->trigger();
    expectDrives("&Drive...");
    form->Browser1Click(form);
    QTest::mouseClick(form->statusPanel(0), Qt::LeftButton);
    expectDrives("panel 0");
    // Enter on the root drive makes it the current folder.
    form->listview2->selectRows({0});
    QTest::keyClick(form->listview2->detailsView(), Qt::Key_Return);
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
    EXPECT_EQ(form->headerCaption(), QStringLiteral("/ "));
    EXPECT_EQ(rowOf(".."), -1);
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(BrowserWindow, ViewStylesKeepTheirRowsAndSurviveARefill) {
    const int zipRow = rowOf("backup.ZIP");
    form->menuItem(QStringLiteral("Listview3"))->trigger();
    EXPECT_TRUE(form->listview2->listView()->isVisible());
    EXPECT_FALSE(form->listview2->detailsView()->isVisible());
    EXPECT_FALSE(form->listview3DrawItem(zipRow).isValid());
    QTest::keyClick(form->listview2->listView(), Qt::Key_F5);
    EXPECT_EQ(form->listview2->viewStyle(), BrowserView::ViewStyle::List);
    form->menuItem(QStringLiteral("Details1"))->trigger();
    EXPECT_TRUE(form->listview2->detailsView()->isVisible());
    EXPECT_EQ(form->listview3DrawItem(rowOf("backup.ZIP")), QColor(0, 64, 128));
}

TEST_F(BrowserWindow, AFolderThatCannotBeEnteredLeavesTheListAsItWas) {
    const QStringList before = captions();
    QDir(folder + "/docs").removeRecursively();
    // The row still names it; entering fails and the unchanged folder is listed again.
    form->listview2->selectRows({rowOf("docs")});
    form->listview3KeyPress(QChar(13));
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(captions().size(), before.size() - 1);
    EXPECT_EQ(rowOf("docs"), -1);
}

// Beside ".." and Enter, Backspace and Alt+Up go to the parent folder, in both styles; at the root
// they stay there, and in the drive list they do nothing. Other modifiers leave the keys alone.
TEST_F(BrowserWindow, BackspaceAndAltUpGoToTheParentFolder) {
    test::InstalledScriptedPrompts prompts;
    const auto keyIn = [&](QWidget* view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, key, modifiers);
    };
    for (QWidget* view : {static_cast<QWidget*>(form->listview2->detailsView()),
                          static_cast<QWidget*>(form->listview2->listView())}) {
        if (view == form->listview2->listView())
            form->listview2->showListStyle();
        ASSERT_TRUE(QDir::setCurrent(folder + "/docs"));
        form->listview2->fillFolderList();
        keyIn(view, Qt::Key_Backspace);
        EXPECT_EQ(QDir::currentPath(), folder);
        EXPECT_EQ(form->headerCaption(), folder + " ");
        EXPECT_TRUE(captions().contains(QStringLiteral("docs")));

        ASSERT_TRUE(QDir::setCurrent(folder + "/docs"));
        form->listview2->fillFolderList();
        keyIn(view, Qt::Key_Up, Qt::AltModifier);
        EXPECT_EQ(QDir::currentPath(), folder);
        // Ctrl+Backspace and a plain Up are not the parent-folder keys.
        keyIn(view, Qt::Key_Backspace, Qt::ControlModifier);
        keyIn(view, Qt::Key_Up);
        EXPECT_EQ(QDir::currentPath(), folder);
    }
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    form->listview2->fillFolderList();
    keyIn(form->listview2->currentView(), Qt::Key_Backspace);
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));

    ASSERT_TRUE(QDir::setCurrent(folder));
    form->listview2->fillDriveList();
    keyIn(form->listview2->currentView(), Qt::Key_Backspace);
    EXPECT_EQ(form->listview2->listKind(), BrowserView::ListKind::DriveList);
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_TRUE(prompts.records().empty());
}
