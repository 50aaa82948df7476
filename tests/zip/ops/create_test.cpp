// Creating archives and adding files through a real main window: "&New Archive", "Add..." and the
// browser's "&Add files to archive", with the save and Add-files dialogs answered by the scripted
// prompts. What lands on disk is read with Python's zipfile.

#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "commandtesting.h"
#include "platform/paths.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/addfilesdialog.h"
#include "zip/ops/archivereplacement.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tarnwick;
using test::PromptKind;

namespace {

// Works on its own copy, so the caller's list keeps its order. Used where the order of entries
// does not matter.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The engine's file lists are text with one entry per line; empty parts are dropped, so a trailing
// line break adds no entry.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Stored names of the files (not the folder entries) of an archive, as zipfile reads them, relative
// to `folder` (the engine stores full paths without the leading "/").
QStringList filesIn(const QString& archive, const QString& folder) {
    // An archive that cannot be read is reported by the two checks below, and the function then
    // goes on to return an empty list.
    const test::PythonView view = test::readWithPython(archive);
    EXPECT_TRUE(view.readable) << archive.toStdString();
    EXPECT_TRUE(view.intact) << archive.toStdString();
    // With the folder "/tmp/t/work" the prefix is "tmp/t/work/", and the stored name
    // "tmp/t/work/A/a1.txt" becomes "A/a1.txt". A name without the prefix, such as "old.txt" from
    // a prepared archive, is kept whole.
    const QString prefix = folder.mid(1) + QLatin1Char('/');
    QStringList out;
    for (const QString& name : view.names)
        if (!name.endsWith(QLatin1Char('/')))
            out << (name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    return sorted(out);
}

// The compression method zipfile reports for the entry whose name ends with `tail` (0 stored).
int methodOf(const QString& archive, const QString& tail) {
    // The script takes the first entry that matches. With none, the index fails, Python exits with
    // an error and the function returns -1, which differs from 0 for stored.
    const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print([i.compress_type for i in z.infolist() if i.filename.endswith(sys.argv[2])][0])\n";
    QString out;
    if (test::runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromLatin1(script), archive, tail}, &out) != 0)
        return -1;
    return out.trimmed().toInt();
}

// The names begin with a dot, so without QDir::Hidden the listing would be empty even when a
// staging folder was left behind.
QStringList stagingFoldersIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".tarnwick-new-*")}, QDir::AllEntries | QDir::Hidden);
}

// Answers the Add-files dialog: selects exactly the rows of `captions`, then presses "&Add".
std::function<int(QDialog&)> confirmAddFiles(const QStringList& captions, int method = 0) {
    // The captures are copies because the callback runs later, when the dialog is shown and the
    // arguments of confirmAddFiles are gone.
    return [captions, method](QDialog& dialog) {
        // The cast is unchecked: queue this answer just for a command whose next modal dialog is a
        // TForm2.
        auto& form2 = static_cast<TForm2&>(dialog);
        // The dialog selects its first row after each fill, so that row has to be dropped before
        // the wanted ones are added.
        form2.listview2->clearSelection();
        for (int i = 0; i < form2.listview2->topLevelItemCount(); ++i)
            if (captions.contains(form2.listview2->topLevelItem(i)->text(0)))
                form2.listview2->topLevelItem(i)->setSelected(true);
        // Set here and not before the command, because opening the dialog puts the method back to
        // index 0.
        form2.ComboBox1->setCurrentIndex(method);
        form2.Button3->click();
        return dialog.result();
    };
}

std::function<int(QDialog&)> cancelAddFiles() {
    return [](QDialog& dialog) {
        static_cast<TForm2&>(dialog).Button4->click();
        return dialog.result();
    };
}

// Each test gets its own folder tree and a real main window. Sources lie in `work` and archives go
// to `out`, so a listing of `out` shows exactly what a command wrote.
class Create : public ::testing::Test {
protected:
    void SetUp() override {
        work = dir.mkdir(QStringLiteral("work"));
        out = dir.mkdir(QStringLiteral("out"));
        dir.write(QStringLiteral("work/A/a1.txt"), QByteArray(3000, 'a'));
        dir.write(QStringLiteral("work/A/sub/a2.txt"), "a2");
        dir.write(QStringLiteral("work/B/b1.txt"), "b1");
        dir.write(QStringLiteral("work/x.txt"), QByteArray(5000, 'x'));
        dir.write(QStringLiteral("work/y.txt"), QByteArray(5000, 'y'));
        // `started` owns the window and `form` is a plain pointer into it, valid as long as
        // `started` is.
        started = test::startForm(dir, {});
        form = started.form.get();
        form->Form10->CheckBox2->setChecked(true); // "StorePath": full paths, so the names tell the folder
        // The Add-files dialog lists the current folder, so this decides which rows the tests can
        // choose from.
        QDir::setCurrent(work);
    }

