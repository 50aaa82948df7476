/*
 * Checks how TForm6 turns its fields into engine settings and starts an extraction. The fixture
 * links a real engine to the dialog, supplies the archive path and catches the activity text
 * through the host callbacks. Pressing Button1 writes the filters, the target and the skip flags
 * to the engine and then extracts; a bad number or a busy engine keeps the dialog open. Tests of
 * settings alone run the engine in the foreground, while the real extractions run in the
 * background and need waitForCompletion before the files on disk are compared.
 */
#include "zip/ops/unzipdialog.h"

#include "zip/engine/zipengine.h"

#include "opstestutil.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Writes a ZIP archive with Python's zipfile, an independent writer. `entries` is Python source of a
// list of (name, size, year) tuples; year 0 means now.
bool writeArchive(const QString& path, const QString& entries) {
    // The entries are pasted into the script as source, and the path travels as an argument, so it
    // needs no quoting. Names go through ZipInfo as given, which lets a test write entries such as
    // "../evil.txt". A given year becomes noon on 1 June of that year.
    const QString script =
        QStringLiteral("import sys, time, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    for name, size, year in %1:\n"
                       "        stamp = (year, 6, 1, 12, 0, 0) if year else time.localtime()[:6]\n"
                       "        z.writestr(zipfile.ZipInfo(name, stamp), b'x' * size)\n")
            .arg(entries);
    // Without python3 the result is false, which engineExtracts passes on so that its callers skip
    // and do not fail.
    return haveProgram(QStringLiteral("python3")) &&
           runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}) == 0;
}

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Hidden and system files are included so that an unexpected file cannot go unnoticed. Folders
    // are not listed, so an empty folder looks the same as one that does not exist.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}

class UnZipDialogTest : public ::testing::Test {
protected:
    UnZipDialogTest() : dialog(engine) {
        // The first callback reads archive when it is called, so a test may set the path after the
        // dialog has been built.
        dialog.setHost({[this] { return archive; }, [this](const QString& text) { activity = text; }});
        // FormShow fills Edit2 from the current folder, so the tests start from a known one.
        QDir::setCurrent(temp.path());
        engine.OnProcessCompleted = [this](int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                                           int16_t, int16_t result) {
            lastResult = result;
            // m_loop is null unless waitForCompletion is running, for example when a foreground
            // call completes before it returns.
            if (m_loop)
                m_loop->quit();
        };
    }

    // What a command does before it shows the dialog (the unzip settings and "E&xtract All...").
    void prepareExtractAll() {
        engine.FilesToProcess = QStringLiteral("*");
        engine.PreservePaths = true;
        engine.ProcessSubfolders = true;
        // Button1Click must replace this value with 0; the first test sets it to the same 8 and
        // checks that.
        engine.ExcludedFileAttributes = 8;
    }

    // Runs the event loop until the running operation has completed.
    void waitForCompletion() {
        // If the completion has already been handled, nothing would end the loop below before its
        // time limit.
        if (engine.BusyIndicator() == 0)
            return;
        QEventLoop loop;
        m_loop = &loop;
        // Gives up after two minutes, and the check below then reports the engine as still busy.
        // The loop is also the timer's context, so the timer dies with it.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is a local object. A pointer left here would make the next completion call
        // quit() on a destroyed loop.
        m_loop = nullptr;
        ASSERT_EQ(engine.BusyIndicator(), 0) << "the extraction did not complete";
    }

    // True when the engine extracts a one-entry archive in the foreground.
    bool engineExtracts() {
        const QString probe = temp.filePath(QStringLiteral("probe.zip"));
        if (!writeArchive(probe, QStringLiteral("[('p.txt', 3, 0)]")))
            return false;
        const QString out = temp.mkdir(QStringLiteral("probe-out"));
        // A separate engine, so the probe leaves the settings and the completion handler of the
        // fixture's engine alone. In the foreground, Extract returns the final result directly.
        ZipEngine foreground;
        foreground.BackgroundProcessing = false;
        foreground.ZipFilename = probe;
        foreground.FilesToProcess = QStringLiteral("*");
        foreground.UnzipToFolder = out;
        // The result code alone is not enough; the file must really be there.
        const bool ok =
            foreground.Extract() == ZipResult::Success && QFile::exists(out + QStringLiteral("/p.txt"));
        QDir(out).removeRecursively();
        QFile::remove(probe);
        return ok;
    }

