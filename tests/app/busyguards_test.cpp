#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Expected texts are compared whole, so a row has to choose the right one of these two prefixes as
// well as the exact wording after it.
const QString kNotAllowed = QStringLiteral("Not Allowed: ");
const QString kPlain = QStringLiteral("Tarnwick 1.5: ");

// One command of the busy-guard table and what it answers while XceedZip1 works.
struct GuardRow {
    // Serves only as a label in failure output; the command itself is reached through `run`.
    const char* command;
    // The view to show before `run`. It can change the answer: the "View file" button is refused
    // in the archive view and stays silent in the browser view.
    bool archiveView;
    std::function<void(TForm1&)> run;
    // The complete list of messages in their order. An empty list means that the command may open
    // no prompt at all.
    QStringList messages;
};

// Lists a fresh folder holding files of these names in the browser; the fixture restores the
// current folder afterwards.
void fillBrowser(TForm1& form, const QStringList& names) {
    // The folders are kept in a static vector because the current folder and the browser's list
    // still refer to them after this function returns.
    static std::vector<std::unique_ptr<test::TempDir>> folders;
    folders.push_back(std::make_unique<test::TempDir>());
    for (const QString& name : names)
        folders.back()->write(name, "x");
    // The current folder has to change first, since Browser1Click is given no path and lists the
    // folder that is current.
    QDir::setCurrent(folders.back()->path());
    form.Browser1Click(&form);
}

// A caption that matches no row leaves the selection as it was, so pass a name that was given to
// fillBrowser.
void selectBrowserRow(TForm1& form, const QString& caption) {
    for (int row = 0; row < form.browserRowCount(); ++row)
        if (form.browserRowCaption(row) == caption)
            form.listview2->selectRows({row});
}

// The menu item is looked up when the returned function runs, not when the table is built. The
// lambda keeps only the pointer, so `name` must outlive it, as a string literal does.
std::function<void(TForm1&)> item(const char* name) {
    return [name](TForm1& f) { f.menuItem(QString::fromLatin1(name))->trigger(); };
}
// Like item(), but clicks a button found by its caption; the same rule on the lifetime of the text
// applies.
std::function<void(TForm1&)> button(const char* caption) {
    return [caption](TForm1& f) { f.outlookButton(QString::fromLatin1(caption))->click(); };
}

