/*
 * Drives the test and repair commands of a started TForm1 through its menu items, button and
 * handlers, and judges them by the messages shown, the engine's properties and the bytes on disk.
 * The fixture builds one intact archive; a test passes it on as it is or derives a damaged copy.
 * Answers are queued in the scripted prompts before a command is triggered, since the command
 * consumes them while it runs. Tests of the open archive finish in the background, so
 * waitUntilIdle comes before their messages are checked, while repairs are checked as soon as the
 * command returns. The last test needs no form and checks repairOutcomeText alone.
 */
#include "commandtesting.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/testrepair.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>

#include <optional>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Prefix of ordinary messages as the scripted prompts report them, title and text in one string.
// Refusals carry "Not Allowed: " instead, so a comparison also tells the two kinds apart.
const QString kPlain = QStringLiteral("Tarnwick 1.5: ");
// Has to match the names that SetUp writes, in the same order, because the repaired copy and the
// view are both compared with this list as a whole.
const QStringList kEntries = {"docs/a.txt", "docs/b.txt", "c.txt"};

class TestAndRepair : public ::testing::Test {
protected:
    // A fatal failure here, such as a missing Python, keeps googletest from running the test body,
    // so the tests may use form without checking it for null.
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("work.zip"));
        // Stored, not compressed, so that the text of the entries appears literally in the
        // archive's bytes and damagedCopy can find it there.
        ASSERT_TRUE(test::makeZipWithPython(archive,
                                            {{"docs/a.txt", 3000}, {"docs/b.txt", 1200}, {"c.txt", 500}},
                                            /*stored=*/true));
        started = test::startForm(dir, {});
        form = started.form.get();
    }

    // Waits until the background operation of XceedZip1 has completed.
    void waitUntilIdle() {
        // A failed ASSERT in a helper returns from the helper only. After a timeout the test is
        // marked as failed, but the calling test still runs on to its own checks.
        ASSERT_TRUE(test::waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; }));
    }

    // A copy of the archive whose first entry's data has one byte changed (its CRC no longer matches).
    QString damagedCopy() {
        const QString path = dir.filePath(QStringLiteral("damaged.zip"));
        QByteArray bytes = test::readFile(archive);
        // The first match lies in the data of docs/a.txt, because that entry is written first. The
        // byte changed below is the fourth letter, so "tarnwick" becomes "tarXwick" while headers
        // and sizes stay as they were.
        const qsizetype at = bytes.indexOf("tarnwick");
        EXPECT_GT(at, 0);
        bytes[at + 3] = 'X';
        // The destructor closes the file on return, so the bytes are on disk before a caller opens
        // the path.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return path;
    }

    // Members are destroyed in reverse order, so the form goes before the folder it works in. For
    // the same reason started has to stay below dir.
    test::TempDir dir;
    QString archive;
    test::StartedForm started;
    // Borrowed from started, which owns the form.
    TForm1* form = nullptr;
};

} // namespace

// ---- Testing the open archive ----------------------------------------------------------------------

TEST_F(TestAndRepair, TestWithoutAnOpenArchiveAsksToOpenOneInEitherView) {
    for (bool archiveView : {true, false}) {
        // A fresh recorder for each view, so the message of the first pass cannot satisfy the
        // check of the second.
        test::InstalledScriptedPrompts prompts;
        if (archiveView)
            form->showArchiveView();
        else
            form->showBrowserView();
        form->menuItem(QStringLiteral("Testfiles1"))->trigger();
        EXPECT_EQ(prompts.messageTexts(), QStringList{"Not Allowed: Please, open archive first."});
        // The engine is idle right after the refusal, which shows that no background operation was
        // started.
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    }
}