    // Shows `folder` in the browser view.
    void browse(const QString& folder) {
        // The browser view is refilled from the current folder, which therefore has to be changed
        // first.
        QDir::setCurrent(folder);
        form->Browser1Click(nullptr);
    }

    void selectInBrowser(const QStringList& captions) {
        QList<int> rows;
        // The row numbers are gathered first and selected in one call. A caption that is not
        // listed is passed over in silence, so a misspelt name shows up later as a missing file.
        for (int row = 0; row < form->browserRowCount(); ++row)
            if (captions.contains(form->browserRowCaption(row)))
                rows << row;
        form->listview2->selectRows(rows);
    }

    // Compression goes on after a command returns. An archive may be read for its final content,
    // and the view checked, after this has returned true; false means the engine was still busy
    // when the wait gave up.
    bool waitIdle() {
        return test::waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; });
    }

    // Declared first so that it is destroyed last and restores the current folder after the window
    // and the temporary folder are gone.
    test::CurrentFolderGuard folderGuard;
    test::TempDir dir;
    QString work;
    QString out;
    // Stands below `dir`, so the window is destroyed before the folder it works in.
    test::StartedForm started;
    TForm1* form = nullptr;
};

// What selecting "A" and "x.txt" must yield: the folder with its subfolder, and the file, but
// nothing of "B" or "y.txt". Kept in sorted order, because filesIn sorts its result and the two
// are compared directly.
const QStringList kSelectedFiles = {QStringLiteral("A/a1.txt"), QStringLiteral("A/sub/a2.txt"),
                                    QStringLiteral("x.txt")};

// ---- New archives through the Add-files dialog ------------------------------------------------------

struct NewArchiveRoute {
    const char* name;
    bool archiveOpen; // an archive is shown when the command starts
    std::function<void(TForm1&)> run;
};

// Both "New" routes must ask for a new file although an archive is open; the Add button does so
// when none is open. From there the three must behave alike.
TEST_F(Create, EachRouteToANewArchiveHoldsExactlyTheFilesChosenInTheAddDialog) {
    const QString shown = dir.filePath(QStringLiteral("shown.zip"));
    ASSERT_TRUE(test::makeZipWithPython(shown, {{"shown.txt", 10}}));
    const std::vector<NewArchiveRoute> routes = {
        {"&New Archive", true, [](TForm1& f) { f.menuItem(QStringLiteral("NewArchive1"))->trigger(); }},
        {"New file button", true, [](TForm1& f) { f.outlookButton(QStringLiteral("New file"))->click(); }},
        {"Add button with no archive open", false,
         [](TForm1& f) { f.outlookButton(QStringLiteral("Add"))->click(); }},
    };
    int n = 0;
    for (const NewArchiveRoute& route : routes) {
        SCOPED_TRACE(route.name);
        QDir::setCurrent(work);
        if (route.archiveOpen) {
            form->CurrentArchive = shown;
            form->ListCurrentArchive();
            ASSERT_TRUE(form->archiveViewShown());
        } else {
            // The previous round leaves its new archive open, and the Add button would then add to
            // that one without asking for a file.
            form->CurrentArchive.clear();
        }
        // A new name per round, "new1.ZIP", "new2.ZIP" and so on, so the target does not exist yet
        // and no replacement comes into play.
        const QString target = joinPath(out, QStringLiteral("new%1.ZIP").arg(++n));
        test::InstalledScriptedPrompts prompts;
        // Both answers are queued before the command starts, in the order the prompts appear: the
        // save dialog, then the Add-files dialog.
        prompts.answerFile(target).answerModal(confirmAddFiles({"A", "x.txt"}));
        route.run(*form);

        const auto files = prompts.recordsOf(PromptKind::FileDialog);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].file.mode, FileDialogRequest::Mode::Save);
        EXPECT_EQ(files[0].file.title, QStringLiteral("Create archive"));
        EXPECT_EQ(files[0].file.filter, QStringLiteral("Standard ZIP Archive|*.ZIP"));
        EXPECT_EQ(files[0].file.defaultExtension, QStringLiteral("ZIP"));
        EXPECT_EQ(files[0].file.fileName, QStringLiteral("NewArchive.ZIP"));
        // The save dialog is asked not to question an existing name itself.
        EXPECT_FALSE(files[0].file.confirmOverwrite);
        const auto modals = prompts.recordsOf(PromptKind::Modal);
        ASSERT_EQ(modals.size(), 1u);
        EXPECT_EQ(modals[0].dialogClass, QStringLiteral("TForm2"));
        EXPECT_EQ(modals[0].dialogTitle, QStringLiteral("Create new Archive - add files"));
        EXPECT_EQ(form->Form2->Button3->text(), QStringLiteral("Create"));
        // The compression has been started and not yet reported.
        EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->CurrentArchive, target);

        // The checks above catch the state while the command is under way, with the timer running
        // and the status text set. After this wait the timer has stopped and the archive view has
        // been filled.
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(filesIn(target, work), kSelectedFiles);
        EXPECT_TRUE(form->archiveViewShown()); // listed again after the compression
        EXPECT_EQ(form->archiveModel->rowCount() > 0, true);
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
    }
}

