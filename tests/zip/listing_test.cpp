/*
 * Drives the started main window through its menus, keys and header clicks, and checks what the
 * archive and browser views then show. Each test builds its archives in a temporary folder, mostly
 * with Python, opens them with a scripted answer to the file dialog and reads the result from the
 * archive model, the selection and the header captions. Answers must be set before the action that
 * asks for them, and recorded messages stay until they are cleared. Tests of the browser view
 * change the process's current folder and put it back at the end. The last test lists a small and
 * a large archive in one window and follows every row through sorts by each column.
 */
#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "widgets/icons.h"
#include "zip/archivemodel.h"
#include "zip/engine/zipengine.h"
#include "zip/listformats.h"
#include "zip/sortrule.h"

#include <QCollator>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;
using Column = ArchiveModel::Column;

namespace {

class ArchiveView : public ::testing::Test {
protected:
    // The form is made here and not with the members, so the scripted prompts are already
    // installed when it starts.
    void SetUp() override { form = test::showStartedForm(); }
    // Opens `archive` the way "&Open archive" does.
    void open(const QString& archive) {
        // The answer has to be in place first, because the dialog is asked for while trigger()
        // runs.
        prompts.answerFile(archive);
        form->menuItem(QStringLiteral("Opennewarchive1"))->trigger();
    }
    // `row` is the position in the current order, so after a sort the same number can mean another
    // entry.
    QString cell(int row, int column) const { return form->archiveModel->text(row, column); }
    QStringList columnTexts(int column) const {
        QStringList out;
        for (int r = 0; r < form->archiveModel->rowCount(); ++r)
            out << cell(r, column);
        return out;
    }
    QList<int> selectedRows() const {
        // The selection model promises no order for its rows, so they are sorted to let tests
        // compare with plain lists.
        QList<int> rows;
        for (const QModelIndex& i : form->listview1->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Members are destroyed from the last to the first: the form goes while the prompts are still
    // installed and the folder still exists.
    test::TempDir dir;
    test::InstalledScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(ArchiveView, ColumnsIconsAndSummaryOfAListing) {
    const QString archive = dir.filePath(QStringLiteral("Sample.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive,
                                        {{"docs/setup.exe", 1000},
                                         {"docs\\tool.bat", 2000},
                                         {"README", 500},
                                         {"backup/old.zip", 1},
                                         {"old.ZIP.txt", 1},
                                         {"folder/", 0}},
                                        true));
    open(archive);
    EXPECT_EQ(form->CurrentArchive, archive);
    ASSERT_TRUE(form->archiveViewShown());
    ASSERT_EQ(form->archiveModel->rowCount(), 6);

    QStringList captions;
    for (int c = 0; c < ArchiveModel::ColumnCount; ++c)
        captions << form->archiveModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(captions, (QStringList{"Name", "Size ", "Packed ", "Ratio", "Time", "Last Accessed", "Path",
                                     "Disk", "Type"}));

    // docs/setup.exe: its name, the program icon, the full name in "Path", ".EXE" in "Type".
    EXPECT_EQ(cell(0, Column::Name), QStringLiteral("setup.exe"));
    EXPECT_EQ(cell(0, Column::Size), QStringLiteral("1000"));
    EXPECT_EQ(cell(0, Column::Packed), QStringLiteral("1000"));
    EXPECT_EQ(cell(0, Column::Ratio), QStringLiteral("0"));
    // The expected text is built with the same locale and format function as the list uses, so the
    // check does not depend on the machine's language settings.
    EXPECT_EQ(cell(0, Column::Time), QLocale().toString(QTime(14, 3, 22), listTimeFormat()));
    EXPECT_EQ(cell(0, Column::Date), QLocale().toString(QDate(2020, 5, 17), listDateFormat()));
    EXPECT_EQ(cell(0, Column::Path), QStringLiteral("docs/setup.exe"));
    EXPECT_EQ(cell(0, Column::Disk), QStringLiteral("1"));
    EXPECT_EQ(cell(0, Column::Type), QStringLiteral(".EXE"));
    EXPECT_TRUE(form->archiveModel->looks(0).program);
    // A backslash inside an entry name separates folders too.
    EXPECT_EQ(cell(1, Column::Name), QStringLiteral("tool.bat"));
    EXPECT_TRUE(form->archiveModel->looks(1).program);
    // No dot: empty "Type", the file icon.
    EXPECT_EQ(cell(2, Column::Type), QString());
    EXPECT_FALSE(form->archiveModel->looks(2).program);

    // Archives are drawn dark blue; old.ZIP.txt is not an archive.
    const QColor blue(0, 64, 128);
    // The colour is asked of "Size" and not of "Name", which shows that it belongs to the row and
    // not just to the name.
    EXPECT_EQ(form->archiveModel->index(3, Column::Size).data(Qt::ForegroundRole).value<QColor>(), blue);
    EXPECT_FALSE(form->archiveModel->index(4, Column::Name).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(form->archiveModel->index(0, Column::Name).data(Qt::ForegroundRole).isValid());

    // Every entry the engine reports is shown, folders included.
    EXPECT_EQ(cell(5, Column::Path).left(6), QStringLiteral("folder"));

    // The header names the archive and sums up the listing; the first row is selected.
    EXPECT_EQ(form->headerCaption(), QStringLiteral("Sample.zip"));
    // The sizes add up to 1000 + 2000 + 500 + 1 + 1 + 0 = 3502 bytes, shown as 3kB. The folder
    // entry counts as one of the six files.
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("6 files, 3kB"));
    EXPECT_EQ(selectedRows(), QList<int>{0});
    EXPECT_EQ(form->listview1->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(ArchiveView, ThreeEntriesReadThreeFilesThreeKilobytes) {
    const QString archive = dir.filePath(QStringLiteral("three.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 1000}, {"b.txt", 2000}, {"c.txt", 500}}));
    open(archive);
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("3 files, 3kB"));
    // Listing again rebuilds the rows from nothing.
    form->ListCurrentArchive();
    // Rows added to the old ones would give six here.
    EXPECT_EQ(form->archiveModel->rowCount(), 3);
}

TEST_F(ArchiveView, AnEmptyArchiveListsNoRowsWithoutAMessage) {
    const QString empty = dir.filePath(QStringLiteral("empty.zip"));
    ASSERT_TRUE(test::makeZipWithPython(empty, {}));
    open(empty);
    EXPECT_EQ(form->archiveModel->rowCount(), 0);
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("0 files, 0kB"));
    EXPECT_TRUE(form->listview1->selectionModel()->selectedRows().isEmpty());
    // A valid archive without entries must stay silent; this sets it apart from a failed listing,
    // which shows the same empty rows and "0 files, 0kB".
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
}

// A file that cannot be listed would look like an empty archive: the view and its header stay as
// they are, and one plain message gives the engine's text of the failure. The three ways in: "&Open
// archive", the command line and Enter in the browser.
TEST_F(ArchiveView, AFileThatIsNoArchiveKeepsTheEmptyViewAndSaysWhy) {
    dir.write(QStringLiteral("zero.zip"), QByteArray());
    dir.write(QStringLiteral("letter.zip"), QByteArray("Dear reader, this is no archive.\n"));
    // "missing.zip" is deliberately not written above. An empty file and a file of plain text must
    // both give NotAZip, while an absent one has its own result.
    const struct {
        const char* name;
        int16_t result;
    } cases[] = {
        {"missing.zip", ZipResult::ArchiveNotFound},
        {"zero.zip", ZipResult::NotAZip},
        {"letter.zip", ZipResult::NotAZip},
    };
    // Takes the window as a parameter because each way in is tried on a different one. It expects
    // exactly one message since the last clear and clears the record at its end, so the next call
    // starts from none.
    const auto expectFailureShown = [&](TForm1& window, const QString& path, int16_t result) {
        EXPECT_TRUE(window.archiveViewShown());
        // The path is kept although the listing failed, which is why the header can still name the
        // file.
        EXPECT_EQ(window.CurrentArchive, path);
        EXPECT_EQ(window.archiveModel->rowCount(), 0);
        EXPECT_EQ(window.headerCaption(), QFileInfo(path).fileName());
        EXPECT_EQ(window.headerRightCaption(), QStringLiteral("0 files, 0kB"));
        const std::vector<test::PromptRecord> shown = prompts.recordsOf(test::PromptKind::Message);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message.text, ZipEngine::describeResult(result));
        EXPECT_EQ(shown[0].message.caption, QStringLiteral("Tarnwick 1.5"));
        EXPECT_EQ(shown[0].message.icon, MessageIcon::None);
        EXPECT_FALSE(shown[0].message.text.isEmpty());
        prompts.clear();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        open(path);
        expectFailureShown(*form, path, c.result);

        // A second window, given the path as a start argument, must end in the same state as the
        // one that used the dialog.
        std::unique_ptr<TForm1> started = test::showStartedForm({path});
        expectFailureShown(*started, path, c.result);
    }

    // Enter in the browser (a missing file is not listed there).
    const QString saved = QDir::currentPath();
    // The browser lists the current folder, so the folder is changed before the window starts. It
    // belongs to the whole process and is put back at the end of the test.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    std::unique_ptr<TForm1> browsing = test::showStartedForm();
    for (const auto& c : cases) {
        if (!QFile::exists(dir.filePath(QString::fromLatin1(c.name))))
            continue;
        SCOPED_TRACE(c.name);
        // The failed open of the round before left this window in the archive view, so each round
        // goes back to the browser first.
        browsing->menuItem(QStringLiteral("Browser1"))->trigger();
        // The row is found by its caption, so the test does not rely on the browser's order; -1
        // means that the file is not listed.
        int row = -1;
        for (int r = 0; r < browsing->browserRowCount(); ++r)
            if (browsing->browserRowCaption(r) == QString::fromLatin1(c.name))
                row = r;
        ASSERT_GE(row, 0);
        browsing->listview2->selectRows({row});
        QTest::keyClick(browsing->listview2->detailsView(), Qt::Key_Return);
        expectFailureShown(*browsing, dir.filePath(QString::fromLatin1(c.name)), c.result);
    }
    QDir::setCurrent(saved);
}

TEST_F(ArchiveView, OpenArchiveDialogAndCancel) {
    prompts.cancelFile();
    // The path is set directly and need not exist: it only has to differ from empty, so that a
    // cancel that cleared or replaced it would show.
    form->CurrentArchive = QStringLiteral("/kept.zip");
    form->menuItem(QStringLiteral("Opennewarchive1"))->trigger();
    const auto asked = prompts.recordsOf(test::PromptKind::FileDialog);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file.title, QStringLiteral("Open New Archive"));
    // One "Archive" entry for ZIP and every read-only format that opens in the view.
    EXPECT_TRUE(asked[0].file.filter.startsWith(QStringLiteral("Archive|*.ZIP;*.TAR")));
    EXPECT_TRUE(asked[0].file.filter.contains(QStringLiteral(";*.TAR.GZ;")));
    EXPECT_TRUE(asked[0].file.filter.contains(QStringLiteral(";*.7Z;")));
    EXPECT_EQ(asked[0].file.mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(form->CurrentArchive, QStringLiteral("/kept.zip"));
    EXPECT_TRUE(form->browserViewShown());
}

TEST_F(ArchiveView, ColumnClicksFlipOneDirectionForAllColumns) {
    const QString archive = dir.filePath(QStringLiteral("sort.zip"));
    ASSERT_TRUE(test::makeZipWithPython(
        archive, {{"b.txt", 1000}, {"a.txt", 500}, {"c.txt", 20000}, {"B.txt", 60}}, true));
    open(archive);
    // First click on "Size ": ascending, numerically.
    QTest::mouseClick(form->listview1->header()->viewport(), Qt::LeftButton, {},
                      QPoint(form->listview1->header()->sectionViewportPosition(Column::Size) + 5, 5));
    // Sorting these as text would give 1000, 20000, 500, 60, so this order shows that the values
    // are compared as numbers.
    EXPECT_EQ(columnTexts(Column::Size), (QStringList{"60", "500", "1000", "20000"}));
    EXPECT_EQ(form->listview1->header()->sortIndicatorSection(), int(Column::Size));
    EXPECT_EQ(form->listview1->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A click on another column reverses the direction: names descending.
    QTest::mouseClick(form->listview1->header()->viewport(), Qt::LeftButton, {},
                      QPoint(form->listview1->header()->sectionViewportPosition(Column::Name) + 5, 5));
    const QStringList names = columnTexts(Column::Name);
    // The expected order comes from a collator and not from a fixed list, because the place of
    // "b.txt" against "B.txt" depends on the locale. Sorting with "> 0" gives the descending
    // order.
    QStringList expected = names;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::sort(expected.begin(), expected.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) > 0; });
    EXPECT_EQ(names, expected);
    EXPECT_EQ(form->listview1->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // And again ascending.
    form->listview1ColumnClick(Column::Size);
    // This is the third click: ascending, descending, ascending. The direction belongs to the
    // whole list, so coming back to "Size " takes it from the click on "Name" and not from the
    // earlier one on "Size ".
    EXPECT_EQ(columnTexts(Column::Size), (QStringList{"60", "500", "1000", "20000"}));
    // The selection moves with its row.
    const QString selectedPath = cell(selectedRows().value(0), Column::Path);
    form->listview1ColumnClick(Column::Size);
    EXPECT_EQ(cell(selectedRows().value(0), Column::Path), selectedPath);
}

TEST_F(ArchiveView, EscapeForgetsTheArchiveAndShowsTheBrowser) {
    const QString archive = dir.filePath(QStringLiteral("esc.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 10}}));
    open(archive);
    ASSERT_TRUE(form->archiveViewShown());
    // The key goes to the list itself, so the test also covers that the list passes Escape on to
    // the form.
    QTest::keyClick(form->listview1, Qt::Key_Escape);
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_FALSE(form->archiveViewShown());
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
}

TEST_F(ArchiveView, SelectAllAndInvertSelectionInBothViews) {
    const QString archive = dir.filePath(QStringLiteral("sel.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 10}, {"b.txt", 10}, {"c.txt", 10}}));
    open(archive);
    // Archive view: invert with the first row selected selects the other two, then all and none.
    form->menuItem(QStringLiteral("InvertSelection1"))->trigger();
    EXPECT_EQ(selectedRows(), (QList<int>{1, 2}));
    form->listview1->selectionModel()->clearSelection();
    // With nothing selected, invert selects every row here. The browser view below treats its
    // first row differently.
    form->menuItem(QStringLiteral("InvertSelection1"))->trigger();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2}));
    form->listview1->selectionModel()->clearSelection();
    form->menuItem(QStringLiteral("SelectAll3"))->trigger();
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2}));

    // Browser view of three rows ("..", x.txt, y.txt), none selected: invert leaves the first alone.
    const QString saved = QDir::currentPath();
    dir.write(QStringLiteral("b/x.txt"), "x");
    dir.write(QStringLiteral("b/y.txt"), "y");
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("b"))));
    // Showing the browser this way reads the current folder anew, so the files and the current
    // folder must be set before it.
    form->Browser1Click(form->listview1);
    ASSERT_EQ(form->browserRowCount(), 3);
    ASSERT_EQ(form->browserRowCaption(0), QStringLiteral(".."));
    // The selection is emptied explicitly, so that the result of invert does not depend on what
    // the browser selects when it opens.
    form->listview2->selectRows({});
    form->menuItem(QStringLiteral("InvertSelection1"))->trigger();
    EXPECT_EQ(form->browserSelectedRows(), (QList<int>{1, 2}));
    form->listview2->selectRows({});
    form->menuItem(QStringLiteral("SelectAll2"))->trigger();
    EXPECT_EQ(form->browserSelectedRows(), (QList<int>{0, 1, 2}));
    // Select All of the main menu acts on the view that is shown only.
    form->listview1->selectionModel()->clearSelection();
    form->listview2->selectRows({});
    form->menuItem(QStringLiteral("SelectAll1"))->trigger();
    EXPECT_EQ(form->browserSelectedRows(), (QList<int>{0, 1, 2}));
    // The archive list still holds its three rows, so an empty selection shows that the hidden
    // view was left alone and not that there was nothing to select.
    EXPECT_TRUE(selectedRows().isEmpty());
    // A browser list of one row is left alone by invert.
    QFile::remove(dir.filePath(QStringLiteral("b/x.txt")));
    QFile::remove(dir.filePath(QStringLiteral("b/y.txt")));
    form->Browser1Click(form->listview1);
    form->listview2->selectRows({});
    form->menuItem(QStringLiteral("InvertSelection1"))->trigger();
    EXPECT_TRUE(form->browserSelectedRows().isEmpty());
    QDir::setCurrent(saved);
}

