/*
 * Runs the extraction commands against a real archive and looks at which files reach the disk. A
 * test plans what to enter in the unzip dialog, triggers a menu item, waits for the engine to go
 * idle and then compares the target folder with what it expects. The wait is essential, because
 * the dialog's answer only starts a background extraction and the trigger returns before it need
 * be done. The floppy command is the exception that opens no dialog and takes its options from the
 * settings. Other tests cover refusals, the size filters and entry names that point outside the
 * target.
 */
#include "commandtesting.h"
#include "platform/drives.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/unzipdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

const QStringList kEntries = {"a.txt", "docs/b.txt", "docs/c.txt", "z.txt"};

// Every file below `folder`, as relative paths, sorted.
QStringList filesBelow(const QString& folder) {
    // Folders themselves are not reported, so an empty result can still mean empty folders. Hidden
    // files are included so that stray ones are noticed, and sorting makes the result independent
    // of the order in which the file system returns entries.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class ExtractCommands : public ::testing::Test {
protected:
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("work.zip"));
        // All four sizes differ, which gives sorting by size one possible order and lets the size
        // filters separate the entries.
        ASSERT_TRUE(test::makeZipWithPython(
            archive, {{"a.txt", 1000}, {"docs/b.txt", 3000}, {"docs/c.txt", 5000}, {"z.txt", 200}}));
        started = test::startForm(dir, {});
        form = started.form.get();
        test::openInView(*form, archive);
        ASSERT_EQ(test::viewPaths(*form), kEntries);
        out = dir.mkdir(QStringLiteral("out"));
    }

    // Waits for the background extraction to end.
    void waitForIdle() {
        // A timeout here fails the test but returns only from this helper; the calling test goes
        // on with its next line.
        ASSERT_TRUE(test::waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; }));
    }

    // Declared first and so destroyed last, after the form that works inside it.
    test::TempDir dir;
    QString archive;
    QString out;
    test::StartedForm started;
    TForm1* form = nullptr;
};

} // namespace