TEST_F(Create, AddingToTheOpenArchiveUsesTheDialogsLevelAndAlwaysATemporaryFile) {
    const QString archive = joinPath(out, QStringLiteral("open.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"keep.txt", 100}}));
    form->CurrentArchive = archive;
    form->ListCurrentArchive();
    // The stored settings are set to the opposite of what is expected below, so a pass cannot come
    // from the settings being copied.
    form->Form10->CheckBox3->setChecked(false); // "Usetempfile"
    form->Form10->TrackBar1->setValue(0);       // the slider's level is not what "Add..." uses
    QDir::setCurrent(work);

    test::InstalledScriptedPrompts prompts;
    // Index 8 gives compression level 0, checked below in the engine's property and again as the
    // method found in the written archive.
    prompts.answerModal(confirmAddFiles({"y.txt"}, 8)); // "Store"
    form->menuItem(QStringLiteral("AddandUpdateallfiles1"))->trigger();

    // An archive is open, so no file is asked for and the chosen files go into that one.
    EXPECT_TRUE(prompts.recordsOf(PromptKind::FileDialog).empty());
    const auto modals = prompts.recordsOf(PromptKind::Modal);
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].dialogTitle, QStringLiteral("Add files to Archive"));
    EXPECT_EQ(form->Form2->Button3->text(), QStringLiteral("Add"));
    EXPECT_TRUE(form->XceedZip1->UseTempFile);
    EXPECT_EQ(form->XceedZip1->CompressionLevel, 0);
    EXPECT_EQ(form->XceedZip1->ZipFilename, archive);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));

    ASSERT_TRUE(waitIdle());
    // "keep.txt" was there before and must survive the update. It was stored without a folder, so
    // filesIn returns its name unchanged.
    EXPECT_EQ(filesIn(archive, work), sorted({QStringLiteral("keep.txt"), QStringLiteral("y.txt")}));
    EXPECT_EQ(methodOf(archive, QStringLiteral("y.txt")), 0);
    EXPECT_TRUE(test::viewPaths(*form).size() == 2) << test::viewPaths(*form).join(", ").toStdString();
}

// ---- An existing file of the chosen name ------------------------------------------------------------

