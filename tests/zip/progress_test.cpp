/*
 * Drives the main form's handlers for archive engine events and checks what the user would see:
 * status panels, gauge, current view, open archive and prompts. Some tests call the handlers or
 * the engine's event hooks directly with chosen values; others run real compressions and
 * extractions and wait until the engine is idle. Completion is the centre of it: it puts the
 * counters and panels to rest, then hands the result either to a continuation given at the start
 * or to the default report. Prompts are answered from a script, so replies have to be queued
 * before the action that asks.
 */
#include "app/mainwindow.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/archivemodel.h"
#include "zip/engine/splitwriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {
// Prefix of the default error reports; the text from DescribeError follows it. The disk questions
// start with "Information: " instead.
const QString kPlain = QStringLiteral("Tarnwick 1.5: ");

class Progress : public ::testing::Test {
protected:
    void SetUp() override { form = test::showStartedForm(); }
    test::TempDir dir;
    test::InstalledScriptedPrompts prompts;
    // Declared last, so it is destroyed first: the form goes while the scripted prompts and the
    // temporary folder still exist. They are also constructed before SetUp creates the form.
    std::unique_ptr<TForm1> form;
};
} // namespace

TEST_F(Progress, StatusPanelsFollowTheEvents) {
    // The fourth value is in bytes and is cut down to whole Kb: 1023 / 1024 gives 0, where
    // rounding would give 1. The 2048 below gives 2.
    form->XceedZip1GlobalStatus(12, 5, 40, 1023, 37);
    EXPECT_EQ(form->gaugeValue(), 40);
    EXPECT_EQ(form->panelText(3), QStringLiteral("37%"));
    EXPECT_EQ(form->panelText(4), QStringLiteral("12/5"));
    EXPECT_EQ(form->panelText(5), QStringLiteral("0 Kb "));
    form->XceedZip1GlobalStatus(12, 6, 50, 2048, 37);
    EXPECT_EQ(form->panelText(5), QStringLiteral("2 Kb "));
    // Only the part after the last separator is shown, and both kinds of slash count as separators
    // whatever the platform.
    form->XceedZip1FileStatus(QStringLiteral("docs\\readme.txt"));
    EXPECT_EQ(form->panelText(6), QStringLiteral("readme.txt "));
    form->XceedZip1FileStatus(QStringLiteral("docs/sub/notes.txt"));
    EXPECT_EQ(form->panelText(6), QStringLiteral("notes.txt "));
    for (int i = 1; i <= 3; ++i) {
        form->XceedZip1SkippingFile();
        EXPECT_EQ(form->panelText(8), QStringLiteral("Skipped: %1").arg(i));
    }

    // Completion: the counters and panels go back to rest.
    form->Timer1->start();
    // Non-zero values, so that the zeros checked after the completion prove a reset.
    form->ElapsedSeconds = 12;
    form->ElapsedMinutes = 3;
    form->showArchiveView();
    form->XceedZip1ProcessCompleted(form->XceedZip1.get(), 0);
    EXPECT_EQ(form->panelText(8), QStringLiteral("Skipped: 0"));
    EXPECT_EQ(form->SkippedCount, 0);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->ElapsedSeconds, 0);
    EXPECT_EQ(form->ElapsedMinutes, 0);
    EXPECT_EQ(form->gaugeValue(), 0);
    // At rest a panel holds a single blank, not an empty string. Panel 8 is outside this range
    // because it rests on "Skipped: 0".
    for (int p = 3; p <= 7; ++p)
        EXPECT_EQ(form->panelText(p), QStringLiteral(" ")) << p;
    EXPECT_TRUE(prompts.records().empty());
}