TEST_F(ExtractCommands, ExtractQueuesTheSelectedEntriesInViewOrderAndWritesOnlyThemIntoTheTarget) {
    test::InstalledScriptedPrompts prompts;
    // Deliberately not in view order; the queue must come out as a.txt, docs/b.txt, docs/c.txt all
    // the same.
    test::selectEntries(*form, {"docs/c.txt", "a.txt", "docs/b.txt"});
    // Two menu items that must behave alike, so both go through the same checks.
    for (const char* item : {"UnZipSelected1", "Custom1"}) {
        QString queued, pathShown;
        prompts.answerModal([&](QDialog& dialog) {
            auto& d = static_cast<TForm6&>(dialog);
            // Queue and proposed path are read before the path is replaced: the queue has to be
            // ready when the dialog opens, and the proposed target is the current folder.
            queued = form->XceedZip1->FilesToProcess;
            pathShown = d.Edit2->text();
            d.Edit2->setText(out);
            d.Button1->click();
            return d.result();
        });
        form->menuItem(QString::fromLatin1(item))->trigger();
        waitForIdle();
        EXPECT_EQ(queued, test::exactlyQueued({"a.txt", "docs/b.txt", "docs/c.txt"})) << item;
        EXPECT_EQ(pathShown, QDir::currentPath()) << item;
        EXPECT_EQ(filesBelow(out), (QStringList{"a.txt", "docs/b.txt", "docs/c.txt"})) << item;
        EXPECT_EQ(test::readFile(out + "/docs/c.txt").size(), 5000) << item;
        // removeRecursively() deletes the folder too, so it is made again. Without this the second
        // item could pass on files the first one wrote.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
    EXPECT_EQ(prompts.messageTexts(), QStringList{});

    // Sorted by size, largest first: the queue follows the rows as the view now shows them.
    form->listview1ColumnClick(ArchiveModel::Size);
    // The second click on the same column reverses the order, giving 5000, 3000, 1000 and 200
    // bytes: docs/c.txt, docs/b.txt, a.txt, z.txt.
    form->listview1ColumnClick(ArchiveModel::Size);
    ASSERT_EQ(test::viewPaths(*form).first(), QStringLiteral("docs/c.txt"));
    test::selectEntries(*form, {"a.txt", "docs/b.txt", "docs/c.txt"});
    QString queued;
    // Aborted once the queue is read, because only its order matters here; the target folder must
    // stay empty.
    prompts.answerModal([&](QDialog& dialog) {
        queued = form->XceedZip1->FilesToProcess;
        static_cast<TForm6&>(dialog).Button2->click();
        return QDialog::Rejected;
    });
    form->menuItem(QStringLiteral("UnZipSelected1"))->trigger();
    EXPECT_EQ(queued, test::exactlyQueued({"docs/c.txt", "docs/b.txt", "a.txt"}));
    EXPECT_TRUE(filesBelow(out).isEmpty());
}

TEST_F(ExtractCommands, NamesThatLookLikeMasksExtractOnlyTheirOwnEntries) {
    // Names with mask characters sit next to names they would match as masks, such as a*.txt
    // beside ab.txt. The extracted files are expected under their literal names, so the target
    // file system has to allow characters like the star and the question mark.
    const QStringList names = {"a*.txt", "ab.txt",  "a.txt",       "docs/a.txt", "q?.txt",
                               "qx.txt", "[x].txt", "st*r/in.txt", "stXr/in.txt"};
    std::vector<test::PlannedEntry> entries;
    for (const QString& name : names)
        entries.push_back({name, 10});
    ASSERT_TRUE(test::makeZipWithPython(archive, entries));
    test::openInView(*form, archive);
    ASSERT_EQ(test::viewPaths(*form), names);
    const struct {
        const char* what;
        QStringList selected;
    } cases[] = {
        {"a star", {"a*.txt"}},
        {"a question mark", {"q?.txt"}},
        {"brackets and a top-level name", {"[x].txt", "a.txt"}},
        {"a star in a folder name", {"st*r/in.txt"}},
    };
    test::InstalledScriptedPrompts prompts;
    for (const auto& c : cases) {
        test::selectEntries(*form, c.selected);
        prompts.answerModal([&](QDialog& dialog) {
            auto& d = static_cast<TForm6&>(dialog);
            d.Edit2->setText(out);
            d.Button1->click();
            return d.result();
        });
        form->menuItem(QStringLiteral("UnZipSelected1"))->trigger();
        waitForIdle();
        QStringList expected = c.selected;
        // filesBelow() returns a sorted list, so the expectation is sorted in the same way.
        expected.sort();
        EXPECT_EQ(filesBelow(out), expected) << c.what;
        // Emptied after each case, so files from one cannot hide a missing or surplus file in the
        // next.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
}

TEST_F(ExtractCommands, ExtractAllHonoursTheSizeFiltersAndSkipBoxesAndKeepsThemForTheNextUse) {
    test::InstalledScriptedPrompts prompts;
    // Present already: kept by "SkipIfExisting"; docs/c.txt is beyond the 4 kB limit, a.txt and z.txt below 2
    // kB.
    dir.write(QStringLiteral("out/docs/b.txt"), "mine");
    prompts.answerModal([&](QDialog& dialog) {
        auto& d = static_cast<TForm6&>(dialog);
        // Extracting everything is queued as the mask for all names, unlike a selection, where
        // each entry is named exactly.
        EXPECT_EQ(form->XceedZip1->FilesToProcess, QStringLiteral("*"));
        d.Edit2->setText(out);
        // Both fields are in units of 1024 bytes, so 2 and 4 become 2048 and 4096. With 3000 bytes
        // docs/b.txt lies between them, which leaves the skip box as the only thing that protects
        // the copy already there.
        d.Edit3->setText(QStringLiteral("2"));
        d.Edit4->setText(QStringLiteral("4"));
        d.chkUSkipIfExisting->setChecked(true);
        d.Button1->click();
        return d.result();
    });
    form->menuItem(QStringLiteral("UnZipAllfiles1"))->trigger();
    waitForIdle();
    EXPECT_EQ(form->XceedZip1->MinSizeToProcess, 2048);
    EXPECT_EQ(form->XceedZip1->MaxSizeToProcess, 4096);
    EXPECT_EQ(filesBelow(out), QStringList{"docs/b.txt"});
    EXPECT_EQ(test::readFile(out + "/docs/b.txt"), QByteArray("mine"));

    // The second use shows the filters as they were left, and the current folder as the target.
    bool kept = false;
    prompts.answerModal([&](QDialog& dialog) {
        auto& d = static_cast<TForm6&>(dialog);
        // Has to be read before the fields are changed below. The filters persist, but the target
        // does not: it is the current folder again and not the one entered last time.
        kept = d.Edit3->text() == QLatin1String("2") && d.Edit4->text() == QLatin1String("4") &&
               d.chkUSkipIfExisting->isChecked() && d.Edit2->text() == QDir::currentPath();
        d.Edit2->setText(out);
        d.chkUSkipIfExisting->setChecked(false);
        // Zero in both fields lifts the limits, so entries from 200 to 5000 bytes all come out.
        // With the skip box off, the 3000 bytes from the archive also replace the short file.
        d.Edit3->setText(QStringLiteral("0"));
        d.Edit4->setText(QStringLiteral("0"));
        d.Button1->click();
        return d.result();
    });
    form->menuItem(QStringLiteral("UnZipAllfiles1"))->trigger();
    waitForIdle();
    EXPECT_TRUE(kept);
    EXPECT_EQ(filesBelow(out), (QStringList{"a.txt", "docs/b.txt", "docs/c.txt", "z.txt"}));
    EXPECT_EQ(test::readFile(out + "/docs/b.txt").size(), 3000);
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
}

TEST_F(ExtractCommands, AbortAndAConversionErrorStartNothing) {
    test::InstalledScriptedPrompts prompts;
    prompts.answerModal([&](QDialog& dialog) {
        auto& d = static_cast<TForm6&>(dialog);
        d.Edit2->setText(out);
        d.Edit3->setText(QStringLiteral("abc"));
        // The text is no number, so the click reports the error and leaves the dialog unanswered
        // with a result of 0.
        d.Button1->click();
        // The dialog stays for a corrected field; "&Abort" then closes it.
        EXPECT_EQ(d.result(), 0);
        d.Button2->click();
        return d.result();
    });
    form->menuItem(QStringLiteral("UnZipAllfiles1"))->trigger();
    // Nothing should be running, but waiting first means that an extraction started by mistake
    // would have written its files before the folder is checked.
    waitForIdle();
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Error: 'abc' is not a valid integer value")});
    EXPECT_TRUE(filesBelow(out).isEmpty());
}

TEST_F(ExtractCommands, SkipIfExistingOfTheSettingsReachesOnlyTheFloppyExtraction) {
    test::InstalledScriptedPrompts prompts;
    prompts.allowUnplanned();
    // The setting is on while the dialog's own box is switched off below. The dialog has to win,
    // so the 4-byte file is replaced by the 1000-byte entry.
    form->Form10->CheckBox5->setChecked(true);
    dir.write(QStringLiteral("out/a.txt"), "mine");
    test::selectEntries(*form, {"a.txt"});
    prompts.answerModal([&](QDialog& dialog) {
        auto& d = static_cast<TForm6&>(dialog);
        d.Edit2->setText(out);
        d.chkUSkipIfExisting->setChecked(false);
        d.Button1->click();
        return d.result();
    });
    form->menuItem(QStringLiteral("UnZipSelected1"))->trigger();
    waitForIdle();
    EXPECT_FALSE(form->XceedZip1->SkipIfExisting);
    EXPECT_EQ(test::readFile(out + "/a.txt").size(), 1000);

    // "Extract to FloppyDrive": no dialog, the first removable drive, the settings' skip options.
    // A machine with a removable medium would get the file written onto it: not from a test.
    if (firstRemovableDrive() != noRemovableDrivePath())
        GTEST_SKIP() << "a removable drive is mounted here";
    // Dialogs counted so far; the same number after the floppy command proves that it asked
    // nothing.
    const size_t asked = prompts.recordsOf(test::PromptKind::Modal).size();
    form->menuItem(QStringLiteral("ToFloppyDriveA1"))->trigger();
    // These properties are read straight after the trigger, before any wait, so the command must
    // have set them by the time it returns.
    EXPECT_TRUE(form->XceedZip1->SkipIfExisting);
    EXPECT_EQ(form->XceedZip1->UnzipToFolder, noRemovableDrivePath());
    EXPECT_EQ(form->XceedZip1->ZipFilename, archive);
    EXPECT_EQ(form->XceedZip1->FilesToProcess, test::exactlyQueued({"a.txt"}));
    waitForIdle();
    EXPECT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), asked);
    // Without a removable drive the extraction fails as it would without a floppy, reported by the
    // completion, and nothing was made at the stand-in path.
    EXPECT_FALSE(QFileInfo::exists(noRemovableDrivePath()));
    // The count covers the whole test, so the first extraction must have ended without a message
    // and only the floppy one reported.
    EXPECT_EQ(prompts.messageTexts().size(), 1);
}

