/*
 * Runs the delete command of the archive view from end to end and checks the outcome three ways:
 * in the view, in the engine's properties and in the zip itself as read back by Python. The
 * fixture opens a fresh four-entry archive for each test. A test selects entries, plans the answer
 * to the modal dialog, then sets the command off by key, menu item, button or direct call. The
 * plan has to come first, because the trigger returns only once the dialog has been answered. The
 * removal is finished by then too, so nothing here waits for the engine before checking the
 * result.
 */
#include "commandtesting.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/deletedialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Both the contents and the expected view order. The name b.txt occurs at the top level and inside
// docs, so a removal that matched by file name alone would show up as one entry too many gone.
const QStringList kEntries = {"docs/a.txt", "docs/b.txt", "b.txt", "c.txt"};

class DeleteCommand : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
    // non-null form that lists exactly kEntries.
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("work.zip"));
        ASSERT_TRUE(test::makeZipWithPython(
            archive, {{"docs/a.txt", 3000}, {"docs/b.txt", 1200}, {"b.txt", 800}, {"c.txt", 500}}));
        started = test::startForm(dir, {});
        form = started.form.get();
        test::openInView(*form, archive);
        ASSERT_EQ(test::viewPaths(*form), kEntries);
    }

    // What the Delete dialog shows when it opens.
    struct Look {
        QString label;
        bool okShown = false;
        bool abortShown = false;
    };
    // The cast is unchecked, so this may only be given the delete dialog. It must also be called
    // while the dialog is open, since isVisible() is false for a button whose window is hidden.
    static Look lookOf(QDialog& dialog) {
        auto& d = static_cast<TForm3&>(dialog);
        return {d.Label1->text(), d.Button1->isVisible(), d.Button2->isVisible()};
    }

    // Members are destroyed in reverse order, so the form goes before the directory that holds its
    // archive. Keep dir declared ahead of started.
    test::TempDir dir;
    QString archive;
    test::StartedForm started;
    // Borrowed from started, which owns the form; never delete it here.
    TForm1* form = nullptr;
};

} // namespace

TEST_F(DeleteCommand, DelRemovesExactlyTheSelectedEntriesAndListsTheArchiveAgain) {
    test::InstalledScriptedPrompts prompts;
    // The setting says no temporary file; the removal uses one all the same.
    form->XceedZip1->UseTempFile = false;
    // Named in the opposite order to the view's, so that the queue check further down can tell
    // view order from selection order.
    test::selectEntries(*form, {"b.txt", "docs/a.txt"});
    Look asked;
    QString queued, zipFilename;
    bool useTempFile = false;
    bool labelWhileRemoving = false;
    // Wraps the handler already installed. The init-capture copies the old one before the
    // assignment replaces it, and the wrapper passes each call on, so the form's own status
    // handling still runs. The flag is overwritten on each call, so it reflects the last status
    // report.
    form->XceedZip1->OnFileStatus =
        [&, original = form->XceedZip1->OnFileStatus](const QString& name, int64_t a, int64_t b, int64_t c,
                                                      int16_t d, int16_t e, bool f) {
            // The working look is on while the engine removes.
            labelWhileRemoving = form->Form3->Label1->text() == QStringLiteral("Deleting files...") &&
                                 !form->Form3->Button1->isVisible() && !form->Form3->Button2->isVisible();
            if (original)
                original(name, a, b, c, d, e, f);
        };
    // Runs while the dialog is open. Reading the engine's properties here, before OK is clicked,
    // shows that the command has filled the queue, set the archive name and switched the temporary
    // file on before it asks.
    prompts.answerModal([&](QDialog& dialog) {
        asked = lookOf(dialog);
        queued = form->XceedZip1->FilesToProcess;
        zipFilename = form->XceedZip1->ZipFilename;
        useTempFile = form->XceedZip1->UseTempFile;
        static_cast<TForm3&>(dialog).Button1->click();
        return dialog.result();
    });
    // Keyboard focus takes effect only in an active window, so activation is awaited before the
    // list gets the focus and the key.
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 120000)); // a bound far above any load
    form->listview1->setFocus();
    QTest::keyClick(form->listview1, Qt::Key_Delete);

    // Fatal on purpose: the next lines call front(), which is undefined on an empty list.
    ASSERT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
    EXPECT_EQ(prompts.records().front().dialogClass, QStringLiteral("TForm3"));
    EXPECT_EQ(prompts.records().front().dialogTitle, QStringLiteral("Delete files"));
    EXPECT_EQ(asked.label, QStringLiteral("Delete selected files ?"));
    EXPECT_TRUE(asked.okShown && asked.abortShown);
    // The view's order, top to bottom, with the names as the "Path" column holds them, each
    // standing for exactly its entry.
    EXPECT_EQ(queued, test::exactlyQueued({"docs/a.txt", "b.txt"}));
    EXPECT_EQ(zipFilename, archive);
    EXPECT_TRUE(useTempFile);
    EXPECT_TRUE(labelWhileRemoving);
    // The removal succeeded silently and the view shows what is left.
    EXPECT_TRUE(prompts.messageTexts().isEmpty())
        << prompts.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(test::viewPaths(*form), (QStringList{"docs/b.txt", "c.txt"}));
    // The archive was already changed when the key press returned, without any wait, yet
    // background processing must read as on afterwards, as the extraction commands depend on it.
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
    EXPECT_FALSE(form->Form3->isVisible());
    const test::PythonView after = test::readWithPython(archive);
    ASSERT_TRUE(after.readable);
    EXPECT_EQ(after.names, (QStringList{"docs/b.txt", "c.txt"}));
    EXPECT_TRUE(after.intact);
    // An extra opinion on the archive's structure, taken only on machines where unzip is
    // installed.
    if (test::haveProgram(QStringLiteral("unzip"))) {
        EXPECT_TRUE(test::unzipTestsGood(archive));
    }

    // The next use starts in the asking look again; "Abort" this time.
    test::selectEntries(*form, {"c.txt"});
    // Both flags start as false, so the checks below also fail if the dialog never opens.
    Look again;
    prompts.answerModal([&](QDialog& dialog) {
        again = lookOf(dialog);
        static_cast<TForm3&>(dialog).Button2->click();
        return dialog.result();
    });
    form->menuItem(QStringLiteral("Removefiles2"))->trigger();
    EXPECT_EQ(again.label, QStringLiteral("Delete selected files ?"));
    EXPECT_TRUE(again.okShown && again.abortShown);
    EXPECT_EQ(test::readWithPython(archive).names, (QStringList{"docs/b.txt", "c.txt"}));
}