// A run of many files raises more status events than the panels show; whichever are left out, the
// panels end on the last values, and a completion puts them to rest for good.
TEST_F(Progress, StatusEventsOfALongRunEndOnTheLastValues) {
    ZipEngine& zip = *form->XceedZip1;
    // The last round decides the expected values: i = 2000 gives 2000 / 20 = 100 for the gauge and
    // 2000 * 1024 bytes, shown as 2000 Kb.
    for (int i = 1; i <= 2000; ++i) {
        zip.OnFileStatus(QStringLiteral("d/f%1.txt").arg(i), 10, 5, 0, 0, 0, false);
        zip.OnFileStatus(QStringLiteral("d/f%1.txt").arg(i), 10, 5, 10, 100, 50, true);
        zip.OnGlobalStatus(2000, i, 0, 20000, 0, 0, int16_t(i / 20), i * 1024, 50);
    }
    // The panels may lag behind the events, so the test runs the event loop until the final text
    // appears, for 20 seconds at the longest. Panel 5 and the gauge are then read without a wait
    // of their own: they have to be current as soon as panel 4 is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->panelText(6) == QStringLiteral("f2000.txt "); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->panelText(4) == QStringLiteral("2000/2000"); }, 20000));
    EXPECT_EQ(form->panelText(5), QStringLiteral("2000 Kb "));
    EXPECT_EQ(form->gaugeValue(), 100);

    // Four events in a row with no turn of the event loop before the completion, so some values
    // may still be held back when it arrives. It has to discard them, or a late update would
    // overwrite the resting panels.
    zip.OnFileStatus(QStringLiteral("d/late.txt"), 10, 5, 0, 0, 0, false);
    zip.OnGlobalStatus(2000, 1999, 0, 20000, 0, 0, 99, 1, 50);
    zip.OnFileStatus(QStringLiteral("d/later.txt"), 10, 5, 0, 0, 0, false);
    zip.OnGlobalStatus(2000, 2000, 0, 20000, 0, 0, 100, 1, 50);
    form->showArchiveView();
    form->XceedZip1ProcessCompleted(form->XceedZip1.get(), 0);
    QTest::qWait(300); // longer than the interval: nothing kept comes back after the completion
    for (int p = 3; p <= 7; ++p)
        EXPECT_EQ(form->panelText(p), QStringLiteral(" ")) << p;
    EXPECT_EQ(form->gaugeValue(), 0);

    // The next run's first event shows at once.
    zip.OnFileStatus(QStringLiteral("next.txt"), 1, 1, 0, 0, 0, false);
    // Read without waiting: a delay left over from the previous run would fail here.
    EXPECT_EQ(form->panelText(6), QStringLiteral("next.txt "));
}

TEST_F(Progress, CompletionCodesDecideWhatFollows) {
    const QString archive = QStringLiteral("/data/Kept.zip");
    // The outcome depends on the code and on the view. With 200 the open archive is forgotten if
    // the browser is shown but kept if the archive view is, with the same message both times. 999
    // reports its own text and keeps the archive in either view, while 0, 526 and 527 stay silent.
    const struct {
        int16_t code;
        bool browserShown;
        QStringList messages;
        bool keepsArchive;
    } cases[] = {
        {0, true, {}, true},
        {526, true, {}, true},
        {527, true, {}, true},
        {999,
         true,
         {"Not Allowed: You cannot try delete / add / rename / sfx operation with splitted archive!"},
         true},
        {999,
         false,
         {"Not Allowed: You cannot try delete / add / rename / sfx operation with splitted archive!"},
         true},
        {200, true, {kPlain + form->XceedZip1->DescribeError(0, 200)}, false},
        {200, false, {kPlain + form->XceedZip1->DescribeError(0, 200)}, true},
        {400, true, {kPlain + form->XceedZip1->DescribeError(0, 400)}, false},
    };
    for (const auto& c : cases) {
        // Fresh prompts for each case, so messageTexts() holds the messages of this code alone.
        test::ScriptedPrompts local;
        test::ScopedPrompts scope(local);
        // Set again each time, since some of the cases clear it.
        form->CurrentArchive = archive;
        if (c.browserShown)
            form->showBrowserView();
        else
            form->showArchiveView();
        // No continuation was given: the default report alone, nothing is listed again.
        form->XceedZip1ProcessCompleted(form->XceedZip1.get(), c.code);
        EXPECT_EQ(local.messageTexts(), c.messages) << c.code;
        EXPECT_EQ(form->CurrentArchive == archive, c.keepsArchive) << c.code;
        EXPECT_EQ(form->browserViewShown(), c.browserShown) << c.code;
    }
}