TEST_F(ExtractCommands, ExtractDoesNothingInTheBrowserViewOrWhileBusyButExtractAllOpensAndRefuses) {
    test::InstalledScriptedPrompts prompts;
    // No answers are planned for these three items: each must return without a dialog or a message
    // while the browser view is in front.
    form->showBrowserView();
    for (const char* item : {"UnZipSelected1", "Custom1", "UnZipAllfiles1"})
        form->menuItem(QString::fromLatin1(item))->trigger();
    EXPECT_TRUE(prompts.records().empty());

    form->showArchiveView();
    bool stayed = false;
    // The extraction that keeps the engine busy writes to a folder of its own, so the target
    // folder stays empty unless a refused command wrote to it.
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("busy")), [&] {
        form->menuItem(QStringLiteral("UnZipSelected1"))->trigger();
        EXPECT_TRUE(prompts.records().empty());
        // "E&xtract All..." makes no busy test; its "&UnZip" then says why nothing starts.
        prompts.answerModal([&](QDialog& dialog) {
            auto& d = static_cast<TForm6&>(dialog);
            d.Edit2->setText(out);
            d.Button1->click();
            // Read after the click: a result of 0 means the refusal did not accept the dialog. The
            // lambda then ends it by returning Rejected.
            stayed = d.result() == 0;
            return QDialog::Rejected;
        });
        form->menuItem(QStringLiteral("UnZipAllfiles1"))->trigger();
    });
    ASSERT_TRUE(ran);
    waitForIdle();
    EXPECT_TRUE(stayed);
    // A single message for the whole test: the refusal from the dialog. The selected-files command
    // during the extraction has to stay silent.
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Not Allowed: Some operation running...")});
    EXPECT_TRUE(filesBelow(out).isEmpty());
}