TEST_F(TestAndRepair, TestReadsEveryEntryAndReportsOnlyADamagedOne) {
    const QString damaged = damagedCopy();
    // One run of a test command. The member archive hides the fixture's archive inside this
    // struct, and an empty messages list means that a good archive is tested without any message.
    struct Case {
        const char* what;
        const char* item;
        bool browserView;
        QString archive;
        QStringList messages;
    };
    // The expected text comes from the engine's own DescribeError, so rewording an engine message
    // does not break these cases.
    const std::vector<Case> cases = {
        {"&Test on a good archive", "Testfiles1", false, archive, {}},
        {"&Test file on a good archive", "Testarchive1", false, archive, {}},
        {"&Test on a damaged archive",
         "Testfiles1",
         false,
         damaged,
         {kPlain + form->XceedZip1->DescribeError(0, ZipResult::EntryDamaged)}},
        {"&Test file on a damaged archive",
         "Testarchive1",
         false,
         damaged,
         {kPlain + form->XceedZip1->DescribeError(0, ZipResult::EntryDamaged)}},
        // "&Browser Mode" keeps the archive that was open last; the test still finds it.
        {"&Test in the browser view",
         "Testfiles1",
         true,
         damaged,
         {kPlain + form->XceedZip1->DescribeError(0, ZipResult::EntryDamaged)}},
    };
    for (const Case& c : cases) {
        // The archive is opened in the archive view first even for the browser case, because that
        // case depends on an archive having been open before the view changes.
        test::openInView(*form, c.archive);
        if (c.browserView)
            form->showBrowserView();
        // Filters left by an earlier command do not hide entries from the test.
        form->XceedZip1->MinSizeToProcess = 100000;
        // Installed after the archive is open, so that only messages of the test command itself
        // are recorded.
        test::InstalledScriptedPrompts prompts;
        form->menuItem(QString::fromLatin1(c.item))->trigger();
        // Checked before waiting, as the command must set both properties before it starts the
        // engine. The filter of 100000 bytes exceeds the largest entry, 3000 bytes, so if it
        // stayed in force the damaged entry would be passed over and its message would be missing.
        EXPECT_EQ(form->XceedZip1->ZipFilename, c.archive) << c.what;
        EXPECT_EQ(form->XceedZip1->FilesToProcess, QStringLiteral("*")) << c.what;
        waitUntilIdle();
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.what;
        // Takes the size filter away again, so the next case opens its archive without it.
        form->XceedZip1->MinSizeToProcess = 0;
    }
}

TEST_F(TestAndRepair, TestAsksForThePasswordOfAnEncryptedEntry) {
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    // The archive is made by the zip program because the entry must be encrypted. The program runs
    // inside src, so the entry is named secret.txt without a folder.
    const QString locked = dir.filePath(QStringLiteral("locked.zip"));
    dir.write(QStringLiteral("src/secret.txt"), QByteArray(4000, 's'));
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), locked,
                                QStringLiteral("secret.txt")},
                               nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    // An answer of nullopt stands for a cancelled question, which differs from an empty password.
    struct Case {
        const char* what;
        std::optional<QString> answer;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"the right password", QStringLiteral("pw"), {}},
        {"the question cancelled",
         std::nullopt,
         {kPlain + form->XceedZip1->DescribeError(0, ZipResult::BadPassword)}},
    };
    for (const Case& c : cases) {
        test::openInView(*form, locked);
        // Without this the password given in the first case could still be set in the second, and
        // the question that the case wants to cancel might not come up.
        form->XceedZip1->EncryptionPassword.clear();
        test::InstalledScriptedPrompts prompts;
        prompts.answerInput(c.answer);
        form->Testfiles1Click(form);
        waitUntilIdle();
        const auto inputs = prompts.recordsOf(test::PromptKind::Input);
        // Exactly one question is expected, also after a cancel, which must end in the BadPassword
        // message and not in a second question. It is an ASSERT because inputs[0] is read next.
        ASSERT_EQ(inputs.size(), 1u) << c.what;
        EXPECT_TRUE(inputs[0].input.secret) << c.what;
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.what;
    }
}