// Members are destroyed in reverse order, so the form goes before the temporary folder that holds
// its archive.
class BusyGuards : public ::testing::Test {
protected:
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("work.zip"));
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // archive.
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 1000}, {"b.txt", 2000}, {"c.txt", 500}}));
        form = test::showStartedForm();
        // Enter on a file of no archive type asks the desktop to open it: not in a test.
        form->listview2->setShellOpener([](const QString&) {});
    }
    // The current folder belongs to the whole process; without this a folder set by fillBrowser
    // would carry over into later tests.
    void TearDown() override { QDir::setCurrent(savedFolder); }
    // Read while the fixture is constructed, before a test body can change the current folder.
    const QString savedFolder = QDir::currentPath();
    test::TempDir dir;
    QString archive;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(BusyGuards, EveryCommandAnswersAsTheTableSaysWhileAnExtractionRuns) {
    const QString ops = QStringLiteral("Some operation of Tarnwick Running...");
    const std::vector<GuardRow> rows = {
        {"files dropped",
         true,
         [&](TForm1& f) { f.HandleDroppedFiles({archive}); },
         {kNotAllowed + "Some operation running..."}},
        {"&Open archive", true, item("Opennewarchive1"), {kNotAllowed + "Some operation Running..."}},
        {"&Delete...", true, item("RemovefilesDEL1"), {kNotAllowed + "Some operation running..."}},
        {"&Delete files", true, item("Removefiles2"), {kNotAllowed + "Some operation running..."}},
        {"Delete button", true, button("Delete"), {kNotAllowed + "Some operation running..."}},
        {"&Delete... in the browser view", false, item("RemovefilesDEL1"), {}},
        {"&Test", true, item("Testfiles1"), {kNotAllowed + "Some operations running..."}},
        {"&Test file", true, item("Testarchive1"), {kNotAllowed + "Some operations running..."}},
        {"Enter on a .ZIP",
         false,
         [](TForm1& f) {
             fillBrowser(f, {"backup.ZIP", "notes.txt"});
             selectBrowserRow(f, "backup.ZIP");
             QTest::keyClick(f.listview2->detailsView(), Qt::Key_Return);
         },
         {kNotAllowed + "Some operations running..."}},
        {"double-click on a .rar",
         false,
         [](TForm1& f) {
             fillBrowser(f, {"music.rar"});
             selectBrowserRow(f, "music.rar");
             f.listview3DblClick(f.listview2);
         },
         {kNotAllowed + "Some operations running..."}},
        {"Enter on a text file",
         false,
         [](TForm1& f) {
             fillBrowser(f, {"notes.txt"});
             selectBrowserRow(f, "notes.txt");
             QTest::keyClick(f.listview2->detailsView(), Qt::Key_Return);
         },
         {}},
        {"Add...", true, item("AddandUpdateallfiles1"), {kNotAllowed + ops}},
        {"Add button", true, button("Add"), {kNotAllowed + ops}},
        {"&New Archive", true, item("NewArchive1"), {kNotAllowed + ops}},
        {"New file button", true, button("New file"), {kNotAllowed + ops}},
        {"&Add files to archive", false, item("NewArchive2"), {kNotAllowed + ops}},
        {"&Execute", true, item("View2"), {kNotAllowed + ops}},
        {"double-click in the archive view",
         true,
         [](TForm1& f) { f.listview4DblClick(f.listview1); },
         {kNotAllowed + ops}},
        {"&View file of the archive view", true, item("Viewselectedfile1"), {kNotAllowed + ops}},
        {"View file button in the archive view", true, button("View file"), {kNotAllowed + ops}},
        {"View file button in the browser view", false, button("View file"), {}},
        {"&UnRar Archive", true, item("ExtractRARArchive1"), {kNotAllowed + ops}},
        {"&Make SFX File", true, item("EXEFile1"), {kPlain + "Some operation working..."}},
        {"&Convert archive to SFX",
         true,
         item("N7ConvertarchivetoSFX1"),
         {kPlain + "Some operation working..."}},
        {"SFX Extractor button", true, button("SFX Extractor"), {kPlain + "Some operation working..."}},
        {"dragging entries out",
         true,
         [](TForm1& f) {
             // Refused: the target must not receive the names of files that were never extracted.
             bool go = true;
             f.DropFileSource1Drop(&f, go);
             EXPECT_FALSE(go);
         },
         {kPlain + "Some operation working..."}},
        // The two archive commands look at the selected row first: a ZIP archive is selected.
        {"&Extract from selected archive",
         false,
         [](TForm1& f) {
             fillBrowser(f, {"backup.2001.zip"});
             selectBrowserRow(f, "backup.2001.zip");
             f.menuItem(QStringLiteral("Extractfromselectedarchives1"))->trigger();
         },
         {kPlain + "Tarnwick working at this time"}},
        {"&Test selected archive",
         false,
         [](TForm1& f) {
             fillBrowser(f, {"ARCHIVE.zip"});
             selectBrowserRow(f, "ARCHIVE.zip");
             f.menuItem(QStringLiteral("Testselectedarchives1"))->trigger();
         },
         {kPlain + "Tarnwick working at this time"}},
        {"&Extract..", true, item("UnZipSelected1"), {}},
        {"&Extract to a specified folder", true, item("Custom1"), {}},
        {"Extract button", true, button("Extract"), {}},
        {"&Rename file", true, item("Renamefile1"), {}},
        {"&Properties", true, item("Infoaboutarchive1"), {}},
        {"&Show archive information", true, item("ArchiveInfo1"), {}},
        // The estimate tests only its own dialog's engine; in the archive view it refuses by the view.
        // Last, "&Estimate compression" starts an estimate, after which the other two would only
        // bring its dialog forward.
        {"&Calculate", true, item("Calculate2"), {kPlain + "Some function working"}},
        {"Calculate button", true, button("Calculate"), {kPlain + "Some function working"}},
        {"&Estimate compression", false, item("Calculate1"), {}},
        // "E&xtract All..." makes no busy test: its dialog opens and "&UnZip" refuses (extract_tests).
        {"Extract to FloppyDrive", true, item("ToFloppyDriveA1"), {}},
        // "Repa&ir", "&Repair damaged archive" and "&Create new folder" make no busy test: they ask
        // at once (Repa&ir then reports the engine's busy code; testrepair_tests, browser_actions_tests).
        {"&View file of the browser view", false, item("Viewfile1"), {}},
    };
    bool everyRowRan = false;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        for (const GuardRow& row : rows) {
            ASSERT_NE(form->XceedZip1->BusyIndicator(), 0) << row.command;
            test::ScriptedPrompts prompts;
            test::ScopedPrompts scope(prompts);
            if (row.archiveView)
                form->showArchiveView();
            else
                form->showBrowserView();
            row.run(*form);
            EXPECT_EQ(prompts.messageTexts(), row.messages) << row.command;
            EXPECT_EQ(prompts.records().size(), size_t(row.messages.size()))
                << row.command << ": a dialog opened";
        }
        everyRowRan = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(everyRowRan);
}