TEST_F(Progress, ASuccessfulCompressFromTheBrowserShowsTheArchive) {
    dir.write(QStringLiteral("src/a.txt"), QByteArray(3000, 'a'));
    const QString archive = dir.filePath(QStringLiteral("new.zip"));
    form->showBrowserView();
    form->CurrentArchive = archive;
    ZipEngine& x1 = *form->XceedZip1;
    x1.ZipFilename = archive;
    x1.FilesToProcess = dir.filePath(QStringLiteral("src/a.txt"));
    x1.PreservePaths = false;
    // In the background Compress() returns 0 once the run has started; its result comes later
    // through the completion. Hence the wait for BusyIndicator() before the view and the list are
    // checked.
    x1.BackgroundProcessing = true;
    form->Timer1->start();
    ASSERT_EQ(form->startWithCompletion([&] { return x1.Compress(); },
                                        [&](int16_t xResult) { form->compressCompleted(xResult); }),
              0);
    ASSERT_TRUE(test::waitFor([&] { return x1.BusyIndicator() == 0; }));
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_FALSE(form->Timer1->isActive());
    ASSERT_EQ(form->archiveModel->rowCount(), 1);
    EXPECT_EQ(form->archiveModel->text(0, ArchiveModel::Path), QStringLiteral("a.txt"));

    // The same again with every file skipped completes with 527 and behaves exactly alike.
    form->showBrowserView();
    x1.FilesToProcess = dir.filePath(QStringLiteral("src/a.txt"));
    // The archive already holds a.txt from the first run, so the only file is skipped.
    x1.SkipIfExisting = true;
    int16_t seen = -1;
    // The form's own handler is copied before it is replaced. The wrapper notes the result and
    // passes everything on; without that call the form would not learn of the completion and the
    // continuation would not run.
    auto original = x1.OnProcessCompleted;
    x1.OnProcessCompleted = [&](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g,
                                int16_t h, int16_t result) {
        seen = result;
        original(a, b, c, d, e, f, g, h, result);
    };
    ASSERT_EQ(form->startWithCompletion([&] { return x1.Compress(); },
                                        [&](int16_t xResult) { form->compressCompleted(xResult); }),
              0);
    ASSERT_TRUE(test::waitFor([&] { return x1.BusyIndicator() == 0; }));
    EXPECT_EQ(seen, 527);
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(Progress, AContinuationRunsOnceAtRestAndReplacesTheDefaultReport) {
    // A call whose completion comes during the call, as in the foreground.
    QStringList seen;
    // Gives the panel a text other than its resting one, so that the blank seen inside the
    // continuation shows that the reset came first.
    form->XceedZip1FileStatus(QStringLiteral("a.txt"));
    form->CurrentArchive = QStringLiteral("/data/Kept.zip");
    form->showBrowserView();
    const int16_t returned = form->startWithCompletion(
        [&] {
            // Completes before the start call has returned. startWithCompletion therefore has to
            // register the continuation before it calls the operation; registered afterwards, it
            // would miss this completion.
            form->XceedZip1ProcessCompleted(form->XceedZip1.get(), 200);
            return int16_t(200);
        },
        [&](int16_t xResult) {
            seen << QString::number(xResult) << form->panelText(StatusPanel::CurrentFile)
                 << form->panelText(StatusPanel::Skipped);
        });
    EXPECT_EQ(returned, 200);
    EXPECT_EQ(seen, (QStringList{"200", " ", "Skipped: 0"}));
    // The continuation decided: no default message, the open archive stays.
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(form->CurrentArchive, QStringLiteral("/data/Kept.zip"));

    // Used up: the next completion without one of its own gets the default report.
    seen.clear();
    // Same code and same view as before, but with no continuation: now the message appears and the
    // archive is forgotten, which is what the continuation had replaced.
    form->XceedZip1ProcessCompleted(form->XceedZip1.get(), 200);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + form->XceedZip1->DescribeError(0, 200)});
    EXPECT_TRUE(form->CurrentArchive.isEmpty());
}

