/*
 * Drives the browser view's commands for the selected archive and for creating a folder, in a
 * window started on a temporary folder. SetUp writes the files first, then makes that folder the
 * process's working folder and lists it, so the rows come from known files. A test picks rows by
 * caption, triggers a menu item or calls its handler, and reads the outcome from the form, its zip
 * engine and the scripted prompts. The engine goes on working after a command returns, so final
 * results are read after waitUntilIdle.
 */
#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/unzipdialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside QString; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Expected start of the window's message texts; the tests append the wording to it or check for it
// as a prefix.
const QString kPlain = QStringLiteral("Tarnwick 1.5: ");

// A folder listed in the browser view of a started window: two ZIP archives that only the last
// point tells apart from other files, a RAR archive, a text file and a folder whose name ends in
// ".zip".
class BrowserActions : public ::testing::Test {
protected:
    void SetUp() override {
        // The sizes matter later: the extraction test expects files of exactly 2000 and 300 bytes.
        ASSERT_TRUE(test::makeZipWithPython(dir.filePath(QStringLiteral("backup.2001.zip")),
                                            {{"docs/a.txt", 2000}, {"b.txt", 300}}));
        ASSERT_TRUE(
            test::makeZipWithPython(dir.filePath(QStringLiteral("ARCHIVE.zip")), {{"other.txt", 100}}));
        // The length is passed because the bytes end in a null, which a plain C string would lose.
        dir.write(QStringLiteral("archive.rar"), QByteArray("Rar!\x1a\x07\x00", 7));
        dir.write(QStringLiteral("notes.txt"), "notes");
        dir.mkdir(QStringLiteral("folder.zip"));
        // The archive the archive view had open before; the browser's commands forget it.
        open = dir.filePath(QStringLiteral("open/before.zip"));
        // The earlier archive lies in a subfolder, so it adds a folder row to the list and not
        // another archive row.
        QDir().mkpath(dir.filePath(QStringLiteral("open")));
        ASSERT_TRUE(test::makeZipWithPython(open, {{"x.txt", 10}}));
        started = test::startForm(dir, {});
        form = started.form.get();
        // An opener that does nothing keeps a test from starting a desktop program.
        form->listview2->setShellOpener([](const QString&) {});
        // The working folder is what Browser1Click lists, so it has to change before that call.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        form->Browser1Click(form);
        ASSERT_TRUE(form->browserViewShown());
    }
    // The working folder belongs to the whole process; left changed, it would carry over into the
    // next test.
    void TearDown() override { QDir::setCurrent(savedFolder); }

    // Compares captions exactly, case included, and gives -1 when no row has the caption.
    int rowOf(const QString& caption) const {
        for (int row = 0; row < form->browserRowCount(); ++row)
            if (form->browserRowCaption(row) == caption)
                return row;
        return -1;
    }
    // Looks the captions up in the list as it stands now, so a file written after the last fill
    // needs another Browser1Click first. A missing caption fails the test without ending it.
    void select(const QStringList& captions) {
        QList<int> rows;
        for (const QString& c : captions) {
            const int row = rowOf(c);
            EXPECT_GE(row, 0) << c.toStdString();
            rows << row;
        }
        form->listview2->selectRows(rows);
    }
    // Polls until the engine's busy indicator is back to 0. On a timeout the assertion fails the
    // test but leaves just this helper, so the caller's next lines still run.
    void waitUntilIdle() {
        ASSERT_TRUE(test::waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; }));
    }

    // Initialised while the fixture is constructed, before SetUp changes the working folder.
    const QString savedFolder = QDir::currentPath();
    test::TempDir dir;
    QString open;
    // Owns the window that form points to. Being declared after dir, it is destroyed before it.
    test::StartedForm started;
    TForm1* form = nullptr;
};

} // namespace

// ---- Testing and extracting the selected archive ---------------------------------------------------

