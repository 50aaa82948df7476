// New tar and 7z archives through the Add command of a real main window: the save and Add-files
// dialogs are answered by the scripted prompts, the work runs on the engine's worker and reports like
// a ZIP Add; what lands on disk is read with bsdtar.

#include "app/mainwindow.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"
#include "zip/ops/addfilesdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tarnwick;
using test::PromptKind;

namespace {

// Answers the Add-files dialog: selects exactly the rows of `captions`, sets the password, presses the
// confirm button.
std::function<int(QDialog&)> confirmAddFiles(const QStringList& captions, int method = 0,
                                             const QString& password = QString()) {
    // Captures by copy, because the dialog is answered after this function has returned and its
    // arguments are gone. The cast is unchecked, so the answer may be queued only where the next
    // modal dialog is a TForm2.
    return [=](QDialog& dialog) {
        auto& form2 = static_cast<TForm2&>(dialog);
        // Clearing first makes the selection exact, whatever rows the dialog had selected when it
        // opened.
        form2.listview2->clearSelection();
        for (int i = 0; i < form2.listview2->topLevelItemCount(); ++i)
            if (captions.contains(form2.listview2->topLevelItem(i)->text(0)))
                form2.listview2->topLevelItem(i)->setSelected(true);
        form2.ComboBox1->setCurrentIndex(method);
        form2.Edit7->setText(password);
        // click() runs the button's handlers before it returns, so the result read on the next
        // line is already the one they set.
        form2.Button3->click();
        return dialog.result();
    };
}

// Lists an archive's entries in sorted order, so tests need not know the order in which they were
// stored. If bsdtar fails, the placeholder entry makes the comparison fail visibly instead of
// looking like an empty archive.
QStringList bsdtarNames(const QString& archive) {
    QString listing;
    if (test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}, &listing) != 0)
        return {QStringLiteral("<unreadable>")};
    QStringList names = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Restores the process's current folder when the test ends (the commands move it).
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : m_saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_saved); }
    // Not copyable, since each copy would set the folder again when destroyed.
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    QString m_saved;
};

// Gives each test a started main window, a `work` folder with files to add and a separate `out`
// folder for the archives, so that an archive never turns up among its own input.
class AddWhole : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, which matters because `form` is still null
        // at this point.
        if (!test::haveProgram(QStringLiteral("bsdtar")))
            GTEST_SKIP() << "bsdtar is missing (scripts/setup installs libarchive-tools)";
        work = dir.mkdir(QStringLiteral("work"));
        out = dir.mkdir(QStringLiteral("out"));
        dir.write(QStringLiteral("work/A/a1.txt"), QByteArray(3000, 'a'));
        dir.write(QStringLiteral("work/A/sub/a2.txt"), "a2");
        dir.write(QStringLiteral("work/B/b1.txt"), "b1");
        dir.write(QStringLiteral("work/x.txt"), QByteArray(5000, 'x'));
        started = test::startForm(dir, {});
        form = started.form.get();
        form->Form10->CheckBox2->setChecked(false); // "StorePath" off: names relative to the folder
        // The rows "A" and "x.txt" picked in the dialog are entries of this folder. A test that
        // runs several commands has to set it again, since they move it.
        QDir::setCurrent(work);
    }

    // Idle means that the busy indicator is back at 0. Call it only after a command has started
    // its work, because it is also true before that.
    bool waitIdle() {
        return test::waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; });
    }

    // Members are destroyed in reverse order: the window goes first, then the temporary folder,
    // and the old current folder is restored last.
    CurrentFolderGuard folderGuard;
    test::TempDir dir;
    QString work;
    QString out;
    test::StartedForm started;
    // Points into `started`, which owns the window; never delete it.
    TForm1* form = nullptr;
};

TEST_F(AddWhole, CreatingATarOr7zArchiveWritesThatFormatAndReportsLikeAZipAdd) {
    for (const char* name : {"new.tar.gz", "new.TGZ", "new.tar.xz", "new.tar.zst", "new.7z"}) {
        SCOPED_TRACE(name);
        QDir::setCurrent(work);
        // An empty CurrentArchive makes the command ask for a new archive's name. Left set from
        // the previous round, it would count as adding to an open archive.
        form->CurrentArchive.clear();
        const QString target = out + QLatin1Char('/') + QString::fromLatin1(name);
        // Seen from the window's own event handlers, on the UI thread.
        QStringList fileEvents;
        int16_t completed = -1;
        auto fileStatus = form->XceedZip1->OnFileStatus;
        // Wraps the window's own handler and still calls it, so the window behaves as usual. The
        // original is captured by value and the test's locals by reference, which is why both
        // handlers are put back before the round ends.
        form->XceedZip1->OnFileStatus = [&, fileStatus](const QString& f, int64_t a, int64_t b, int64_t c,
                                                        int16_t d, int16_t e, bool done) {
            // Records a name only when the file is finished, so several progress reports for one
            // file still leave one entry.
            if (done)
                fileEvents << f;
            fileStatus(f, a, b, c, d, e, done);
        };
        auto processCompleted = form->XceedZip1->OnProcessCompleted;
        form->XceedZip1->OnProcessCompleted = [&, processCompleted](int64_t a, int64_t b, int64_t c,
                                                                    int64_t d, int64_t e, int64_t f,
                                                                    int64_t g, int16_t h, int16_t xResult) {
            // Completion is reported while the engine still counts as busy. Once waitIdle() sees
            // 0, `completed` has therefore been set.
            EXPECT_EQ(form->XceedZip1->BusyIndicator(), ZipBusy::Compressing);
            completed = xResult;
            processCompleted(a, b, c, d, e, f, g, h, xResult);
        };

        test::InstalledScriptedPrompts prompts;
        // Answers are given in the order the command asks: first the save dialog, then the
        // Add-files dialog.
        prompts.answerFile(target).answerModal(confirmAddFiles({"A", "x.txt"}));
        form->menuItem(QStringLiteral("AddandUpdateallfiles1"))->trigger();
        // The command has returned but the work is not over: the panel and the running timer show
        // the state in between, so both must be checked before waiting.
        EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));
        EXPECT_TRUE(form->Timer1->isActive());
        ASSERT_TRUE(waitIdle());
        form->XceedZip1->OnFileStatus = fileStatus;
        form->XceedZip1->OnProcessCompleted = processCompleted;

        EXPECT_EQ(completed, ZipResult::Success);
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
        // "StorePath" off keeps only the file names, as for a ZIP.
        const QStringList names = {QStringLiteral("a1.txt"), QStringLiteral("a2.txt"),
                                   QStringLiteral("x.txt")};
        // Folder A is followed into `sub`, hence a2.txt. b1.txt is missing because B was not
        // selected.
        EXPECT_EQ(bsdtarNames(target), names);
        fileEvents.sort();
        EXPECT_EQ(fileEvents, names);
        EXPECT_FALSE(form->Timer1->isActive());
        // Nothing of ours stays beside it: no temporary file, no lock.
        const QStringList hidden =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(hidden.filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());
    }
}