TEST_F(Progress, AContinuationOfARefusedCallIsDroppedAndTheRunningOneKeepsItsOwn) {
    dir.write(QStringLiteral("src/a.txt"), QByteArray(3000, 'a'));
    ZipEngine& x1 = *form->XceedZip1;
    x1.ZipFilename = dir.filePath(QStringLiteral("new.zip"));
    x1.FilesToProcess = dir.filePath(QStringLiteral("src/a.txt"));
    x1.BackgroundProcessing = true;
    // Records which continuation ran and with what result, so a wrong one, a repeated one and a
    // wrong code all show up in one comparison.
    QList<QPair<char, int16_t>> ran;
    ASSERT_EQ(form->startWithCompletion([&] { return x1.Compress(); },
                                        [&](int16_t r) {
                                            ran.append({'A', r});
                                        }),
              0);
    // Refused at once while the first one runs (its completion has not been delivered yet).
    ASSERT_NE(x1.BusyIndicator(), 0);
    // The refusal must remove only B. If B took A's place, the completion of the running operation
    // would reach the wrong continuation.
    EXPECT_EQ(form->startWithCompletion([&] { return x1.Compress(); },
                                        [&](int16_t r) {
                                            ran.append({'B', r});
                                        }),
              ZipResult::Busy);
    ASSERT_TRUE(test::waitFor([&] { return x1.BusyIndicator() == 0; }));
    EXPECT_EQ(ran, (QList<QPair<char, int16_t>>{{'A', 0}}));

    // Nor does the refused one's continuation come with the next operation.
    x1.FilesToProcess = dir.filePath(QStringLiteral("missing/*.txt"));
    // Called directly, without startWithCompletion, so this run has no continuation of its own. A
    // leftover B would be run by its completion and make the count 2.
    ASSERT_EQ(x1.Compress(), 0);
    ASSERT_TRUE(test::waitFor([&] { return x1.BusyIndicator() == 0; }));
    EXPECT_EQ(ran.size(), 1);
}