TEST_F(BrowserActions, TestSelectedArchiveTestsOnlyTheFirstSelectedRowAndForgetsIt) {
    // With both archives selected, the first in list order is the one tested, whatever its case.
    for (const QStringList& selection : {QStringList{"backup.2001.zip"}, QStringList{"ARCHIVE.zip"},
                                         QStringList{"backup.2001.zip", "ARCHIVE.zip"}}) {
        // Set anew in each round, so that finding it empty below shows that this command cleared
        // it.
        form->CurrentArchive = open;
        select(selection);
        // Taken from the view and not from the selection list, because the row order decides which
        // of two selected archives comes first.
        const QString expected = form->browserRowPath(form->browserFirstSelectedRow());
        test::InstalledScriptedPrompts prompts;
        form->menuItem(QStringLiteral("Testselectedarchives1"))->trigger();
        // Read before the wait: the command returns while the test is still running, and the
        // indicator drops to 0 once it ends.
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), ZipBusy::Testing);
        EXPECT_EQ(form->XceedZip1->ZipFilename, expected);
        EXPECT_EQ(form->XceedZip1->FilesToProcess, QStringLiteral("*"));
        EXPECT_TRUE(form->CurrentArchive.isEmpty());
        waitUntilIdle();
        // A sound archive is tested without a message, so the prompts must have recorded nothing.
        EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(form->browserViewShown());
    }
}

// The content decides here: the file has ZIP bytes under a .rar name, and the command must hand it
// to the zip engine instead of passing over it as a RAR archive.
TEST_F(BrowserActions, AZipNamedLikeARarIsTestedAsTheZipItIs) {
    const QString inside = dir.filePath(QStringLiteral("zip-inside.rar"));
    ASSERT_TRUE(test::makeZipWithPython(inside, {{"x.txt", 10}}));
    // Lists the folder again, since the file was written after SetUp filled the list.
    form->Browser1Click(form);
    select({"zip-inside.rar"});
    test::InstalledScriptedPrompts prompts;
    form->menuItem(QStringLiteral("Testselectedarchives1"))->trigger();
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), ZipBusy::Testing);
    EXPECT_EQ(form->XceedZip1->ZipFilename, inside);
    waitUntilIdle();
    EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
}

TEST_F(BrowserActions, TestSelectedArchiveReportsADamagedArchive) {
    QByteArray bytes = test::readFile(dir.filePath(QStringLiteral("ARCHIVE.zip")));
    // A ZIP archive without a comment ends in a 22-byte end record. Cutting 10 bytes leaves 12 of
    // it, so the archive's directory can no longer be located in the regular way.
    bytes.chop(10);
    dir.write(QStringLiteral("cut.zip"), bytes);
    form->Browser1Click(form);
    select({"cut.zip"});
    test::InstalledScriptedPrompts prompts;
    form->Testselectedarchives1Click(form);
    waitUntilIdle();
    // An assertion, not an expectation, because the next lines read the first message.
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts().front().startsWith(kPlain));
    // The text has to differ from what error codes of 0 would give, so a report that lost the real
    // codes fails here.
    EXPECT_NE(prompts.messageTexts().front(), kPlain + form->XceedZip1->DescribeError(0, 0));
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
}