TEST_F(ExtractCommands, EntriesNamingPlacesOutsideTheTargetAreNeverWrittenThere) {
    // Names of a hostile archive: a way up, an absolute path, and one ordinary entry.
    const QString hostile = dir.filePath(QStringLiteral("hostile.zip"));
    const QString absolute = dir.filePath(QStringLiteral("abs/planted.txt"));
    // With python3 -c the extra arguments start at sys.argv[1], so that is the archive and
    // sys.argv[2] the absolute path. Resolved against the target folder, ../escaped.txt would land
    // beside it, and docs/../../up.txt goes down one level and up two, to the same place.
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('../escaped.txt', 'x')\n"
                                          "    z.writestr('docs/../../up.txt', 'x')\n"
                                          "    z.writestr(sys.argv[2], 'x')\n"
                                          "    z.writestr('ok.txt', 'fine')\n");
    ASSERT_EQ(test::runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, hostile, absolute}),
              0);
    test::openInView(*form, hostile);
    test::InstalledScriptedPrompts prompts;
    prompts.allowUnplanned();
    prompts.answerModal([&](QDialog& dialog) {
        auto& d = static_cast<TForm6&>(dialog);
        d.Edit2->setText(out);
        d.Button1->click();
        return d.result();
    });
    form->menuItem(QStringLiteral("UnZipAllfiles1"))->trigger();
    waitForIdle();
    // The three places the names would reach if they were followed literally.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("up.txt"))));
    EXPECT_FALSE(QFileInfo::exists(absolute));
    // The ordinary entry must still arrive, so refusing the whole archive would not pass.
    EXPECT_EQ(test::readFile(out + "/ok.txt"), QByteArray("fine"));
    // A wider sweep for paths not foreseen above: every .txt file under the temporary directory
    // has to lie inside out/. Files with other endings, such as the archives, are ignored.
    for (const QString& file : filesBelow(dir.path()))
        EXPECT_TRUE(file.startsWith(QLatin1String("out/")) || !file.endsWith(QLatin1String(".txt")))
            << file.toStdString();
}