TEST_F(Progress, AnExtractionLeavesTheViewAsItWas) {
    const QString archive = dir.filePath(QStringLiteral("x.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 100}}));
    form->showBrowserView();
    EXPECT_TRUE(test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [] {}));
    EXPECT_TRUE(form->browserViewShown());
    EXPECT_EQ(form->panelText(6), QStringLiteral(" "));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/a.txt"))));
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(Progress, DiskQuestions) {
    // Answers are used in the order they are queued: Ok for the first question, Cancel for the
    // second.
    prompts.answerMessage(Button::Ok).answerMessage(Button::Cancel);
    bool inserted = false;
    // Disk number 0 asks for the last disk of the set; other numbers, such as 2 below, are named
    // in the text. The reply comes back through the second argument.
    form->XceedZip1InsertDisk(0, inserted);
    EXPECT_TRUE(inserted);
    inserted = false;
    form->XceedZip1InsertDisk(2, inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(
        prompts.messageTexts(),
        (QStringList{
            "Information: This file is part of a multidisk zip file. Please insert the last disk of the set.",
            "Information: Please insert disk #2."}));
    for (const auto& r : prompts.records())
        EXPECT_EQ(r.message.buttons, Button::Ok | Button::Cancel);
    int32_t action = 0;
    form->XceedZip1DiskNotEmpty(action);
    EXPECT_EQ(action, 1);
}

TEST_F(Progress, AnAddOntoARemovableMediumAsksForDisk2AndCancelEndsWithTheMissingDisk) {
    // The folder "medium" passes for a removable medium with 200 KiB free; the engine's initial
    // SpanMultipleDisks (2) spreads the archive over such media.
    const QString medium = dir.filePath(QStringLiteral("medium"));
    QDir().mkpath(medium);
    // The first function tells whether a folder is removable, the second how many bytes are free.
    // Only the exact folder "medium" matches, so the source folder beside it counts as fixed.
    engine::setMediaProbe({[medium](const QString& f) { return f == medium; },
                           [](const QString&) { return qint64(200 * 1024); }});
    // Random bytes hardly compress, so the archive stays near 600000 bytes and cannot fit into the
    // 204800 free ones; a second disk is needed. The fixed seed gives the same data on each run.
    QByteArray noise(600000, '\0');
    QRandomGenerator random(7);
    for (char& c : noise)
        c = char(random.generate() & 0xff);
    dir.write(QStringLiteral("src/noise.bin"), noise);
    prompts.answerMessage(Button::Cancel);
    ZipEngine& engine = *form->XceedZip1;
    engine.ZipFilename = medium + QStringLiteral("/set.zip");
    engine.BasePath = dir.filePath(QStringLiteral("src"));
    engine.FilesToProcess = QStringLiteral("*");
    engine.BackgroundProcessing = true;
    ASSERT_EQ(engine.Compress(), 0);
    // Not asserted, so the probe is reset even if the wait runs out. The probe is set through a
    // free function and not on the form, so it would otherwise carry over into later tests.
    test::waitFor([&] { return engine.BusyIndicator() == 0; });
    engine::setMediaProbe({});
    // Cancelling the disk question ends the run with code 205, which then goes through the default
    // report as no continuation was given.
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{"Information: Please insert disk #2.", kPlain + engine.DescribeError(0, 205)}));
    // The part written on the first medium, still in the drive, is gone again.
    EXPECT_TRUE(QDir(medium).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Progress, PasswordQuestionIsMaskedWithASamplePlaceholder) {
    // The empty optional stands for a cancelled input.
    prompts.answerInput(QStringLiteral("typed secret")).answerInput(std::nullopt);
    QString password;
    bool retry = false;
    form->XceedZip1InvalidPassword(QStringLiteral("a.txt"), password, retry);
    EXPECT_EQ(password, QStringLiteral("typed secret"));
    EXPECT_TRUE(retry);
    // Both variables still hold the results of the first call. Cancel has to turn retry back to
    // false and leave the password as it was.
    form->XceedZip1InvalidPassword(QStringLiteral("a.txt"), password, retry);
    EXPECT_FALSE(retry);
    EXPECT_EQ(password, QStringLiteral("typed secret"));
    const auto asked = prompts.recordsOf(test::PromptKind::Input);
    ASSERT_EQ(asked.size(), 2u);
    const InputRequest& r = asked[0].input;
    EXPECT_EQ(r.caption, QStringLiteral("Type a correct password"));
    EXPECT_EQ(r.prompt, QStringLiteral("Here:"));
    EXPECT_TRUE(r.secret);
    // The sample: 16 characters, two capitalised words separated by a blank; the file is not named.
    EXPECT_EQ(r.text.size(), 16);
    const QStringList words = r.text.split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 2);
    for (const QString& w : words)
        EXPECT_TRUE(!w.isEmpty() && w.at(0).isUpper()) << w.toStdString();
    EXPECT_FALSE(r.prompt.contains(QLatin1String("a.txt")));
}

TEST_F(Progress, ARealEncryptedExtractionRetriesUntilTheRightPassword) {
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    dir.write(QStringLiteral("src/secret.txt"), "the contents");
    const QString archive = dir.filePath(QStringLiteral("locked.zip"));
    // Run from inside "src", so the entry is stored as plain secret.txt and is unpacked directly
    // into "out".
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("right"), archive,
                                QStringLiteral("secret.txt")},
                               nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    // The wrong password leads to a second question and not to an error message: two inputs are
    // recorded, no messages, and the file comes out intact.
    prompts.answerInput(QStringLiteral("wrong")).answerInput(QStringLiteral("right"));
    EXPECT_TRUE(test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [] {}));
    EXPECT_EQ(prompts.recordsOf(test::PromptKind::Input).size(), 2u);
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("out/secret.txt"))), QByteArray("the contents"));
}