TEST_F(BrowserActions, ExtractSelectedArchiveExtractsEveryEntryThroughTheUnZipDialog) {
    form->CurrentArchive = open;
    // The text file is selected as well, to show that a further row does not disturb the command;
    // the dialog must see the ZIP archive.
    select({"backup.2001.zip", "notes.txt"});
    const QString target = dir.mkdir(QStringLiteral("out"));
    // Settings of an earlier command that the unzip settings reset.
    form->XceedZip1->MinSizeToProcess = 1000000;
    QString archiveInDialog, filesInDialog;
    test::InstalledScriptedPrompts prompts;
    // Runs in place of the user while the dialog is up. The archive and the file mask are copied
    // here because CurrentArchive is empty again once the command returns.
    prompts.answerModal([&](QDialog& dialog) {
        auto& unzip = static_cast<TForm6&>(dialog);
        archiveInDialog = form->CurrentArchive;
        filesInDialog = form->XceedZip1->FilesToProcess;
        unzip.Edit2->setText(target);
        // The click sets the dialog's result, which is then returned as the modal answer.
        unzip.Button1->click();
        return dialog.result();
    });
    form->menuItem(QStringLiteral("Extractfromselectedarchives1"))->trigger();
    // Checked before the wait: the archive is forgotten when the command returns, not when the
    // extraction ends.
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
    waitUntilIdle();
    ASSERT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
    EXPECT_EQ(prompts.records().front().dialogClass, QStringLiteral("TForm6"));
    EXPECT_EQ(archiveInDialog, dir.filePath(QStringLiteral("backup.2001.zip")));
    EXPECT_EQ(filesInDialog, QStringLiteral("*"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty())
        << prompts.messageTexts().join(QLatin1Char('|')).toStdString();
    // The path shows that the entry's folder was kept, and the size that the entry was written
    // whole.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("out/docs/a.txt"))).size(), 2000);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("out/b.txt"))).size(), 300);
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
    EXPECT_TRUE(form->browserViewShown());
}

// Each case arranges a selection that gives the commands no ZIP archive to work on. Both commands
// must then leave prompts, engine and current archive untouched.
TEST_F(BrowserActions, RowsThatAreNoZipArchiveAreIgnoredWithoutAWord) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"a RAR archive", [&] { select({"archive.rar"}); }},
        {"a RAR archive named like a ZIP archive",
         [&] {
             dir.write(QStringLiteral("rar-inside.zip"), QByteArray("Rar!\x1a\x07\x01\x00", 8));
             form->Browser1Click(form);
             select({"rar-inside.zip"});
         }},
        {"a RAR archive first, a ZIP archive after it",
         [&] {
             // Guards the premise of the case: if the ZIP archive came first, the command would
             // rightly act on it.
             ASSERT_LT(rowOf("archive.rar"), rowOf("backup.2001.zip"));
             select({"archive.rar", "backup.2001.zip"});
         }},
        {"a folder named like an archive", [&] { select({"folder.zip"}); }},
        {"no row selected", [&] { form->listview2->selectRows({}); }},
        {"the drive list",
         [&] {
             form->dfsStatusBar1Panels0Click(form);
             form->listview2->selectRows({0});
         }},
    };
    for (const Case& c : cases) {
        // Starts each case from a fresh folder list, whatever the case before it left on show.
        form->Browser1Click(form);
        c.arrange();
        for (const char* item : {"Testselectedarchives1", "Extractfromselectedarchives1"}) {
            form->CurrentArchive = open;
            // A marker value: a command that went ahead would replace it with "*", as the tests
            // above show, and would empty CurrentArchive.
            form->XceedZip1->FilesToProcess = QStringLiteral("left");
            test::InstalledScriptedPrompts prompts;
            form->menuItem(QString::fromLatin1(item))->trigger();
            EXPECT_TRUE(prompts.records().empty()) << c.what << ", " << item;
            EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0) << c.what << ", " << item;
            EXPECT_EQ(form->XceedZip1->FilesToProcess, QStringLiteral("left")) << c.what << ", " << item;
            EXPECT_EQ(form->CurrentArchive, open) << c.what << ", " << item;
        }
    }
}

TEST_F(BrowserActions, WhileTheEngineWorksBothArchiveCommandsOnlySaySo) {
    select({"ARCHIVE.zip"});
    bool asked = false;
    // The commands are triggered from the callback while an extraction runs. The flag asked shows
    // that the callback reached its end, so the test cannot pass without its checks.
    const bool ran = test::runWhileExtracting(*form, open, dir.filePath(QStringLiteral("busy-out")), [&] {
        for (const char* item : {"Testselectedarchives1", "Extractfromselectedarchives1"}) {
            // Fresh prompts for each command, so the count of one record covers that command
            // alone.
            test::InstalledScriptedPrompts prompts;
            form->menuItem(QString::fromLatin1(item))->trigger();
            EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + "Tarnwick working at this time"}) << item;
            EXPECT_EQ(prompts.records().size(), 1u) << item;
        }
        asked = true;
    });
    EXPECT_TRUE(ran && asked);
}