TEST_F(Create, ANewArchiveOverAnExistingFileHoldsOnlyTheNewFiles) {
    // The same replacement is reached in two ways: through the Add-files dialog and straight from
    // the rows selected in the browser.
    const std::vector<std::pair<const char*, bool>> routes = {{"Add...", false}, {"browser", true}};
    for (const auto& [name, fromBrowser] : routes) {
        SCOPED_TRACE(name);
        const QString target = joinPath(out, QStringLiteral("over.zip"));
        // Made again in each round, because the round before has replaced it with the new content.
        ASSERT_TRUE(test::makeZipWithPython(target, {{"old.txt", 100}}));
        // With an archive open, "Add..." would add to it instead of asking for a name.
        form->CurrentArchive.clear();
        test::InstalledScriptedPrompts prompts;
        prompts.answerFile(target);
        if (fromBrowser) {
            browse(work);
            selectInBrowser({"A", "x.txt"});
            form->NewArchive2Click(nullptr);
        } else {
            QDir::setCurrent(work);
            prompts.answerModal(confirmAddFiles({"A", "x.txt"}));
            form->AddandUpdateallfiles1Click(nullptr);
        }
        // Until the new archive is complete the old file is still there, whole.
        EXPECT_EQ(filesIn(target, work), QStringList{QStringLiteral("old.txt")});
        // Up to here the old content could be read at the target's path although the compression
        // had been started, because the new archive is written elsewhere first and takes the old
        // one's place when complete.
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(filesIn(target, work), kSelectedFiles);
        EXPECT_TRUE(stagingFoldersIn(out).isEmpty());
        EXPECT_EQ(form->CurrentArchive, target);
        // filter() keeps the paths that contain the text, so an empty result means the view has no
        // row left from the replaced archive.
        EXPECT_EQ(test::viewPaths(*form).filter(QStringLiteral("old.txt")), QStringList());
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
    }
}

struct CancelCase {
    const char* name;
    // True stops the command at its first prompt. False answers the save dialog with an existing
    // file and cancels in the Add-files dialog, after the target is known.
    bool cancelSave;
    bool archiveViewShown;
};

TEST_F(Create, CancellingTheSaveOrTheAddDialogCreatesNothingAndKeepsAnExistingFile) {
    const QString target = joinPath(out, QStringLiteral("keep.zip"));
    ASSERT_TRUE(test::makeZipWithPython(target, {{"old.txt", 100}}));
    // The bytes are kept for a comparison of the whole file, which also notices a rewrite that
    // leaves the same entries.
    const QByteArray before = test::readFile(target);
    const std::vector<CancelCase> cases = {
        {"save dialog cancelled", true, false},
        {"Add dialog cancelled in the browser view", false, false},
        {"Add dialog cancelled in the archive view", false, true},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir::setCurrent(work);
        form->CurrentArchive.clear();
        if (c.archiveViewShown)
            form->showArchiveView();
        else
            form->showBrowserView();
        test::InstalledScriptedPrompts prompts;
        if (c.cancelSave)
            prompts.cancelFile();
        else
            prompts.answerFile(target).answerModal(cancelAddFiles());
        form->outlookButton(QStringLiteral("Add"))->click();

        // After a cancelled save dialog the Add-files dialog must not appear at all; in the other
        // cases it is shown once.
        EXPECT_EQ(prompts.recordsOf(PromptKind::Modal).size(), c.cancelSave ? 0u : 1u);
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
        EXPECT_FALSE(form->Timer1->isActive());
        // No archive was made, so none is open, whichever view is shown.
        EXPECT_EQ(form->CurrentArchive, QString());
        EXPECT_EQ(test::readFile(target), before);
        EXPECT_TRUE(stagingFoldersIn(out).isEmpty());
        // The existing archive is the one file in the folder, so no half-made archive was left
        // under another name either.
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("keep.zip")});
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
    }
}

TEST_F(Create, AFailedCompressionKeepsTheExistingFile) {
    const QString target = joinPath(out, QStringLiteral("keep.zip"));
    ASSERT_TRUE(test::makeZipWithPython(target, {{"old.txt", 100}}));
    // The target was chosen and confirmed before the engine failed, so this is the case where the
    // old file is most easily lost. It must come back byte for byte.
    const QByteArray before = test::readFile(target);
    test::InstalledScriptedPrompts prompts;
    // Confirmed with nothing selected: the engine has nothing to do and fails.
    prompts.answerFile(target).answerModal(confirmAddFiles({}));
    form->outlookButton(QStringLiteral("Add"))->click();
    ASSERT_TRUE(waitIdle());

    // Exactly one message: the failure is reported once and not repeated by a later step.
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Tarnwick 1.5: Nothing to do: no files were specified.")});
    EXPECT_EQ(test::readFile(target), before);
    EXPECT_TRUE(stagingFoldersIn(out).isEmpty());
    EXPECT_EQ(form->CurrentArchive, QString()); // the browser view is shown
}

// ---- The browser's "&Add files to archive" ----------------------------------------------------------