TEST_F(TestAndRepair, TestWhileTheEngineWorksOnlySaysSo) {
    test::openInView(*form, archive);
    // Set at the end of the callback. Without the flag, a callback that was not run would skip its
    // checks and the test would still pass.
    bool asked = false;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        // Lives only inside the callback, so what the surrounding extraction reports after it is
        // not counted.
        test::InstalledScriptedPrompts prompts;
        form->Testfiles1Click(form);
        EXPECT_EQ(prompts.messageTexts(), QStringList{"Not Allowed: Some operations running..."});
        asked = true;
    });
    EXPECT_TRUE(ran && asked);
}

// ---- Repairing -------------------------------------------------------------------------------------

TEST_F(TestAndRepair, RepairOffersRepairZipWritesAPlainZipAndLeavesTheViewAlone) {
    test::openInView(*form, archive);
    const QStringList rowsBefore = test::viewPaths(*form);
    // An exact copy of the good archive in spite of the variable's name, so the repair loses
    // nothing and the plain success message is due.
    const QString damaged = dir.write(QStringLiteral("in/old.zip"), test::readFile(archive));
    const QString destination = dir.filePath(QStringLiteral("REPAIR.ZIP"));
    // A self-extractor made before leaves its module set in the engine.
    form->XceedZip1->SfxBinaryModule = dir.write(QStringLiteral("module.bin"), QByteArray(4096, 'M'));
    test::InstalledScriptedPrompts prompts;
    // Answers are used up in the order given: first the archive to open, then the name to save
    // under. Swapped, they would make the missing REPAIR.ZIP the source.
    prompts.answerFile(damaged).answerFile(destination);
    form->outlookButton(QStringLiteral("Repair"))->click();

    const auto files = prompts.recordsOf(test::PromptKind::FileDialog);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file.mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(files[0].file.title, QStringLiteral("Select Archive to Repair"));
    EXPECT_EQ(files[0].file.filter, QStringLiteral("Archive|*.ZIP"));
    EXPECT_EQ(files[1].file.mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(files[1].file.title, QStringLiteral("Repaired file Saved As"));
    EXPECT_EQ(files[1].file.fileName, QStringLiteral("REPAIR.ZIP"));
    EXPECT_EQ(files[1].file.filter, QStringLiteral("Standard ZIP Archive|*.ZIP"));
    EXPECT_EQ(files[1].file.defaultExtension, QStringLiteral("ZIP"));
    // No wait precedes this check, so the repair has to be complete when the click returns. A full
    // success gives one message, whereas losses and failures give two.
    EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + "Archive repaired..."});

    // A plain ZIP, not the module with an archive behind it.
    EXPECT_TRUE(test::readFile(destination).startsWith(QByteArray("PK\x03\x04", 4)));
    // The repair command leaves the property cleared; it is not put back to the module.
    EXPECT_TRUE(form->XceedZip1->SfxBinaryModule.isEmpty());
    const test::PythonView copy = test::readWithPython(destination);
    ASSERT_TRUE(copy.readable);
    EXPECT_EQ(copy.names, kEntries);
    EXPECT_TRUE(copy.intact);
    if (test::haveProgram(QStringLiteral("unzip"))) {
        EXPECT_TRUE(test::unzipTestsGood(destination));
    }
    // The source may be read but not changed by the repair.
    EXPECT_EQ(test::readFile(damaged), test::readFile(archive));
    // Background processing must be on again after the command, since the archive test relies on
    // running in the background.
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
    EXPECT_EQ(form->CurrentArchive, archive);
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_EQ(test::viewPaths(*form), rowsBefore);
}