// ---- Creating a folder -----------------------------------------------------------------------------

TEST_F(BrowserActions, CreateNewFolderMakesTheFolderAndListsTheFolderAgain) {
    test::InstalledScriptedPrompts prompts;
    prompts.answerInput(QStringLiteral("Made here"));
    form->menuItem(QStringLiteral("CreateNewdirectory1"))->trigger();
    const auto inputs = prompts.recordsOf(test::PromptKind::Input);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].input.caption, QStringLiteral("Create"));
    EXPECT_EQ(inputs[0].input.prompt, QStringLiteral("Type new directory"));
    EXPECT_EQ(inputs[0].input.text, QStringLiteral("New Folder"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Made here"))).isDir());
    // The test does not refill the list itself, so the row can only come from the command.
    EXPECT_GE(rowOf(QStringLiteral("Made here")), 0);

    // A full path is used as it stands.
    const QString elsewhere = dir.filePath(QStringLiteral("open/full path"));
    prompts.answerInput(elsewhere);
    form->CreateNewdirectory1Click(form);
    EXPECT_TRUE(QFileInfo(elsewhere).isDir());
    EXPECT_TRUE(prompts.messageTexts().isEmpty());
}

// Four names that give no new folder: one taken by a folder, one taken by a file, an empty one and
// one whose parents do not exist.
TEST_F(BrowserActions, AFolderThatCannotBeMadeShowsNothingAndTheListIsFilledAgain) {
    for (const QString& name : {QStringLiteral("folder.zip"), QStringLiteral("notes.txt"), QString(),
                                QStringLiteral("missing/parent/child")}) {
        // A file that appeared since the last fill shows up: the list was filled again.
        const QString fresh =
            QStringLiteral("fresh-") + QString::number(qHash(name)) + QStringLiteral(".txt");
        // The hash of the name gives each round its own file, so a row left from an earlier round
        // cannot stand in for a refill.
        dir.write(fresh, "x");
        test::InstalledScriptedPrompts prompts;
        prompts.answerInput(name);
        form->CreateNewdirectory1Click(form);
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << name.toStdString();
        EXPECT_GE(rowOf(fresh), 0) << name.toStdString();
        // Missing parents are not created along the way.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing")))) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("notes.txt"))).isFile());
}

TEST_F(BrowserActions, CancellingTheInputBoxLeavesTheListAsItWas) {
    dir.write(QStringLiteral("unlisted.txt"), "x");
    test::InstalledScriptedPrompts prompts;
    // No value stands for Cancel, unlike the empty text in the test above, which counts as an
    // answer and leads to a refill.
    prompts.answerInput(std::nullopt);
    form->CreateNewdirectory1Click(form);
    // The file was written after the last fill, so its absence shows that the list was not filled
    // again.
    EXPECT_EQ(rowOf(QStringLiteral("unlisted.txt")), -1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("New Folder"))));
}

TEST_F(BrowserActions, CreatingAFolderFromTheDriveListMakesItHereAndShowsTheFolderList) {
    form->dfsStatusBar1Panels0Click(form);
    ASSERT_EQ(form->BrowserListKind, TForm1::ListKind::DriveList);
    test::InstalledScriptedPrompts prompts;
    prompts.answerInput(QStringLiteral("from drives"));
    form->CreateNewdirectory1Click(form);
    // Showing the drives does not change the working folder, so a plain name still lands there.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("from drives"))).isDir());
    EXPECT_EQ(form->BrowserListKind, TForm1::ListKind::FolderList);
    EXPECT_GE(rowOf(QStringLiteral("from drives")), 0);
}