TEST_F(ArchiveView, ArchiveMadeByInfoZipLists) {
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    dir.write(QStringLiteral("src/readme.txt"), QByteArray(3000, 'r'));
    dir.write(QStringLiteral("src/bin/run.com"), QByteArray(100, 'c'));
    const QString archive = dir.filePath(QStringLiteral("info.zip"));
    // zip runs inside "src", so entry names start at "bin/" and "readme.txt". With "-r" it also
    // writes an entry for the folder itself, hence three paths from two files.
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")},
                               nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    open(archive);
    QStringList paths = columnTexts(Column::Path);
    // zip adds files in the order the file system gives them, so the paths are sorted before
    // comparing and the row of "bin/run.com" is looked up by its path.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"bin/", "bin/run.com", "readme.txt"}));
    const int run = columnTexts(Column::Path).indexOf(QStringLiteral("bin/run.com"));
    EXPECT_EQ(cell(run, Column::Name), QStringLiteral("run.com"));
    EXPECT_EQ(cell(run, Column::Type), QStringLiteral(".COM"));
    EXPECT_TRUE(form->archiveModel->looks(run).program);
}

// Folder entries show their own last name and the folder picture; the Path column keeps the entry's
// full name. A folder named like an archive is no archive.
TEST_F(ArchiveView, FolderEntriesShowTheirOwnNameWithTheFolderPicture) {
    const QString archive = dir.filePath(QStringLiteral("folders.zip"));
    // zipfile takes a name that ends in a slash as a folder entry. "a/old.zip/" is there because
    // its last name alone would pass for an archive.
    ASSERT_EQ(test::runProgram(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile\n"
                                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                               "    z.writestr('a/', '')\n"
                                               "    z.writestr('a/b/', '')\n"
                                               "    z.writestr('a/old.zip/', '')\n"
                                               "    z.writestr('a/b/c.txt', 'text')\n"),
                                archive}),
              0);
    open(archive);
    ASSERT_EQ(form->archiveModel->rowCount(), 4);
    QHash<QString, int> rowOfPath;
    for (int r = 0; r < 4; ++r)
        rowOfPath.insert(cell(r, Column::Path), r);
    const struct {
        const char* path;
        const char* name;
        bool folder;
    } rows[] = {{"a/", "a", true},
                {"a/b/", "b", true},
                {"a/old.zip/", "old.zip", true},
                {"a/b/c.txt", "c.txt", false}};
    // Copies of one QIcon share their cache key, so equal keys show that the row uses this very
    // picture without comparing pixels.
    const qint64 folderPicture = rowPicture(2).cacheKey();
    const qint64 filePicture = rowPicture(0).cacheKey();
    for (const auto& e : rows) {
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(rowOfPath.contains(QString::fromLatin1(e.path)));
        const int r = rowOfPath.value(QString::fromLatin1(e.path));
        EXPECT_EQ(cell(r, Column::Name), QString::fromLatin1(e.name));
        const QIcon icon =
            form->archiveModel->data(form->archiveModel->index(r, Column::Name), Qt::DecorationRole)
                .value<QIcon>();
        EXPECT_EQ(icon.cacheKey(), e.folder ? folderPicture : filePicture);
        // For "a/old.zip/" these two checks matter most: taken for a file, it would have the type
        // ".ZIP" and the archive colour.
        if (e.folder) {
            EXPECT_EQ(cell(r, Column::Type), QString());
            EXPECT_FALSE(form->listview4DrawItem(r).isValid());
        }
    }
}