TEST_F(AddWhole, TheDialogsLevelReachesTheArchive) {
    if (!test::haveProgram(QStringLiteral("7z")))
        GTEST_SKIP() << "7z is missing";
    form->CurrentArchive.clear();
    const QString target = out + QStringLiteral("/stored.7z");
    test::InstalledScriptedPrompts prompts;
    // The 8 is the index in the dialog's method list that confirmAddFiles() sets.
    prompts.answerFile(target).answerModal(confirmAddFiles({"x.txt"}, 8)); // "Store"
    form->AddandUpdateallfiles1Click(nullptr);
    ASSERT_TRUE(waitIdle());
    QString slt;
    ASSERT_EQ(
        test::runProgram(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), target}, &slt),
        0);
    // 7z names the method "Copy" for data stored uncompressed. Asking for the method is a firmer
    // test than comparing sizes.
    EXPECT_TRUE(slt.contains(QStringLiteral("Method = Copy"))) << slt.toStdString();
}

TEST_F(AddWhole, AnOldFileOfTheChosenNameIsReplacedOnlyByACompleteArchive) {
    const QString target = out + QStringLiteral("/over.tar.xz");
    test::writeRawFile(QFile::encodeName(target), "old bytes");
    form->CurrentArchive.clear();
    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(target).answerModal(confirmAddFiles({"x.txt"}));
    form->AddandUpdateallfiles1Click(nullptr);
    // Checked after the command returns and before waiting: the old file must still be whole while
    // the new archive is being made.
    EXPECT_EQ(test::readFile(target), QByteArray("old bytes"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(bsdtarNames(target), QStringList{QStringLiteral("x.txt")});
}

TEST_F(AddWhole, APasswordOrASplitForATarOr7zArchiveIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        QString password;
        bool split;
    };
    const Case cases[] = {{"password", QStringLiteral("secret"), false}, {"split", QString(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->CurrentArchive.clear();
        const QString target = out + QStringLiteral("/refused.7z");
        test::InstalledScriptedPrompts prompts;
        // Ticks the split box and then hands over to the usual answer, which confirms the dialog.
        // In the password case the box is explicitly unticked, so each round tests one reason for
        // refusal.
        prompts.answerFile(target).answerModal([&](QDialog& dialog) {
            static_cast<TForm2&>(dialog).CheckBox1->setChecked(c.split);
            return confirmAddFiles({"x.txt"}, 0, c.password)(dialog);
        });
        form->AddandUpdateallfiles1Click(nullptr);
        ASSERT_TRUE(waitIdle());
        // Comparing the whole list also proves that exactly one message appeared.
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral("Error: A password and a custom split can be used only for ZIP "
                                             "archives. No archive was created.")});
        EXPECT_FALSE(QFileInfo::exists(target));
        // A refused archive must not become the current one, or the next Add would treat a file
        // that does not exist as open.
        EXPECT_TRUE(form->CurrentArchive.isEmpty());
        EXPECT_FALSE(form->Timer1->isActive());
    }
}

TEST_F(AddWhole, AddingToAnOpenTarOr7zArchiveSaysItCannotBeChanged) {
    const QString archive = out + QStringLiteral("/open.tar.gz");
    // "-C" makes bsdtar change to the work folder first, so the entry is stored as plain x.txt.
    ASSERT_EQ(
        test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                                                    work, QStringLiteral("x.txt")}),
        0);
    const QByteArray before = test::readFile(archive);
    // Setting the name directly stands for having opened the archive, so the command takes the
    // path for an existing one and asks for no file name.
    form->CurrentArchive = archive;
    test::InstalledScriptedPrompts prompts;
    form->AddandUpdateallfiles1Click(nullptr);
    EXPECT_TRUE(prompts.recordsOf(PromptKind::Modal).empty()); // the Add-files dialog never opens
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral(
                  "Tarnwick 1.5: This archive's format (TAR.GZ) can be read but not changed.")});
    EXPECT_EQ(test::readFile(archive), before);
    // No wait is needed here: the refusal comes before any work starts, so the engine is idle as
    // soon as the command returns.
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
}

} // namespace