    // Declaration order matters in this block: the engine must exist before the dialog that refers
    // to it, and must be destroyed after it.
    CurrentFolderGuard folderGuard;
    InstalledScriptedPrompts prompts;
    TempDir temp;
    ZipEngine engine{ZipEngine::Preset::X1};
    TForm6 dialog;
    QString archive;
    QString activity;
    int lastResult = -1;

private:
    QEventLoop* m_loop = nullptr;
};

TEST_F(UnZipDialogTest, UnZipWritesFiltersTargetAndSkipOptions) {
    engine.BackgroundProcessing = false; // the call returns with its completion
    // The archive does not exist, so nothing can be extracted. The settings must be written all
    // the same, and the dialog is accepted even so.
    archive = temp.filePath(QStringLiteral("missing.zip"));
    dialog.FormShow();
    EXPECT_EQ(dialog.Edit2->text(), temp.path());
    dialog.Edit3->setText(QStringLiteral("2"));
    dialog.Edit4->setText(QStringLiteral("0"));
    dialog.DateTimePicker1->setDate(QDate(2001, 3, 5));
    engine.ExcludedFileAttributes = 8;
    dialog.Button1Click();
    // The field counts in kB: 2 becomes 2 * 1024 = 2048 bytes. The 0 in the other field stays 0.
    EXPECT_EQ(engine.MinSizeToProcess, 2048);
    EXPECT_EQ(engine.MaxSizeToProcess, 0);
    EXPECT_EQ(engine.ExcludedFileAttributes, 0);
    EXPECT_EQ(engine.RequiredFileAttributes, 0);
    // setDate changes only the date, so the time of day that the picker was built with goes along
    // to the engine.
    EXPECT_EQ(engine.MinDateToProcess, QDateTime(QDate(2001, 3, 5), QTime(21, 52, 57, 600)));
    EXPECT_EQ(engine.MaxDateToProcess, QDateTime(QDate(9999, 1, 1), QTime(21, 52, 57, 600)));
    EXPECT_EQ(engine.UnzipToFolder, temp.path()); // as typed, no separator added
    EXPECT_EQ(engine.ZipFilename, archive);
    EXPECT_EQ(activity, QStringLiteral("Searching...."));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Each box reaches its own flag.
    QCheckBox* const boxes[] = {dialog.chkUSkipIfExisting, dialog.chkUSkipIfNotExisting,
                                dialog.chkUSkipIfOlderDate, dialog.chkUSkipIfOlderVersion};
    // With one box checked per round, all four flags are compared, so two boxes wired to each
    // other's flags would show up. The boxes and the flags must be listed in the same order.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            boxes[j]->setChecked(i == j);
        dialog.Button1Click();
        const bool flags[] = {engine.SkipIfExisting, engine.SkipIfNotExisting, engine.SkipIfOlderDate,
                              engine.SkipIfOlderVersion};
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(flags[j], i == j) << "box " << i << " flag " << j;
    }

    // 2,097,152 kB no longer fit 32-bit bytes; the engine takes them whole.
    dialog.Edit4->setText(QStringLiteral("2097152"));
    dialog.Button1Click();
    // 2097152 * 1024 = 2147483648, one more than the largest signed 32-bit number.
    EXPECT_EQ(engine.MaxSizeToProcess, int64_t(2147483648));
}