// Needs the zip program for its encrypted entries. Their password question is what holds the
// worker still, so the abort arrives at a known point and not by luck of timing.
TEST_F(BusyGuards, AbortStopsTheExtractionAndInTheBrowserViewForgetsTheArchive) {
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    // Two encrypted entries: the worker waits inside the password question of the first.
    const QString locked = dir.filePath(QStringLiteral("locked.zip"));
    // The two entries have different roles: the first is in progress when the abort comes, the
    // second must never be started.
    dir.write(QStringLiteral("src/one.txt"), QByteArray(5000, 'a'));
    dir.write(QStringLiteral("src/two.txt"), QByteArray(5000, 'b'));
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), locked,
                                QStringLiteral("one.txt"), QStringLiteral("two.txt")},
                               nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    test::InstalledScriptedPrompts prompts;
    // The password question gets no password; the abort has by then been requested from inside it.
    prompts.answerInput(std::nullopt);
    prompts.allowUnplanned();
    form->showBrowserView();
    form->CurrentArchive = locked;
    const bool ran = test::runInsidePasswordQuestion(*form, locked, dir.filePath(QStringLiteral("out")), [&] {
        // Pressed in the browser view, the button does two things at once: it raises the engine's
        // Abort flag and clears CurrentArchive. "Browser Mode" in the menu, by contrast, keeps the
        // archive.
        button("Abort")(*form);
        EXPECT_TRUE(form->XceedZip1->Abort);
        EXPECT_TRUE(form->CurrentArchive.isEmpty());
    });
    ASSERT_TRUE(ran);
    // The extraction stops before the next entry and reports the abort through the completion.
    EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + form->XceedZip1->DescribeError(0, 400)});
    // Only the second file is checked, since the abort came while the first entry was being worked
    // on.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/two.txt"))));
    // The abort must also end the busy state, or the guarded commands would go on refusing.
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
}

// The counterpart of the table: the same guards must stay quiet when nothing runs. The commands
// may still show other messages, so unplanned prompts are allowed.
TEST_F(BusyGuards, WithTheEngineIdleTheGuardedCommandsAskNothingAboutBusiness) {
    test::InstalledScriptedPrompts prompts;
    prompts.allowUnplanned();
    form->showArchiveView();
    for (const char* name : {"Testfiles1", "EXEFile1", "AddandUpdateallfiles1", "RemovefilesDEL1", "View2"})
        form->menuItem(QString::fromLatin1(name))->trigger();
    // Each of the five commands has "operation" in its busy text, so that one word is enough to
    // tell a busy refusal from other messages.
    for (const QString& text : prompts.messageTexts())
        EXPECT_FALSE(text.contains(QLatin1String("operation"))) << text.toStdString();
}