TEST_F(DeleteCommand, AbortLeavesTheArchiveByteForByteAndTheViewAsItWas) {
    test::InstalledScriptedPrompts prompts;
    // Whole file contents are compared rather than entry names, so even a rewrite that kept the
    // same entries would be noticed.
    const QByteArray before = test::readFile(archive);
    test::selectEntries(*form, {"docs/b.txt"});
    prompts.answerModal([](QDialog& dialog) {
        static_cast<TForm3&>(dialog).Button2->click();
        return dialog.result();
    });
    form->outlookButton(QStringLiteral("Delete"))->click();
    EXPECT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
    EXPECT_TRUE(prompts.messageTexts().isEmpty());
    EXPECT_EQ(test::readFile(archive), before);
    EXPECT_EQ(test::viewPaths(*form), kEntries);
    // The names stay queued until the next command sets its own.
    EXPECT_EQ(form->XceedZip1->FilesToProcess, test::exactlyQueued({"docs/b.txt"}));
}

TEST_F(DeleteCommand, TheTopLevelNameNeverTakesTheEntryOfThatNameInAFolder) {
    test::InstalledScriptedPrompts prompts;
    // Selects the top-level b.txt only. Taken as a mask without a folder, that name could also hit
    // docs/b.txt, which therefore has to be among the three entries left.
    test::selectEntries(*form, {"b.txt"});
    prompts.answerModal([](QDialog& dialog) {
        static_cast<TForm3&>(dialog).Button1->click();
        return dialog.result();
    });
    form->menuItem(QStringLiteral("RemovefilesDEL1"))->trigger();
    EXPECT_EQ(test::readWithPython(archive).names, (QStringList{"docs/a.txt", "docs/b.txt", "c.txt"}));
    EXPECT_EQ(test::viewPaths(*form), (QStringList{"docs/a.txt", "docs/b.txt", "c.txt"}));
}

TEST_F(DeleteCommand, NamesThatLookLikeMasksDeleteOnlyTheirOwnEntries) {
    // As the view lists them: a backslash inside an entry name is read as a folder separator.
    const QStringList listed = {"a*.txt",  "ab.txt", "ac.txt",      "docs/a.txt",  "q?.txt",        "qx.txt",
                                "[x].txt", "x.txt",  "st*r/in.txt", "stXr/in.txt", "back/slash.txt"};
    const struct {
        const char* what;
        QStringList selected;
    } cases[] = {
        {"a star", {"a*.txt"}},
        {"a question mark", {"q?.txt"}},
        {"brackets", {"[x].txt"}},
        {"a star in a folder name", {"st*r/in.txt"}},
        {"a backslash", {"back/slash.txt"}},
        {"several at once", {"a*.txt", "q?.txt", "[x].txt"}},
    };
    // Each case rebuilds the archive under the same path, since the case before it removed
    // entries. Only back/slash.txt is stored differently from how it is listed: the zip gets a
    // real backslash.
    for (const auto& c : cases) {
        std::vector<test::PlannedEntry> entries;
        for (const QString& name : listed)
            entries.push_back({name == "back/slash.txt" ? QStringLiteral("back\\slash.txt") : name, 100});
        ASSERT_TRUE(test::makeZipWithPython(archive, entries));
        test::openInView(*form, archive);
        ASSERT_EQ(test::viewPaths(*form), listed) << c.what;
        test::selectEntries(*form, c.selected);
        // Created anew in each round, so the message check covers this case alone.
        test::InstalledScriptedPrompts prompts;
        prompts.answerModal([](QDialog& dialog) {
            static_cast<TForm3&>(dialog).Button1->click();
            return dialog.result();
        });
        form->menuItem(QStringLiteral("RemovefilesDEL1"))->trigger();
        // removeAll compares whole strings, not patterns. For the last case, 11 listed names less
        // 3 selected leave 8.
        QStringList left = listed;
        for (const QString& name : c.selected)
            left.removeAll(name);
        EXPECT_EQ(test::viewPaths(*form), left) << c.what;
        // Only the counts are compared, because the entry stored with a backslash does not read
        // back under the name the view shows.
        EXPECT_EQ(test::readWithPython(archive).names.size(), left.size()) << c.what;
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << c.what;
    }
}