TEST_F(Create, BrowserAddQueuesTheSelectedRowsExcludesTheOthersAndUsesTheSettings) {
    browse(work);
    ASSERT_GE(form->browserRowCount(), 4);
    selectInBrowser({"A", "x.txt"});
    // Position 3 stands for level 5. Here the level comes from the settings, unlike with "Add...",
    // which takes it from its dialog.
    form->Form10->TrackBar1->setValue(3); // "Method": level 5
    // A password and a split size are planted as if an earlier command had left them. This route
    // has no dialog to ask for either, so both must be emptied before the compression starts.
    form->XceedZip1->EncryptionPassword = QStringLiteral("left over");
    form->XceedZip1->SplitSize = 70000;
    const QString target = joinPath(out, QStringLiteral("browser.zip"));

    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(target);
    form->menuItem(QStringLiteral("NewArchive2"))->trigger();

    // Each row stands for exactly its file or folder.
    EXPECT_EQ(
        form->XceedZip1->FilesToProcess,
        test::exactlyQueued({joinPath(work, QStringLiteral("A")), joinPath(work, QStringLiteral("x.txt"))}));
    // The exclusions are queued after the zip settings, which empty the list.
    EXPECT_EQ(
        form->XceedZip1->FilesToExclude,
        test::exactlyQueued({joinPath(work, QStringLiteral("B")), joinPath(work, QStringLiteral("y.txt"))}));
    // Needed because the folder "A" is among the selected rows; the files below it would otherwise
    // be missing.
    EXPECT_TRUE(form->XceedZip1->ProcessSubfolders);
    EXPECT_EQ(form->XceedZip1->CompressionLevel, 5);
    EXPECT_EQ(form->XceedZip1->EncryptionPassword, QString());
    EXPECT_EQ(form->XceedZip1->SplitSize, 0);
    EXPECT_EQ(form->XceedZip1->SpanMultipleDisks, SpanPolicy::WhenRemovable);
    EXPECT_EQ(form->CurrentArchive, target);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));
    // The save dialog was answered with a file in another folder, and the command must not have
    // moved the current folder there.
    EXPECT_EQ(QDir::currentPath(), work);

    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(filesIn(target, work), kSelectedFiles);
    // A second reader besides zipfile, so the archive does not depend on what one tool accepts.
    EXPECT_TRUE(test::unzipTestsGood(target));
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
}