TEST_F(BusyGuards, BrowserModeStopsARunningListing) {
    const QString large = dir.filePath(QStringLiteral("large.zip"));
    // With 5000 entries there is plenty left to list when the first one triggers the stop.
    ASSERT_TRUE(test::makeLargeZipWithPython(large, 5000));
    test::InstalledScriptedPrompts prompts;
    ZipEngine& x3 = *form->XceedZip3;
    // The form's own handler is kept and called first, so the listing behaves as usual and the
    // test only adds its step.
    auto original = x3.OnListingFile;
    int listed = 0;
    x3.OnListingFile = [&](auto&&... args) {
        original(args...);
        // The first entry arrives while the listing runs: "&Browser Mode" stops it.
        if (++listed == 1) {
            // Proves that the command is triggered in the middle of the listing and not after it.
            EXPECT_NE(x3.BusyIndicator(), 0);
            form->menuItem(QStringLiteral("Browser1"))->trigger();
        }
    };
    form->CurrentArchive = large;
    form->ListCurrentArchive();
    // Only an upper bound is checked, because a few more entries may arrive between the request to
    // stop and the actual end.
    EXPECT_LT(listed, 5000);
    EXPECT_TRUE(form->browserViewShown());
    // The summary belongs to a shown archive view only.
    EXPECT_EQ(form->headerRightCaption(), QStringLiteral("Browser mode"));
    // "&Browser Mode" of the menu keeps the archive.
    EXPECT_EQ(form->CurrentArchive, large);
    EXPECT_TRUE(prompts.records().empty());
}

// The close can win or lose the race against the compress. The test accepts both results, but in
// either case the archive must be readable and no message shown.
TEST_F(BusyGuards, ClosingTheWindowAbortsARunningCompressAndLeavesTheArchiveWhole) {
    if (!test::haveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    test::InstalledScriptedPrompts prompts;
    // 40 files of 200000 bytes make 8000000 bytes of input. The fill letters repeat after 26
    // files, so file0 and file26 both hold 'a'.
    for (int i = 0; i < 40; ++i)
        dir.write(QStringLiteral("src/file%1.bin").arg(i), QByteArray(200000, char('a' + i % 26)));
    const QByteArray before = test::readFile(archive);
    ZipEngine& x1 = *form->XceedZip1;
    auto original = x1.OnFileStatus;
    bool closed = false;
    x1.OnFileStatus = [&](auto&&... args) {
        original(args...);
        // Progress events keep coming after the close was requested; the flag makes sure that only
        // the first one calls close().
        if (!closed) {
            closed = true;
            form->close(); // from inside a progress event: the close waits until the handler returned
        }
    };
    x1.ZipFilename = archive;
    x1.FilesToProcess = dir.filePath(QStringLiteral("src/*"));
    x1.BackgroundProcessing = true;
    // With BackgroundProcessing set, a return of 0 only says that the work was started, hence the
    // wait that follows.
    ASSERT_EQ(x1.Compress(), 0);
    // Both conditions are needed: the archive may be read only when the engine is idle as well as
    // the window hidden.
    ASSERT_TRUE(test::waitFor([&] { return !form->isVisible() && x1.BusyIndicator() == 0; }));
    EXPECT_TRUE(closed);
    // The abort request must not stay set once the engine has stopped.
    EXPECT_TRUE(x1.Abort == false);
    // Either the abort came in time and the archive is as it was, or the work had finished: never half
    // written.
    QString out;
    // "unzip -tq" reads every entry and checks its CRC; status 0 means that no error was found.
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}, &out), 0)
        << out.toStdString();
    const QByteArray after = test::readFile(archive);
    // Changed bytes mean that the compress ran to its end, so the file with the highest number has
    // to be listed too.
    if (after != before) {
        out.clear();
        test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, &out);
        EXPECT_TRUE(out.contains(QLatin1String("file39.bin"))) << out.toStdString();
    }
    // The user asked for the end: the abort is not reported.
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();
}