TEST_F(DeleteCommand, AFailedRemovalIsReportedAndTheArchiveListedAgain) {
    test::InstalledScriptedPrompts prompts;
    // The selection has to be made while the file still exists; the command then starts from a
    // view that no longer matches the disk.
    test::selectEntries(*form, {"c.txt"});
    // The archive went away after it was listed.
    ASSERT_TRUE(QFile::remove(archive));
    prompts.answerModal([](QDialog& dialog) {
        static_cast<TForm3&>(dialog).Button1->click();
        return dialog.result();
    });
    form->RemovefilesDEL1Click(form);
    // The expected text is built from the engine's own description of the error, so rewording that
    // description does not break the test.
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{"Tarnwick 1.5: " + form->XceedZip1->DescribeError(0, ZipResult::ArchiveNotFound)});
    // Listing again finds no file, so the rows go, but the archive view itself stays in front. The
    // failed removal must not leave a new file at the old path either.
    EXPECT_TRUE(test::viewPaths(*form).isEmpty());
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(DeleteCommand, RefusalsAskNothingAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QStringList messages;
    };
    // Splitting alters the file and nothing restores it between rounds, so a case added after that
    // one would open the altered archive.
    const std::vector<Case> cases = {
        {"the browser view is shown", [&] { form->showBrowserView(); }, {}},
        {"the archive is split over several disks",
         [&] { ASSERT_TRUE(test::markAsSplit(archive)); },
         {"Not Allowed: Sorry, cannot delete file(s) from splitted archive"}},
    };
    for (const Case& c : cases) {
        test::openInView(*form, archive);
        test::selectEntries(*form, {"c.txt"});
        // The order matters: the entry is selected while deleting would still be allowed, then the
        // obstacle is set up, and only then are the bytes recorded, because marking the archive as
        // split changes them.
        c.arrange();
        const QByteArray before = test::readFile(archive);
        // A leftover value that cannot be mistaken for a selection. The check below accepts it
        // kept or cleared, as long as c.txt was not queued.
        form->XceedZip1->FilesToProcess = QStringLiteral("left by an earlier command");
        test::InstalledScriptedPrompts prompts;
        form->RemovefilesDEL1Click(form);
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.what;
        EXPECT_TRUE(prompts.recordsOf(test::PromptKind::Modal).empty()) << c.what;
        EXPECT_FALSE(form->XceedZip1->FilesToProcess.contains(QStringLiteral("c.txt"))) << c.what;
        EXPECT_EQ(test::readFile(archive), before) << c.what;
    }
}

TEST_F(DeleteCommand, WhileTheEngineWorksTheCommandOnlySaysSo) {
    bool asked = false;
    // The callback runs during an extraction. Both ran and asked are checked, so the test cannot
    // pass when the callback was skipped.
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        test::InstalledScriptedPrompts prompts;
        test::selectEntries(*form, {"c.txt"});
        form->RemovefilesDEL1Click(form);
        EXPECT_EQ(prompts.messageTexts(), QStringList{"Not Allowed: Some operation running..."});
        // One record in total means the message was the only prompt and no dialog opened.
        EXPECT_EQ(prompts.records().size(), 1u);
        asked = true;
    });
    EXPECT_TRUE(ran && asked);
    EXPECT_EQ(test::readWithPython(archive).names, kEntries);
}

TEST_F(DeleteCommand, TheDialogIsFixedWithoutCloseBoxAndEscapeDoesNotCloseIt) {
    TForm3& dialog = *form->Form3;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete files"));
    // Equal minimum and maximum sizes are what make the window fixed.
    EXPECT_EQ(dialog.minimumSize(), QSize(326, 84));
    EXPECT_EQ(dialog.maximumSize(), QSize(326, 84));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Abort"));
    // Shown without a modal loop, so the test keeps control. QDialog normally rejects on Escape
    // and hides on close(); both must leave this one open, so that only its buttons end it.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    dialog.Button2->click();
    EXPECT_FALSE(dialog.isVisible());
    // Rejected is 0, which is also the result of a dialog nobody has answered, so the visibility
    // check above is the one that proves the button worked.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