TEST_F(Create, AnUnselectedRowNamedLikeAMaskDoesNotDropTheSelectedFiles) {
    const QString odd = dir.mkdir(QStringLiteral("odd"));
    // A file name may contain "*" and "?" on Linux. Rows that are not selected are excluded, and
    // if this one were taken as a mask it would exclude "keep.txt" along with everything else.
    dir.write(QStringLiteral("odd/*"), "star");
    dir.write(QStringLiteral("odd/a?.txt"), "question");
    dir.write(QStringLiteral("odd/keep.txt"), "keep");
    dir.write(QStringLiteral("odd/ab.txt"), "a mask a?.txt would take");
    browse(odd);
    selectInBrowser({"keep.txt"});
    const QString target = joinPath(out, QStringLiteral("odd.zip"));
    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(target);
    form->NewArchive2Click(nullptr);
    EXPECT_FALSE(form->XceedZip1->ProcessSubfolders); // only a file was queued
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(filesIn(target, odd), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();

    // A selected row named like a mask adds that file alone.
    const QString second = joinPath(out, QStringLiteral("odd2.zip"));
    // The finished compression has switched to the archive view, so the browser is filled again
    // before rows are selected.
    browse(odd);
    selectInBrowser({"a?.txt", "*"});
    prompts.answerFile(second);
    form->NewArchive2Click(nullptr);
    ASSERT_TRUE(waitIdle());
    // As masks the two names would also have brought in "ab.txt" and "keep.txt". The expected list
    // is in sorted order, with "*" before the letters.
    EXPECT_EQ(filesIn(second, odd), (QStringList{QStringLiteral("*"), QStringLiteral("a?.txt")}));
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
}

TEST_F(Create, BrowserAddWithTheSaveDialogCancelledWritesNothing) {
    browse(work);
    selectInBrowser({"x.txt"});
    auto* gauge = qobject_cast<QProgressBar*>(form->statusPanel(2));
    ASSERT_NE(gauge, nullptr);
    // A format other than the default is set so that its return to percent can be seen after the
    // cancelled command.
    gauge->setFormat(QStringLiteral("%v"));
    // The archive need not exist: a cancelled command must leave the name alone and has no reason
    // to open it.
    const QString open = QStringLiteral("/somewhere/open.zip");
    form->CurrentArchive = open;
    test::InstalledScriptedPrompts prompts;
    prompts.cancelFile();
    form->NewArchive2Click(nullptr);
    EXPECT_EQ(gauge->format(), QStringLiteral("%p%")); // back to its percent style
    EXPECT_EQ(form->CurrentArchive, open);
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    EXPECT_FALSE(form->Timer1->isActive());
    // Hidden entries are listed as well, so a leftover staging folder would be noticed too.
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(Create, BrowserAddOfAWholeDriveTakesEveryFolderAndAddsToTheChosenFile) {
    // The drive list, with the test's folder standing in for a mounted drive ("/" would be the machine).
    form->showBrowserView();
    // Switches the browser to the drive list; the next line ends the test if that failed, because
    // the rows put in afterwards would have no meaning in a folder listing.
    form->Changedirev1Click(nullptr);
    ASSERT_EQ(form->BrowserListKind, TForm1::ListKind::DriveList);
    form->listview2->model()->fillDrives(
        {Drive{work + QLatin1Char('/'), work, QStringLiteral("ext4"), QString(), DriveType::Fixed}});
    selectInBrowser({work + QLatin1Char('/')});
    // A previous command left ProcessSubfolders False.
    form->XceedZip1->ProcessSubfolders = false;
    const QString target = joinPath(out, QStringLiteral("drive.zip"));
    ASSERT_TRUE(test::makeZipWithPython(target, {{"old.txt", 100}}));
    form->CurrentArchive.clear();

    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(target);
    form->NewArchive2Click(nullptr);
    EXPECT_EQ(lines(form->XceedZip1->FilesToProcess), QStringList{work + QStringLiteral("/*")});
    EXPECT_TRUE(form->XceedZip1->ProcessSubfolders);
    EXPECT_EQ(form->XceedZip1->ZipFilename, target);
    // Unlike the routes that pack selected files, this one does not start the timer, yet the
    // status text is the same.
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));
    ASSERT_TRUE(waitIdle());

    // "old.txt" is still in the archive: with a whole drive the chosen file is added to, where a
    // selection of files and folders would replace it.
    EXPECT_EQ(filesIn(target, work),
              sorted({QStringLiteral("old.txt"), QStringLiteral("A/a1.txt"), QStringLiteral("A/sub/a2.txt"),
                      QStringLiteral("B/b1.txt"), QStringLiteral("x.txt"), QStringLiteral("y.txt")}));
    // What was written is what the archive view shows afterwards.
    EXPECT_EQ(form->CurrentArchive, target);
    EXPECT_TRUE(form->archiveViewShown());
    QStringList shownFiles = test::viewPaths(*form);
    // Folder rows end in "/" and are taken out, which leaves the five files of `work` and
    // "old.txt", six in all.
    shownFiles.removeIf([](const QString& path) { return path.endsWith(QLatin1Char('/')); });
    EXPECT_EQ(shownFiles.size(), 6) << shownFiles.join(", ").toStdString();
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
}

// ---- Busy --------------------------------------------------------------------------------------------

TEST_F(Create, EveryCommandIsRefusedWhileTheEngineWorks) {
    const QString archive = dir.filePath(QStringLiteral("busy.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 200000}, {"b.txt", 200000}}));
    // The commands are kept as functions because each has to run at a moment chosen by
    // runWhileExtracting, with the engine in the middle of another job.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"&New Archive", [&] { form->menuItem(QStringLiteral("NewArchive1"))->trigger(); }},
        {"New file button", [&] { form->outlookButton(QStringLiteral("New file"))->click(); }},
        {"Add...", [&] { form->menuItem(QStringLiteral("AddandUpdateallfiles1"))->trigger(); }},
        {"Add button", [&] { form->outlookButton(QStringLiteral("Add"))->click(); }},
        {"&Add files to archive", [&] { form->menuItem(QStringLiteral("NewArchive2"))->trigger(); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        // An empty name makes the commands the kind that would have to ask for a file, so one that
        // slipped through would leave a prompt record or a new name behind.
        form->CurrentArchive.clear();
        test::InstalledScriptedPrompts prompts;
        ASSERT_TRUE(test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("x")), run));
        // One refusal (the "Not Allowed" box with OK), and nothing asked or started.
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral("Not Allowed: Some operation of Tarnwick Running...")});
        // Counts prompts of whatever kind. As the one record is the refusal, no save or Add-files
        // dialog can have been shown.
        EXPECT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(form->CurrentArchive, QString());
    }
}