TEST_F(UnZipDialogTest, SizeFieldThatIsNoNumberKeepsTheDialogOpen) {
    engine.BackgroundProcessing = false;
    // A marker value: if the press got as far as the target folder, it would be overwritten with
    // the text of Edit2.
    engine.UnzipToFolder = QStringLiteral("/before");
    dialog.FormShow();
    // A date that differs from the default shows that the date filter is written before the sizes
    // are converted, so a failed press leaves the engine partly updated.
    dialog.DateTimePicker2->setDate(QDate(2010, 1, 1));
    dialog.Edit4->setText(QStringLiteral("12k"));
    dialog.Button1Click();
    // The whole text is refused; the leading 12 is not taken as the number.
    EXPECT_EQ(prompts.messageTexts(),
              QStringList({QStringLiteral("Error: '12k' is not a valid integer value")}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(engine.MaxDateToProcess.date(), QDate(2010, 1, 1)); // set before the failing step
    EXPECT_EQ(engine.UnzipToFolder, QStringLiteral("/before"));   // the rest was skipped
}

TEST_F(UnZipDialogTest, FolderPickerGivesRootAsItIsAndFoldersWithSeparator) {
    const QString out = temp.mkdir(QStringLiteral("OUT"));
    struct Case {
        std::optional<QString> picked;
        QString field;
    };
    // The order of the cases matters: the cancelled one expects the text left by the case before
    // it. A folder gets one separator at the end, none is added where it already has one, and the
    // root does not become "//".
    const Case cases[] = {{QStringLiteral("/"), QStringLiteral("/")},
                          {out, out + QStringLiteral("/")},
                          {out + QStringLiteral("/"), out + QStringLiteral("/")},
                          {std::nullopt, out + QStringLiteral("/")}}; // cancelled: unchanged
    for (const Case& c : cases) {
        prompts.answerFolder(c.picked);
        dialog.SpeedButton2Click();
        EXPECT_EQ(dialog.Edit2->text(), c.field) << (c.picked ? c.picked->toStdString() : "cancel");
    }
    const auto asked = prompts.recordsOf(PromptKind::Folder);
    // Four records, as a cancelled picker was still shown.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].folder.title, QStringLiteral("Please specify directory to UnZip"));
}

TEST_F(UnZipDialogTest, KeepsFiltersBetweenUsesButNotThePath) {
    engine.FilesToProcess = QStringLiteral("docs/b.txt");
    dialog.FormShow();
    dialog.Edit3->setText(QStringLiteral("5"));
    dialog.Edit4->setText(QStringLiteral("9"));
    dialog.DateTimePicker1->setDate(QDate(2003, 4, 5));
    dialog.chkUSkipIfOlderDate->setChecked(true);
    // Differs from the current folder, so the check after the second FormShow can tell a refreshed
    // path from a kept one.
    dialog.Edit2->setText(QStringLiteral("/typed/elsewhere"));
    dialog.Button2Click(); // "&Abort"
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(engine.FilesToProcess, QStringLiteral("docs/b.txt")); // queued entries stay
    // Abort copies nothing from the fields, so the typed path does not reach the engine.
    EXPECT_TRUE(engine.UnzipToFolder.isEmpty());

    const QString next = temp.mkdir(QStringLiteral("next"));
    QDir::setCurrent(next);
    // Showing the same dialog object again refreshes the path alone; sizes, dates and boxes hold
    // what was entered before the abort.
    dialog.FormShow();
    EXPECT_EQ(dialog.Edit2->text(), next);
    EXPECT_EQ(dialog.Edit3->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog.Edit4->text(), QStringLiteral("9"));
    EXPECT_EQ(dialog.DateTimePicker1->date(), QDate(2003, 4, 5));
    EXPECT_TRUE(dialog.chkUSkipIfOlderDate->isChecked());

    // At the root the path is "/".
    QDir::setCurrent(QStringLiteral("/"));
    dialog.FormShow();
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("/"));
}

TEST_F(UnZipDialogTest, CaptionsAndDefaults) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("UnZip"));
    // A fixed size: the design's, or more where the font needs it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_GE(dialog.width(), 320);
    EXPECT_GE(dialog.height(), 179);
    EXPECT_EQ(dialog.Edit3->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.Edit4->text(), QStringLiteral("0"));
    // The default range runs from 1900 to 9999, so an untouched dialog filters out no file of an
    // ordinary date.
    EXPECT_EQ(dialog.DateTimePicker1->dateTime(), QDateTime(QDate(1900, 1, 1), QTime(21, 52, 57, 600)));
    EXPECT_EQ(dialog.DateTimePicker2->dateTime(), QDateTime(QDate(9999, 1, 1), QTime(21, 52, 57, 600)));
    for (QCheckBox* box : {dialog.chkUSkipIfExisting, dialog.chkUSkipIfNotExisting,
                           dialog.chkUSkipIfOlderVersion, dialog.chkUSkipIfOlderDate})
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(dialog.chkUSkipIfExisting->text(), QStringLiteral("SkipIfE&xisting"));
    // Without this hint the window does not ask for a close button in its title bar.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(UnZipDialogTest, BusyEngineRefusesAndTheDialogStaysOpen) {
    if (!engineExtracts())
        GTEST_SKIP() << "needs the engine's Extract and python3";
    archive = temp.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(writeArchive(archive, QStringLiteral("[('a.txt', 100, 0)]")));
    const QString first = temp.mkdir(QStringLiteral("first"));
    const QString second = temp.mkdir(QStringLiteral("second"));
    prepareExtractAll();
    engine.ZipFilename = archive;
    engine.UnzipToFolder = first;
    // The engine stays busy until its completion has been handled on this thread.
    ASSERT_EQ(engine.Extract(), ZipResult::Success);
    // Success from the call above only means that the background extraction has started. The event
    // loop has not run since, so the completion cannot have been handled yet.
    ASSERT_NE(engine.BusyIndicator(), 0);

    dialog.show();
    dialog.Edit2->setText(second);
    // This press must neither start a second extraction nor queue one; the folder is still empty
    // once the first extraction has ended.
    dialog.Button1Click();
    EXPECT_EQ(prompts.messageTexts(),
              QStringList({QStringLiteral("Not Allowed: Some operation running...")}));
    EXPECT_TRUE(dialog.isVisible());
    waitForCompletion();
    EXPECT_TRUE(filesBelow(second).isEmpty());

    // Once the engine is free, the same press starts the extraction and closes the dialog.
    dialog.Button1Click();
    // The dialog closes as soon as the extraction is under way, so the files may be compared only
    // after another wait.
    EXPECT_FALSE(dialog.isVisible());
    waitForCompletion();
    EXPECT_EQ(filesBelow(second), QStringList({QStringLiteral("a.txt")}));
}