TEST_F(TestAndRepair, ARepairThatLeftEntriesOutIsNeverCalledRepaired) {
    test::openInView(*form, archive);
    // docs/a.txt no longer matches its CRC here, so it is the one entry the repair must leave out;
    // the other two survive.
    const QString damaged = damagedCopy();
    const QString destination = dir.filePath(QStringLiteral("REPAIR.ZIP"));
    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(damaged).answerFile(destination);
    form->Repair1Click(form);
    const QString losses = form->XceedZip1->DescribeError(0, ZipResult::RepairedWithLosses);
    // The completion reports the engine's text; the command says the copy is incomplete.
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{kPlain + losses, kPlain + "Archive partly repaired. " + losses}));
    const test::PythonView copy = test::readWithPython(destination);
    ASSERT_TRUE(copy.readable);
    EXPECT_EQ(copy.names, (QStringList{"docs/b.txt", "c.txt"}));
    EXPECT_TRUE(copy.intact);
    if (test::haveProgram(QStringLiteral("unzip"))) {
        EXPECT_TRUE(test::unzipTestsGood(destination));
    }

    // Nothing recoverable: no copy, and a failure with its code.
    const QString lost = dir.filePath(QStringLiteral("lost.zip"));
    ASSERT_TRUE(test::makeZipWithPython(lost, {{"only.txt", 2000}}, /*stored=*/true));
    QByteArray bytes = test::readFile(lost);
    // The only entry is damaged in its third letter, giving "taXnwick". With nothing left to
    // recover, the result is a failure and not a partial repair.
    bytes[bytes.indexOf("tarnwick") + 2] = 'X';
    dir.write(QStringLiteral("lost.zip"), bytes);
    const QString nothing = dir.filePath(QStringLiteral("NOTHING.ZIP"));
    // Drops the two messages of the first repair, so the count below covers the second alone.
    prompts.clear();
    prompts.answerFile(lost).answerFile(nothing);
    form->Repair1Click(form);
    // The engine's completion text comes first and the command's own line last, hence back() for
    // the code. ASSERT protects that call from an empty list.
    ASSERT_EQ(prompts.messageTexts().size(), 2);
    EXPECT_EQ(prompts.messageTexts().back(), kPlain + "Unsuccessful. Error # 202");
    EXPECT_FALSE(QFile::exists(nothing));
    EXPECT_EQ(form->CurrentArchive, archive);
    EXPECT_EQ(test::viewPaths(*form), kEntries);
}

TEST_F(TestAndRepair, RepairReportsAFailureWithItsCode) {
    test::openInView(*form, archive);
    // 750 bytes of text with a .zip name: the content decides, not the extension. Compare code 201
    // here with 202 above, where the file is a ZIP but nothing can be saved from it.
    const QString notZip =
        dir.write(QStringLiteral("notes.zip"), QByteArray("just some text\n").repeated(50));
    const QString destination = dir.filePath(QStringLiteral("REPAIR.ZIP"));
    test::InstalledScriptedPrompts prompts;
    prompts.answerFile(notZip).answerFile(destination);
    form->menuItem(QStringLiteral("Repair1"))->trigger();
    // The completion reports the engine's text, then the command its code.
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{kPlain + form->XceedZip1->DescribeError(0, ZipResult::NotAZip),
                           kPlain + "Unsuccessful. Error # 201"}));
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_EQ(form->CurrentArchive, archive);
    EXPECT_EQ(test::viewPaths(*form), kEntries);
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
}

TEST_F(TestAndRepair, RepairRefusesToWriteOverTheDamagedArchiveItself) {
    // The bytes are compared after each attempt, because a refusal that came after the file was
    // opened for writing would already have destroyed the archive.
    const QByteArray before = test::readFile(archive);
    const QString link = dir.filePath(QStringLiteral("link.zip"));
    ASSERT_TRUE(QFile::link(archive, link));
    // Three spellings of one file: the same path, a detour through a subfolder and a link.
    // Comparing the path strings would catch only the first.
    for (const QString& destination : {archive, dir.filePath(QStringLiteral("sub/../work.zip")), link}) {
        // The subfolder must exist for the system to resolve "sub/../work.zip" to the archive.
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        test::InstalledScriptedPrompts prompts;
        prompts.answerFile(archive).answerFile(destination);
        form->Repair1Click(form);
        // One message only: unlike the failures above, this refusal is not preceded by a
        // completion text from the engine.
        ASSERT_EQ(prompts.messageTexts().size(), 1) << destination.toStdString();
        EXPECT_TRUE(prompts.messageTexts().front().startsWith(
            kPlain + "The repaired copy cannot be saved over the damaged archive itself."));
        EXPECT_EQ(test::readFile(archive), before);
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    }
}