// ---- Where a replacing archive is written -----------------------------------------------------------

TEST(ArchiveReplacement, WritesBesideAnOldFileAndInPlaceOtherwise) {
    test::TempDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.zip"));
    const QString old = dir.write(QStringLiteral("old.zip"), "old");
    const QString usb = dir.mkdir(QStringLiteral("usb"));
    const QString onStick = dir.write(QStringLiteral("usb/old.zip"), "old");
    // The stick's folder lies below "/", so a file on it matches both drives by path. It has to be
    // taken as a file of the stick, the more specific of the two, for the checks at the end to
    // hold.
    Drive root{QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("ext4"), QString(), DriveType::Fixed};
    Drive stick{usb + QLatin1Char('/'), usb, QStringLiteral("vfat"), QString(), DriveType::Removable};
    const QList<Drive> drives = {root, stick};

    // Nothing exists at this path, so there is nothing to protect and the engine may write
    // straight to it.
    const ArchiveReplacement none = ArchiveReplacement::prepare(fresh, drives);
    EXPECT_FALSE(none.staged());
    EXPECT_EQ(none.writePath(), fresh);

    ArchiveReplacement beside = ArchiveReplacement::prepare(old, drives);
    ASSERT_TRUE(beside.staged());
    // The staging folder is made in the same folder as the old file, and the file to write keeps
    // its name, so segments named after it get their final names from the start.
    EXPECT_EQ(QFileInfo(beside.stagingFolder()).absolutePath(), dir.path());
    EXPECT_EQ(QFileInfo(beside.writePath()).fileName(), QStringLiteral("old.zip"));
    EXPECT_EQ(test::readFile(old), QByteArray("old"));
    // The engine's output, split segments included, replaces the old file on success.
    {
        // Plays the engine's part. The block closes the file before commit() runs, so the content
        // has been flushed to the disk.
        QFile f(beside.writePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    {
        QFile f(joinPath(beside.stagingFolder(), QStringLiteral("old.z01")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("part");
    }
    // Noted before the commit, so that the check for a removed folder does not depend on what the
    // object answers afterwards.
    const QString staging = beside.stagingFolder();
    ASSERT_TRUE(beside.commit());
    EXPECT_EQ(test::readFile(old), QByteArray("new"));
    // The segment did not exist beside the old file before. Commit moves the whole content of the
    // staging folder, not just the file named by writePath().
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("old.z01"))), QByteArray("part"));
    EXPECT_FALSE(QFileInfo::exists(staging));

    // Nothing written, or a failure: the old file stays.
    ArchiveReplacement unused = ArchiveReplacement::prepare(old, drives);
    const QString unusedFolder = unused.stagingFolder();
    // An empty staging folder counts as success: the folder is removed and the old file, by now
    // "new", is left as it is.
    ASSERT_TRUE(unused.commit());
    EXPECT_EQ(test::readFile(old), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(unusedFolder));
    ArchiveReplacement failed = ArchiveReplacement::prepare(old, drives);
    // Puts a partial archive into the staging folder by its path relative to the test's folder, as
    // a compression that breaks off would leave it.
    dir.write(QStringLiteral("%1/old.zip").arg(QFileInfo(failed.stagingFolder()).fileName()), "partial");
    const QString failedFolder = failed.stagingFolder();
    // Discarding removes the folder together with the partial file and does not touch the target.
    failed.discard();
    EXPECT_EQ(test::readFile(old), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(failedFolder));

    // On a removable drive a split set may span disks: the old file goes and the engine writes in place.
    const ArchiveReplacement removable = ArchiveReplacement::prepare(onStick, drives);
    EXPECT_FALSE(removable.staged());
    EXPECT_EQ(removable.writePath(), onStick);
    // The old file is already gone once prepare() returns, with no commit needed. On a removable
    // drive prepare() therefore belongs after the last point where the user can cancel.
    EXPECT_FALSE(QFileInfo::exists(onStick));
    // The path need not exist: what decides is whether it lies below the drive's root.
    EXPECT_TRUE(onRemovableDrive(usb + QStringLiteral("/d/e.zip"), drives));
    EXPECT_FALSE(onRemovableDrive(usb + QStringLiteral("x/e.zip"), drives)); // "usbx" is another folder
}

} // namespace