namespace {

// What a row must show, from its entry alone.
struct ExpectedRow {
    QString name;
    QString type;
    // The values are used as indexes into the `pictures` array of the test below, so both must
    // keep the same order.
    enum Picture { File, Program, Folder } picture = File;
    bool blue = false;
    QDateTime time; // null: not checked
};

// Every cell of a row as the view reads it: display text, tool tip, colour and, for "Name", the
// picture; one text a cell.
QStringList rowSnapshot(const ArchiveModel& model, int row) {
    // Each cell adds five strings in a fixed order: text, tool tip, whether a tool tip is set,
    // colour name and picture key. Cell `c` therefore starts at c * 5. The third string is needed
    // because a missing tip and an empty one both read as empty text. A cell without a picture
    // gives the key 0.
    QStringList out;
    for (int c = 0; c < ArchiveModel::ColumnCount; ++c) {
        const QModelIndex index = model.index(row, c);
        out << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString()
            << QString::number(index.data(Qt::ToolTipRole).isValid())
            << index.data(Qt::ForegroundRole).value<QColor>().name()
            << QString::number(index.data(Qt::DecorationRole).value<QIcon>().cacheKey());
    }
    return out;
}

} // namespace

// Rows show their entry's values and pictures however they were listed (one batch or many), and
// keep them through sorts by every column in both directions; each sort orders by the column's
// texts and keeps the order it met among equal texts.
TEST_F(ArchiveView, RowsShowTheirEntriesAndKeepThemThroughEverySort) {
    using P = ExpectedRow::Picture;
    const QString small = dir.filePath(QStringLiteral("kinds.zip"));
    ASSERT_EQ(
        test::runProgram(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys, zipfile\n"
                 "entries = [('docs/setup.exe', (2020, 5, 17, 14, 3, 22), 1000),\n"
                 "  ('tool.BAT', (1999, 12, 31, 23, 59, 58), 20), ('bin\\\\run.com', (2007, 8, 9, 10, 11, "
                 "12), 3),\n"
                 "  ('README', (2021, 3, 4, 5, 6, 6), 500), ('.profile', (2021, 3, 4, 5, 6, 6), 0),\n"
                 "  ('x/old.zip', (1980, 1, 1, 0, 0, 0), 1), ('x/old.ZIP/', (2010, 6, 30, 12, 0, 0), 0),\n"
                 "  ('x/pack.tar.gz', (2015, 1, 2, 3, 4, 6), 7), ('x/Old.Rar', (2015, 1, 2, 3, 4, 6), 7),\n"
                 "  ('Gr\\u00fc\\u00dfe/stra\\u00dfe.txt', (2000, 2, 29, 8, 9, 10), 12),\n"
                 "  ('a.stra\\u00dfe', (2000, 2, 29, 8, 9, 10), 12), ('empty/', (2001, 1, 1, 1, 1, 2), 0)]\n"
                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                 "    for name, when, size in entries:\n"
                 "        z.writestr(zipfile.ZipInfo(name, date_time=when), b'x' * size)\n"),
             small}),
        0);
    // ZIP stores times in steps of two seconds, so all the times used here have even seconds; an
    // odd one would not come back unchanged.
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    // Keyed by the path as the list shows it. The entries cover the edges of the type rule: the
    // last dot counts, so "pack.tar.gz" is ".GZ"; a leading dot counts too, so ".profile" is
    // ".PROFILE"; upper case turns "ß" into "SS", so ".straße" is ".STRASSE"; folders have no type
    // at all.
    const QHash<QString, ExpectedRow> kinds = {
        {"docs/setup.exe", {"setup.exe", ".EXE", P::Program, false, at(2020, 5, 17, 14, 3, 22)}},
        {"tool.BAT", {"tool.BAT", ".BAT", P::Program, false, at(1999, 12, 31, 23, 59, 58)}},
        {"bin/run.com", {"run.com", ".COM", P::Program, false, at(2007, 8, 9, 10, 11, 12)}},
        {"README", {"README", "", P::File, false, at(2021, 3, 4, 5, 6, 6)}},
        {".profile", {".profile", ".PROFILE", P::File, false, at(2021, 3, 4, 5, 6, 6)}},
        {"x/old.zip", {"old.zip", ".ZIP", P::File, true, at(1980, 1, 1, 0, 0, 0)}},
        {"x/old.ZIP/", {"old.ZIP", "", P::Folder, false, at(2010, 6, 30, 12, 0, 0)}},
        {"x/pack.tar.gz", {"pack.tar.gz", ".GZ", P::File, false, at(2015, 1, 2, 3, 4, 6)}},
        {"x/Old.Rar", {"Old.Rar", ".RAR", P::File, true, at(2015, 1, 2, 3, 4, 6)}},
        {QStringLiteral("Grüße/straße.txt"),
         {QStringLiteral("straße.txt"), ".TXT", P::File, false, at(2000, 2, 29, 8, 9, 10)}},
        {QStringLiteral("a.straße"),
         {QStringLiteral("a.straße"), ".STRASSE", P::File, false, at(2000, 2, 29, 8, 9, 10)}},
        {"empty/", {"empty", "", P::Folder, false, at(2001, 1, 1, 1, 1, 2)}},
    };
    // ("bin\\run.com" is listed with "/".) Enough rows to arrive in several batches.
    const QString large = dir.filePath(QStringLiteral("large.zip"));
    const int largeCount = 9000;
    ASSERT_TRUE(test::makeLargeZipWithPython(large, largeCount));

    // In the order of ExpectedRow::Picture: file, program, folder.
    const qint64 pictures[] = {rowPicture(0).cacheKey(), rowPicture(7).cacheKey(), rowPicture(2).cacheKey()};
    const QString blue = QColor(0, 64, 128).name();
    // An invalid colour still has a name, and rowSnapshot() gets the same one for a cell without a
    // colour, so the two compare equal.
    const QString none = QColor().name();
    for (const QString& archive : {small, large}) {
        SCOPED_TRACE(archive.toStdString());
        // Both archives go through the same form. By the time the large one is listed, the small
        // one has been sorted 18 times, and the new rows must still come in the order of the
        // archive.
        form->CurrentArchive = archive;
        form->ListCurrentArchive();
        ArchiveModel& model = *form->archiveModel;
        ASSERT_EQ(model.rowCount(), archive == small ? int(kinds.size()) : largeCount);
        // Later rounds look rows up here by path, the one thing that stays with an entry when a
        // sort moves it.
        QHash<QString, QStringList> shown; // path -> the row's cells, as first listed
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString path = cell(r, Column::Path);
            ExpectedRow e;
            if (archive == small) {
                ASSERT_TRUE(kinds.contains(path)) << path.toStdString();
                e = kinds.value(path);
            } else {
                // The path follows from the row number: row 8999 must be "dir8/file8999.txt". This
                // fails if batches arrive out of order or a row is lost between two of them.
                ASSERT_EQ(path, QStringLiteral("dir%1/file%2.txt").arg(r / 1000).arg(r));
                e = {QStringLiteral("file%1.txt").arg(r), ".TXT", P::File, false, at(2021, 3, 4, 5, 6, 6)};
            }
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(cell(r, Column::Name), e.name);
            EXPECT_EQ(cell(r, Column::Type), e.type);
            EXPECT_EQ(cell(r, Column::Time), QLocale().toString(e.time.time(), listTimeFormat()));
            EXPECT_EQ(cell(r, Column::Date), QLocale().toString(e.time.date(), listDateFormat()));
            EXPECT_EQ(cell(r, Column::Disk), QStringLiteral("1"));
            const QStringList cells = rowSnapshot(model, r);
            for (int c = 0; c < ArchiveModel::ColumnCount; ++c) {
                SCOPED_TRACE(c);
                const QString display = cells[c * 5];
                EXPECT_EQ(display, cell(r, c));
                // The tool tip: the entry's full name for the names, else the text when there is one.
                const QString tip = c == Column::Name || c == Column::Path ? path : display;
                EXPECT_EQ(cells[c * 5 + 1], tip);
                // A cell without text, such as the type of "README", must give no tool tip at all
                // and not an empty one.
                EXPECT_EQ(cells[c * 5 + 2], QString::number(!tip.isEmpty()));
                EXPECT_EQ(cells[c * 5 + 3], e.blue ? blue : none);
                // Only "Name" carries a picture; the key of the other cells is 0, that of a null
                // icon.
                EXPECT_EQ(cells[c * 5 + 4], QString::number(c == Column::Name ? pictures[e.picture] : 0));
            }
            shown.insert(path, cells);
        }
        // Two entries with one path would share a slot in the hash and make it smaller than the
        // model. The lookups by path below rely on this.
        ASSERT_EQ(shown.size(), model.rowCount()) << "paths are unique";
        for (int column = 0; column < ArchiveModel::ColumnCount; ++column) {
            // Each click flips the direction, so two clicks on a column try it both ways.
            for (int click = 0; click < 2; ++click) {
                SCOPED_TRACE(QStringLiteral("column %1, click %2").arg(column).arg(click).toStdString());
                // The order just before the click is needed to judge equal texts, which must keep
                // the order they had then.
                QHash<QString, int> before;
                for (int r = 0; r < model.rowCount(); ++r)
                    before.insert(cell(r, Column::Path), r);
                form->listview1ColumnClick(column);
                // The direction is read from the header and not counted, so the rows are checked
                // against what the user sees there.
                const bool descending =
                    form->listview1->header()->sortIndicatorOrder() == Qt::DescendingOrder;
                ASSERT_EQ(model.rowCount(), shown.size());
                // Counting gives at most two failures for a broken sort instead of one for each of
                // 9000 rows.
                int misplaced = 0;
                int changed = 0;
                for (int r = 0; r < model.rowCount(); ++r) {
                    const QString path = cell(r, Column::Path);
                    // The whole row is compared, so a sort that moved some cells, colours or
                    // pictures without the others counts as a change.
                    if (rowSnapshot(model, r) != shown.value(path))
                        ++changed;
                    if (r == 0)
                        continue;
                    // Checking neighbours is enough to prove the order of the whole list. Equal
                    // texts must keep their earlier order in both directions, so descending is not
                    // simply ascending reversed: "Disk" is "1" in every row, and both clicks on it
                    // must leave all rows where they were.
                    const int c = SortKey::compare(SortKey(cell(r - 1, column)), SortKey(cell(r, column)));
                    const bool inOrder = c == 0 ? before.value(cell(r - 1, Column::Path)) < before.value(path)
                                                : (descending ? c > 0 : c < 0);
                    if (!inOrder)
                        ++misplaced;
                }
                EXPECT_EQ(changed, 0);
                EXPECT_EQ(misplaced, 0);
            }
        }
    }
}