TEST_F(TestAndRepair, CancelledDialogsDoNothing) {
    const QString destination = dir.filePath(QStringLiteral("REPAIR.ZIP"));
    {
        test::InstalledScriptedPrompts prompts;
        prompts.cancelFile();
        form->Repair1Click(form);
        // The single record is the cancelled open dialog itself, so neither a save dialog nor a
        // message followed it.
        EXPECT_EQ(prompts.records().size(), 1u);
    }
    {
        test::InstalledScriptedPrompts prompts;
        prompts.answerFile(archive).cancelFile();
        form->Repair1Click(form);
        EXPECT_EQ(prompts.records().size(), 2u);
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
        // The chosen archive stays set in the engine.
        EXPECT_EQ(form->XceedZip1->ZipFilename, archive);
    }
    EXPECT_FALSE(QFile::exists(destination));
}

TEST_F(TestAndRepair, RepairDamagedArchiveStartsInTheBrowsersFolderAndLaterRepairsToo) {
    // The current folder belongs to the whole process, so a change left behind would reach later
    // tests.
    test::CurrentFolderGuard folderGuard;
    const QString browsed = dir.mkdir(QStringLiteral("browsed"));
    ASSERT_TRUE(QDir::setCurrent(browsed));
    test::InstalledScriptedPrompts prompts;
    // Two cancels for two commands: each ends at its open dialog, and only the folder offered
    // there matters.
    prompts.cancelFile().cancelFile();
    form->menuItem(QStringLiteral("RepairbrokenArchive1"))->trigger();
    // The current folder moves away between the commands. The second dialog still has to offer the
    // browsed folder, which proves that it was kept and not read afresh.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    form->menuItem(QStringLiteral("Repair1"))->trigger();
    const auto files = prompts.recordsOf(test::PromptKind::FileDialog);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file.folder, QDir::cleanPath(browsed));
    EXPECT_EQ(files[1].file.folder, QDir::cleanPath(browsed));
}

TEST_F(TestAndRepair, RepairWhileTheEngineWorksReportsTheBusyCode) {
    const QString destination = dir.filePath(QStringLiteral("REPAIR.ZIP"));
    bool asked = false;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        test::InstalledScriptedPrompts prompts;
        // Both dialogs are answered although the engine is busy, because the busy state shows only
        // when the repair is started, after the choices.
        prompts.answerFile(archive).answerFile(destination);
        form->Repair1Click(form);
        EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + "Unsuccessful. Error # 100"});
        // The refused repair must not leave background processing switched off.
        EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
        asked = true;
    });
    EXPECT_TRUE(ran && asked);
    EXPECT_FALSE(QFile::exists(destination));
}

TEST(RepairOutcome, OnlyACompleteCopyIsCalledRepaired) {
    const ZipEngine engine;
    // Codes with the exact line expected for each. The texts have no title in front, as
    // repairOutcomeText returns the bare message. The negative code shows that the sign is kept in
    // the number.
    const struct {
        int16_t code;
        QString text;
    } cases[] = {
        {ZipResult::Success, QStringLiteral("Archive repaired...")},
        {ZipResult::RepairedWithLosses, QStringLiteral("Archive partly repaired. ") +
                                            engine.DescribeError(0, ZipResult::RepairedWithLosses)},
        {ZipResult::ArchiveDamaged, QStringLiteral("Unsuccessful. Error # 202")},
        {ZipResult::DestinationIsSource, QStringLiteral("Unsuccessful. Error # 608")},
        {int16_t(-3), QStringLiteral("Unsuccessful. Error # -3")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repairOutcomeText(c.code, engine), c.text) << c.code;
}