TEST_F(UnZipDialogTest, ExtractionHonoursTargetFiltersAndSkipBoxes) {
    if (!engineExtracts())
        GTEST_SKIP() << "needs the engine's Extract and python3";
    // The target lies one level below area, and area is what gets listed. A file written beside
    // the target by "../evil.txt" would therefore appear in the comparison.
    const QString area = temp.mkdir(QStringLiteral("area"));
    archive = area + QStringLiteral("/in.zip");
    ASSERT_TRUE(writeArchive(archive, QStringLiteral("[('small.txt', 100, 0), ('big.txt', 3000, 0),"
                                                     " ('docs/mid.txt', 2500, 0), ('old.txt', 3000, 0),"
                                                     " ('dated.txt', 3000, 1995), ('../evil.txt', 3000, 0),"
                                                     " ('/abs.txt', 3000, 0)]")));
    const QString target = temp.mkdir(QStringLiteral("area/out"));
    // The archive's own old.txt passes both the size and the date filter, so only the skip box can
    // preserve this content.
    temp.write(QStringLiteral("area/out/old.txt"), "keep");
    prepareExtractAll();

    dialog.FormShow();
    // Has to follow FormShow, which would replace the path with the current folder.
    dialog.Edit2->setText(target);
    // The limit is 2048 bytes: small.txt has 100 and falls out, docs/mid.txt has 2500 and stays.
    // The upper field is still 0, which sets no limit, as the files of 3000 bytes are extracted.
    dialog.Edit3->setText(QStringLiteral("2"));         // leaves out small.txt
    dialog.DateTimePicker1->setDate(QDate(2000, 1, 1)); // leaves out dated.txt
    dialog.chkUSkipIfExisting->setChecked(true);        // keeps old.txt
    dialog.Button1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    waitForCompletion();

    // The leading slash of "/abs.txt" is dropped and the file lands inside the target, while
    // "../evil.txt" is not extracted at all, not even as out/evil.txt. docs/mid.txt keeps its
    // folder because PreservePaths is on.
    EXPECT_EQ(
        filesBelow(area),
        QStringList({QStringLiteral("in.zip"), QStringLiteral("out/abs.txt"), QStringLiteral("out/big.txt"),
                     QStringLiteral("out/docs/mid.txt"), QStringLiteral("out/old.txt")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/old.txt")), QByteArray("keep"));
    EXPECT_EQ(readFile(target + QStringLiteral("/big.txt")), QByteArray(3000, 'x'));
    // Looks one level above area as well, which the listing does not cover.
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("evil.txt"))));
}

} // namespace
