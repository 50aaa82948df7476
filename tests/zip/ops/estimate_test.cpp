// The compression estimate: the "Calculate size of archive" dialog's handlers on their own, and
// "&Calculate" through a real main window, whose estimate runs on the dialog's own engine and is set
// against an archive our engine actually writes.

#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "commandtesting.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/estimatedialog.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace tarnwick;

namespace {

// Tests the estimate dialog by calling its handlers with chosen figures, and then whole estimates
// started from a main window. With the Estimate fixture a test selects browser rows, triggers the
// command, reads what was queued on the dialog's engine, waits until that engine is idle and reads
// the labels. Some texts must be read before the wait, because the reported files replace them.
// The main window has a second engine, and the fixture's TearDown checks that it is idle with the
// expected queue.
const QString kPlain = QStringLiteral("Tarnwick 1.5: ");

// Uses the system locale, so the expected date follows the format of the machine the test runs on.
QString shortDate(const QDateTime& when) {
    return QLocale::system().toString(when.date(), QLocale::ShortFormat);
}

// The byte count of an "Out size:" value ("<kb> kb [ <bytes> bytes]"); -1 when it holds none.
qint64 outBytes(const TForm9& dialog) {
    // The whole text must match, so a label that still reads "calculation..." gives -1 and not a
    // number.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+) kb \\[ (\\d+) bytes\\]$"));
    const QRegularExpressionMatch m = pattern.match(dialog.OutSizeValue->text());
    if (!m.hasMatch())
        return -1;
    // The kilobytes are the bytes divided by 1024 and cut off, not rounded: 5000 bytes read as 4
    // kb. Each call checks that the two figures agree.
    EXPECT_EQ(m.captured(1).toLongLong(), m.captured(2).toLongLong() / 1024);
    return m.captured(2).toLongLong();
}

// ---- The dialog on its own ---------------------------------------------------------------------------

TEST(EstimateDialog, IsAFixedModelessDialogWithoutCloseBoxAndColouredResults) {
    TForm9 dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calculate size of archive"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.minimumSize(), QSize(297, 148));
    EXPECT_EQ(dialog.maximumSize(), QSize(297, 148));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("OK"));
    // Rows in the order they appear from top to bottom; `captions` below uses the same index, so
    // both lists must change together.
    const std::vector<std::pair<QLabel*, QLabel*>> rows = {
        {dialog.ThroughputCaption, dialog.ThroughputValue},
        {dialog.NameCaption, dialog.NameValue},
        {dialog.SizeCaption, dialog.SizeValue},
        {dialog.DateCaption, dialog.DateValue},
        {dialog.FilesCaption, dialog.FilesValue},
        {dialog.RatioCaption, dialog.RatioValue},
        {dialog.OutSizeCaption, dialog.OutSizeValue},
    };
    const QStringList captions = {"Throuput:", "Name:", "Size:", "Date:", "Files:", "Ratio:", "Out size:"};
    int lastTop = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(captions[int(i)].toStdString());
        EXPECT_EQ(rows[i].first->text(), captions[int(i)]);
        // Starting from -1, each caption must lie strictly below the one before it, so two
        // captions on one line fail.
        EXPECT_GT(rows[i].first->y(), lastTop) << "rows top to bottom";
        lastTop = rows[i].first->y();
        EXPECT_TRUE(dialog.rect().contains(rows[i].second->geometry()));
        const QColor colour = rows[i].second->palette().color(QPalette::WindowText);
        // Index 4 onwards is Files, Ratio and Out size, the coloured results. 8404992 is 0x804000,
        // which in blue-green-red order means blue 128, green 64 and red 0.
        if (i >= 4)
            EXPECT_EQ(colour, QColor(0, 64, 128)) << "8404992 in blue-green-red order";
        else
            EXPECT_NE(colour, QColor(0, 64, 128));
    }
    EXPECT_TRUE(dialog.rect().contains(dialog.Button1->geometry()));
    // Its engine is its own, with the estimate's starting properties.
    ASSERT_TRUE(dialog.XceedZip1);
    EXPECT_EQ(dialog.XceedZip1->CompressionLevel, 6);
    EXPECT_EQ(dialog.XceedZip1->ExtraHeaders, 10);
    EXPECT_EQ(dialog.XceedZip1->ExcludedFileAttributes, 24);
    EXPECT_TRUE(dialog.XceedZip1->BackgroundProcessing);
    EXPECT_FALSE(dialog.engineBusy());
}

TEST(EstimateDialog, ShowingFromHiddenBlanksTheRowsButShowingAgainDoesNot) {
    TForm9 dialog;
    // The output size is left out because showing gives it the word "calculation", while these six
    // get a single blank.
    QLabel* const firstSix[] = {dialog.ThroughputValue, dialog.NameValue,  dialog.SizeValue,
                                dialog.DateValue,       dialog.FilesValue, dialog.RatioValue};
    for (QLabel* value : firstSix)
        value->setText(QStringLiteral("old"));
    dialog.OutSizeValue->setText(QStringLiteral("old"));
    dialog.show();
    for (QLabel* value : firstSix)
        EXPECT_EQ(value->text(), QStringLiteral(" "));
    EXPECT_EQ(dialog.OutSizeValue->text(), QStringLiteral("calculation"));
    // Already shown: the show handler does not run again.
    dialog.FilesValue->setText(QStringLiteral("7"));
    dialog.show();
    EXPECT_EQ(dialog.FilesValue->text(), QStringLiteral("7"));
    // Hidden, the values stay as they were; with the engine idle nothing is aborted.
    dialog.Button1->click();
    EXPECT_FALSE(dialog.isVisible());
    // The button asks for an abort only while the engine works. A flag set on an idle engine could
    // carry over into the next estimate.
    EXPECT_FALSE(dialog.XceedZip1->Abort);
    EXPECT_EQ(dialog.FilesValue->text(), QStringLiteral("7"));
}

TEST(EstimateDialog, EachReportedFileAddsItsWholeKilobytesToTheRunningTotal) {
    TForm9 dialog;
    // Set by hand here because the handler only adds to it; in the program the command starts each
    // estimate from 0.
    dialog.RunningTotal = 0;
    const QDateTime created(QDate(2021, 3, 4), QTime(5, 6, 7));
    struct Row {
        const char* name;
        int64_t size;
        const char* shownName;
        const char* sizeText;
        const char* total;
    };
    // 500 bytes add nothing, 1500 add 1, 2048 add 2: 3 kB in all.
    const Row rows[] = {
        {"home/me/a.txt", 500, "a.txt", "0 kB [of actual file]", "0 kB"},
        {"home/me/sub/b.bin", 1500, "b.bin", "1 kB [of actual file]", "1 kB"},
        {"c.dat", 2048, "c.dat", "2 kB [of actual file]", "3 kB"},
        // Each file is truncated on its own: 1000 more bytes still add nothing.
        {"d.dat", 1000, "d.dat", "0 kB [of actual file]", "3 kB"},
    };
    // The rows depend on each other: the total carries over from one to the next, so their order
    // cannot be changed without new expected totals.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialog.XceedZip1PreviewingFile(QString::fromLatin1(row.name), row.size, created);
        // Only the last part of the path is shown, so home/me/sub/b.bin reads b.bin.
        EXPECT_EQ(dialog.NameValue->text(), QString::fromLatin1(row.shownName));
        EXPECT_EQ(dialog.SizeValue->text(), QString::fromLatin1(row.sizeText));
        EXPECT_EQ(dialog.DateValue->text(), shortDate(created) + QStringLiteral(" [of actual file]"));
        EXPECT_EQ(dialog.ThroughputValue->text(), QString::fromLatin1(row.total));
    }
    EXPECT_EQ(dialog.RunningTotal, 3);
    // Beyond 32 bits of kilobytes (a whole drive) the total goes on counting.
    dialog.XceedZip1PreviewingFile(QStringLiteral("big"), int64_t(5) << 40, created);
    EXPECT_EQ(dialog.ThroughputValue->text(),
              QString::number((int64_t(5) << 30) + 3) + QStringLiteral(" kB"));
}

// Calls the handler for the end of an estimate with a file count, an output size and a ratio. 1023
// and 1024 bytes lie on either side of the first whole kilobyte, and 5 << 30 bytes no longer fit
// in 32 bits.
TEST(EstimateDialog, TheEndShowsTheOutputInKilobytesAndBytesTheCountAndTheRatio) {
    struct Row {
        int64_t bytes;
        const char* shown;
    };
    const Row rows[] = {
        {5000, "4 kb [ 5000 bytes]"},
        {0, "0 kb [ 0 bytes]"},
        {1023, "0 kb [ 1023 bytes]"},
        {1024, "1 kb [ 1024 bytes]"},
        {int64_t(5) << 30, "5242880 kb [ 5368709120 bytes]"},
    };
    TForm9 dialog;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        dialog.XceedZip1ProcessCompleted(12, row.bytes, 37);
        EXPECT_EQ(dialog.OutSizeValue->text(), QString::fromLatin1(row.shown));
        EXPECT_EQ(dialog.FilesValue->text(), QStringLiteral("12"));
        EXPECT_EQ(dialog.RatioValue->text(), QStringLiteral("37%"));
    }
}

// ---- "&Calculate" through the main window ------------------------------------------------------------

class Estimate : public ::testing::Test {
protected:
    // The five sizes give 0, 1, 2, 2 and 3 kB when each is cut off by itself, 8 in all. Their sum
    // of 11048 bytes would give 10 kB, so a total taken from the summed bytes would show up.
    void SetUp() override {
        work = dir.mkdir(QStringLiteral("work"));
        dir.write(QStringLiteral("work/a.txt"), QByteArray(500, 'a'));
        dir.write(QStringLiteral("work/b.txt"), QByteArray(1500, 'b'));
        dir.write(QStringLiteral("work/c.txt"), QByteArray(2048, 'c'));
        dir.write(QStringLiteral("work/docs/d1.txt"), QByteArray(3000, 'd'));
        dir.write(QStringLiteral("work/docs/sub/d2.txt"), QByteArray(4000, 'e'));
        started = test::startForm(dir, {});
        form = started.form.get();
        dialog = form->Form9;
        ASSERT_NE(dialog, nullptr);
        browse(work);
        // Read after the window has started and the browser is open, so TearDown compares against
        // the state from just before the test's own steps.
        mainQueue = form->XceedZip1->FilesToProcess;
    }

    void TearDown() override {
        // The main engine is never used by an estimate.
        EXPECT_EQ(form->XceedZip1->FilesToProcess, mainQueue);
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    }

    // The browser opens on the process's current folder, so the folder is changed first. A failed
    // ASSERT leaves only this helper; the test itself runs on.
    void browse(const QString& folder) {
        QDir::setCurrent(folder);
        form->Browser1Click(nullptr);
        ASSERT_TRUE(form->browserViewShown());
    }

    // Captions are looked up in the list, so tests need not know how the rows are sorted. If one
    // is missing, the failure names the captions asked for and the selection stays as it was.
    void selectInBrowser(const QStringList& captions) {
        QList<int> rows;
        for (int row = 0; row < form->browserRowCount(); ++row)
            if (captions.contains(form->browserRowCaption(row)))
                rows << row;
        ASSERT_EQ(rows.size(), captions.size()) << captions.join(QLatin1Char(' ')).toStdString();
        form->listview2->selectRows(rows);
    }

    // Waits for the dialog's engine, not the main one. The indicator is also 0 before an estimate
    // begins, so the labels and not this wait show that one has run.
    bool waitEstimated() {
        return test::waitFor([&] { return dialog->XceedZip1->BusyIndicator() == 0; });
    }

    // Needed because browse() moves the current folder into the temporary one. Being declared
    // first, it is destroyed last, after the window is gone.
    test::CurrentFolderGuard folderGuard;
    test::TempDir dir;
    QString work;
    test::StartedForm started;
    // This pointer and `dialog` are borrowed from `started`, which owns the window.
    TForm1* form = nullptr;
    TForm9* dialog = nullptr;
    QString mainQueue;
};

// Estimating works on browser rows, so with the archive view shown each route has to stop at the
// message before it queues a file or shows the dialog.
TEST_F(Estimate, InTheArchiveViewEachRouteSaysSomeFunctionWorkingAndOpensNothing) {
    const QString archive = dir.filePath(QStringLiteral("shown.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"x.txt", 100}}));
    test::openInView(*form, archive);
    ASSERT_TRUE(form->archiveViewShown());
    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"&Calculate", [&] { form->menuItem(QStringLiteral("Calculate2"))->trigger(); }},
        {"Calculate button", [&] { form->outlookButton(QStringLiteral("Calculate"))->click(); }},
        {"Calculate1Click", [&] { form->Calculate1Click(nullptr); }},
    };
    for (const auto& [name, run] : routes) {
        SCOPED_TRACE(name);
        // New for each route, so the expected list holds exactly one message every time.
        test::InstalledScriptedPrompts prompts;
        run();
        EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + QStringLiteral("Some function working")});
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->XceedZip1->BusyIndicator(), 0);
        EXPECT_TRUE(dialog->XceedZip1->FilesToProcess.isEmpty());
    }
}

TEST_F(Estimate, EveryRouteEstimatesTheSelectedFilesAndCountsTheirWholeKilobytes) {
    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"&Calculate", [&] { form->menuItem(QStringLiteral("Calculate2"))->trigger(); }},
        {"&Estimate compression", [&] { form->menuItem(QStringLiteral("Calculate1"))->trigger(); }},
        {"Calculate button", [&] { form->outlookButton(QStringLiteral("Calculate"))->click(); }},
    };
    for (const auto& [name, run] : routes) {
        SCOPED_TRACE(name);
        // Hiding makes every route start from a hidden dialog. Without it the second and third
        // would skip the show handler and keep "calculation..." as the text.
        dialog->hide();
        selectInBrowser({"a.txt", "b.txt", "c.txt"});
        test::InstalledScriptedPrompts prompts;
        run();
        EXPECT_TRUE(dialog->isVisible());
        // Shown from hidden: the show handler's text replaces the command's.
        EXPECT_EQ(dialog->OutSizeValue->text(), QStringLiteral("calculation"));
        // Can be read as soon as the command returns, as the estimate works on in the background.
        // The names are full paths in the order of the list.
        EXPECT_EQ(dialog->XceedZip1->FilesToProcess,
                  test::exactlyQueued({joinPath(work, QStringLiteral("a.txt")),
                                       joinPath(work, QStringLiteral("b.txt")),
                                       joinPath(work, QStringLiteral("c.txt"))}));
        EXPECT_FALSE(dialog->XceedZip1->ProcessSubfolders) << "only files queued";
        EXPECT_EQ(dialog->XceedZip1->RequiredFileAttributes, 0);
        EXPECT_EQ(dialog->XceedZip1->ExcludedFileAttributes, 8);
        EXPECT_TRUE(dialog->XceedZip1->ZipFilename.isEmpty());
        ASSERT_TRUE(waitEstimated());
        EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("3 kB")) << "0 + 1 + 2";
        // Name, size and date belong to the file reported last, and c.txt is last in the queue.
        EXPECT_EQ(dialog->NameValue->text(), QStringLiteral("c.txt"));
        EXPECT_EQ(dialog->SizeValue->text(), QStringLiteral("2 kB [of actual file]"));
        // The date shown is the time of the last change to the file's metadata, not its
        // modification time, so the expected value must come from the same source.
        EXPECT_EQ(dialog->DateValue->text(),
                  shortDate(QFileInfo(joinPath(work, QStringLiteral("c.txt"))).metadataChangeTime()) +
                      QStringLiteral(" [of actual file]"));
        EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("3"));
        EXPECT_GT(outBytes(*dialog), 0);
        EXPECT_TRUE(dialog->RatioValue->text().endsWith(QLatin1Char('%')));
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
    }
}

// Selects the parent row along with a folder and a file. Were ".." queued, the estimate would take
// in the whole folder above.
TEST_F(Estimate, AFolderIsQueuedWithEverythingBelowItAndTheParentRowNever) {
    selectInBrowser({"..", "docs", "a.txt"});
    form->Calculate2Click(nullptr);
    // Rows in list order, ".." left out; the folder turns ProcessSubfolders on.
    QStringList expected;
    // Takes the order from the view itself and so makes no assumption about whether folders are
    // sorted before files.
    for (const BrowserRowInfo& row : form->browserRows())
        if (row.selected && row.caption != QLatin1String(".."))
            expected << joinPath(work, row.caption);
    // Proves that the folder and the file were really selected, so the comparison below cannot
    // pass on a list that is too short.
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(dialog->XceedZip1->FilesToProcess, test::exactlyQueued(expected));
    EXPECT_TRUE(dialog->XceedZip1->ProcessSubfolders);
    ASSERT_TRUE(waitEstimated());
    // a.txt, and below docs: d1.txt, the folder entry sub/ and d2.txt.
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("5 kB")) << "0 + 2 + 3";
}

// An empty selection is not refused: the estimate runs to its end and shows zeros.
TEST_F(Estimate, NothingSelectedEstimatesAnEmptyList) {
    form->listview2->selectRows({});
    // A leftover queue, to show that the command replaces the old list even when it has nothing to
    // put in.
    dialog->XceedZip1->FilesToProcess = QStringLiteral("left from before");
    form->Calculate2Click(nullptr);
    EXPECT_TRUE(dialog->XceedZip1->FilesToProcess.isEmpty());
    ASSERT_TRUE(waitEstimated());
    EXPECT_EQ(dialog->OutSizeValue->text(), QStringLiteral("0 kb [ 0 bytes]"));
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->RatioValue->text(), QStringLiteral("0%"));
    // No file was reported, so the throughput keeps the blank from the show handler and does not
    // turn into "0 kB".
    EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral(" "));
}

TEST_F(Estimate, TheLevelIsTheMethodSlidersOfTheSettings) {
    selectInBrowser({"a.txt"});
    struct Row {
        int position;
        int level;
    };
    // The slider runs against the level, which is 8 minus the position: position 3 gives level 5,
    // and position 8 gives 0.
    for (const Row& row : {Row{8, 0}, Row{0, 8}, Row{3, 5}}) {
        SCOPED_TRACE(row.position);
        form->Form10->TrackBar1->setValue(row.position);
        form->Calculate2Click(nullptr);
        EXPECT_EQ(dialog->XceedZip1->CompressionLevel, row.level);
        ASSERT_TRUE(waitEstimated());
    }
}

// The first estimate counts d1.txt, sub/ and d2.txt. The dialog stays open for the second one, so
// the old figures remain until new reports overwrite them.
TEST_F(Estimate, ASecondEstimateWhileShownKeepsTheRowsUntilFilesAreReported) {
    selectInBrowser({"docs"});
    form->Calculate2Click(nullptr);
    ASSERT_TRUE(waitEstimated());
    ASSERT_EQ(dialog->FilesValue->text(), QStringLiteral("3"));
    selectInBrowser({"a.txt"});
    form->Calculate2Click(nullptr);
    // Still shown: no show handler, only the command's own texts and a running total from 0.
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("3"));
    // The dots tell the two texts apart: the command writes "calculation...", the show handler
    // "calculation".
    EXPECT_EQ(dialog->OutSizeValue->text(), QStringLiteral("calculation..."));
    EXPECT_EQ(dialog->RunningTotal, 0);
    ASSERT_TRUE(waitEstimated());
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("0 kB"));
}

TEST_F(Estimate, ADriveIsQueuedWholeWithItsSubfolders) {
    // The drive list, with the test's folder standing in for a mounted drive ("/" would be the machine).
    form->Changedirev1Click(nullptr);
    ASSERT_EQ(form->BrowserListKind, TForm1::ListKind::DriveList);
    const QString drive = work + QLatin1Char('/');
    // Replaces the real drives with one made-up row whose path is the work folder. The list must
    // already be of the drive kind, because the command treats its rows differently from files and
    // folders.
    form->listview2->model()->fillDrives(
        {Drive{drive, work, QStringLiteral("ext4"), QString(), DriveType::Fixed}});
    selectInBrowser({drive});
    // Switched off first, so the true checked below can only have come from the command.
    dialog->XceedZip1->ProcessSubfolders = false;
    form->Calculate2Click(nullptr);
    // The drive's path already ends in a slash and gets a "*", which takes in everything at the
    // top level.
    EXPECT_EQ(dialog->XceedZip1->FilesToProcess, work + QStringLiteral("/*"));
    EXPECT_TRUE(dialog->XceedZip1->ProcessSubfolders);
    EXPECT_TRUE(dialog->isVisible());
    // The drive branch shows the dialog first, so the command's text stands.
    EXPECT_EQ(dialog->OutSizeValue->text(), QStringLiteral("calculation..."));
    ASSERT_TRUE(waitEstimated());
    // a, b, c, docs/, docs/d1.txt, docs/sub/, docs/sub/d2.txt.
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("7"));
    // 0 + 1 + 2 + 2 + 3 for the five files; the two folders counted above add nothing.
    EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("8 kB"));
}

// ---- Against an archive actually written --------------------------------------------------------------

// Copies every file below `from` into `to`; the number copied.
int copyTree(const QString& from, const QString& to) {
    int copied = 0;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps the part after `from` with its leading slash, so neither argument may end in one.
        // With from "/s/src", the file "/s/src/zip/a.cpp" goes to `to` + "/zip/a.cpp".
        const QString target = to + file.mid(from.size());
        // QFile::copy does not create folders, so the target's folder has to exist first. A copy
        // that fails, for example because the target is already there, is not counted.
        QDir().mkpath(QFileInfo(target).path());
        if (QFile::copy(file, target))
            ++copied;
    }
    return copied;
}

// Name -> (size, modification time) of everything below `folder`, hidden files included.
std::map<QString, std::pair<qint64, QDateTime>> snapshot(const QString& folder) {
    std::map<QString, std::pair<qint64, QDateTime>> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A folder's own size depends on the file system and is recorded as 0. Its modification
        // time is kept, so a file created and deleted again during an estimate would still change
        // the snapshot.
        out[info.filePath()] = {info.isDir() ? 0 : info.size(), info.lastModified()};
    }
    return out;
}

TEST_F(Estimate, OnAFolderOfMixedFilesTheFiguresMatchTheArchiveOurEngineWrites) {
    // Real files of several kinds: this program's sources (text), its screenshots (already
    // compressed), noise, a large repetitive log (deflated in chunks), an empty file and a link.
    const QString mixed = dir.mkdir(QStringLiteral("work/mixed"));
    // The minimum counts catch a wrong source folder, which would otherwise leave the comparison
    // with far fewer kinds of data.
    ASSERT_GT(copyTree(QStringLiteral(TARNWICK_SOURCE_DIR "/src"), mixed + QStringLiteral("/src")), 50);
    ASSERT_GT(copyTree(QStringLiteral(TARNWICK_SOURCE_DIR "/docs"), mixed + QStringLiteral("/docs")), 0);
    QByteArray noise(300000, Qt::Uninitialized);
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after a short period.
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    dir.write(QStringLiteral("work/mixed/noise.bin"), noise);
    QByteArray log;
    // Grows to 12 MiB. The changing numbers keep the lines from being identical, while the fixed
    // words leave much to compress.
    for (int i = 0; log.size() < 12 * 1024 * 1024; ++i)
        log += "2024-01-01 12:00:" + QByteArray::number(i % 60) + " request " +
               QByteArray::number(i * 7919 % 100003) + " served in " + QByteArray::number(i % 97) + " ms\n";
    dir.write(QStringLiteral("work/mixed/server.log"), log);
    dir.write(QStringLiteral("work/mixed/empty.txt"), QByteArray());
    // The target is relative and is resolved from the link's own folder, so it points to the noise
    // file beside it.
    ASSERT_TRUE(QFile::link(QStringLiteral("noise.bin"), mixed + QStringLiteral("/link")));
    const QString out = dir.mkdir(QStringLiteral("out"));
    browse(work);
    selectInBrowser({"mixed"});

    struct Row {
        int position;     // of the "Method" slider
        double tolerance; // of the estimate against the archive's size; 0: the same byte count
    };
    // Position 8 means level 0, where data is stored as it is and the estimate must match to the
    // byte. The compressed levels may differ by one percent.
    for (const Row& row : {Row{8, 0}, Row{7, 0.01}, Row{2, 0.01}, Row{0, 0.01}}) {
        SCOPED_TRACE(row.position);
        form->Form10->TrackBar1->setValue(row.position);
        // Taken anew in each round, because the archives written by earlier rounds lie below the
        // same folder.
        const auto before = snapshot(dir.path());
        form->Calculate2Click(nullptr);
        ASSERT_TRUE(waitEstimated());
        EXPECT_EQ(snapshot(dir.path()), before) << "an estimate writes nothing";
        const qint64 estimated = outBytes(*dialog);
        ASSERT_GT(estimated, 0) << dialog->OutSizeValue->text().toStdString();

        // The same names and properties on an engine that writes the archive.
        const ZipEngine& est = *dialog->XceedZip1;
        ZipEngine zip(ZipEngine::Preset::X1);
        // Makes Compress() return only when the archive is finished, so its size can be read right
        // after.
        zip.BackgroundProcessing = false;
        zip.ZipFilename = joinPath(out, QStringLiteral("level%1.zip").arg(row.position));
        // Everything that decides which entries are taken and how they are stored is copied from
        // the dialog's engine. A property left out here could make the sizes differ for a reason
        // unrelated to the estimate.
        zip.FilesToProcess = est.FilesToProcess;
        zip.ProcessSubfolders = est.ProcessSubfolders;
        zip.PreservePaths = est.PreservePaths;
        zip.ExtraHeaders = est.ExtraHeaders;
        zip.RequiredFileAttributes = est.RequiredFileAttributes;
        zip.ExcludedFileAttributes = est.ExcludedFileAttributes;
        zip.CompressionLevel = est.CompressionLevel;
        ASSERT_EQ(zip.Compress(), 0);
        const qint64 real = QFileInfo(zip.ZipFilename).size();
        if (row.tolerance == 0)
            EXPECT_EQ(estimated, real) << "stored: every header and the directory counted exactly";
        else
            EXPECT_NEAR(double(estimated) / double(real), 1.0, row.tolerance) << estimated << " vs " << real;
        const test::PythonView view = test::readWithPython(zip.ZipFilename);
        ASSERT_TRUE(view.readable);
        // Python lists folder entries as names too, so the label has to count them to match.
        EXPECT_EQ(dialog->FilesValue->text(), QString::number(view.names.size()));
    }
}

// ---- "OK", and the two engines side by side ----------------------------------------------------------

TEST_F(Estimate, OkOrEscapeWhileRunningAbortsTheEstimateAndTheMainEngineStaysIdle) {
    {
        QFile huge(dir.filePath(QStringLiteral("work/huge.bin")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // 16 << 30 bytes are 16777216 kB, the figure expected on the label further down. The
        // enclosing block closes the file before the browser lists it.
        ASSERT_TRUE(huge.resize(qint64(16) << 30)); // sparse: costs no disk, takes long to deflate
    }
    browse(work);
    selectInBrowser({"huge.bin"});
    ZipEngine& est = *dialog->XceedZip1;
    // The dialog's own handlers are kept so the wrappers can pass every call on to them, and are
    // put back at the end of the test.
    const auto preview = est.OnPreviewingFile;
    const auto completed = est.OnProcessCompleted;
    const std::vector<std::pair<const char*, std::function<void()>>> closers = {
        {"OK", [&] { dialog->Button1->click(); }},
        {"Escape", [&] { QTest::keyClick(dialog, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        int previews = 0;
        int16_t result = -1;
        bool mainBusy = false;
        est.OnPreviewingFile = [&](const QString& a, const QString& b, int64_t c, int32_t d,
                                   const QDateTime& e, const QDateTime& f, const QDateTime& g, bool h,
                                   int32_t i) {
            // The dialog's handler runs first, so its labels are already up to date when the
            // checks below read them.
            preview(a, b, c, d, e, f, g, h, i);
            mainBusy = mainBusy || form->XceedZip1->BusyIndicator() != 0;
            // The checks and the closing belong to the first report only. Later reports are just
            // counted, and the test expects there to be none.
            if (++previews > 1)
                return;
            // The dialog's engine works on: a further "&Calculate" only brings the dialog forward, in
            // either view, and the main window's commands are not held back by it.
            const QString queued = est.FilesToProcess;
            test::InstalledScriptedPrompts prompts;
            // In this view the command would normally answer "Some function working". While the
            // dialog's engine is busy it must not, and the queue has to stay unchanged.
            form->showArchiveView();
            form->Calculate2Click(nullptr);
            form->showBrowserView();
            form->Calculate2Click(nullptr);
            EXPECT_TRUE(prompts.messageTexts().isEmpty());
            EXPECT_EQ(est.FilesToProcess, queued);
            EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("16777216 kB"));
            EXPECT_FALSE(form->refusedWhileBusy(BusyGuard::AddOrRun));
            // Closes from inside the engine's own callback. The flag is set and the dialog hidden
            // at once, but the estimate ends only later, when the engine acts on the flag.
            close();
            EXPECT_TRUE(est.Abort);
            EXPECT_FALSE(dialog->isVisible());
        };
        est.OnProcessCompleted = [&](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f,
                                     int64_t g, int16_t h, int16_t xResult) {
            completed(a, b, c, d, e, f, g, h, xResult);
            mainBusy = mainBusy || form->XceedZip1->BusyIndicator() != 0;
            result = xResult;
        };
        form->Calculate2Click(nullptr);
        ASSERT_TRUE(waitEstimated());
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(result, ZipResult::Aborted);
        EXPECT_FALSE(mainBusy);
        EXPECT_FALSE(est.Abort) << "cleared when the estimate ended";
    }
    // The wrappers refer to variables that ended with the loop, so they must not stay on the
    // engine, which lives on after the test body.
    est.OnPreviewingFile = preview;
    est.OnProcessCompleted = completed;
}

// The busy main engine must not hold the estimate back: the command gives no message and the
// dialog's engine starts while the extraction is still under way.
TEST_F(Estimate, AnEstimateStartsWhileTheMainEngineExtracts) {
    const QString archive = dir.filePath(QStringLiteral("big.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"one.txt", 100000}, {"two.txt", 100000}}));
    selectInBrowser({"a.txt", "b.txt"});
    test::InstalledScriptedPrompts prompts;
    bool estimating = false;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        // Shows that the callback really runs during the extraction. A failure here leaves only
        // the lambda, and `estimating` then stays false and fails the check below.
        ASSERT_NE(form->XceedZip1->BusyIndicator(), 0);
        form->Calculate2Click(nullptr);
        estimating = dialog->XceedZip1->BusyIndicator() != 0;
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(estimating);
    ASSERT_TRUE(waitEstimated());
    EXPECT_EQ(dialog->FilesValue->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->ThroughputValue->text(), QStringLiteral("1 kB"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
    mainQueue = form->XceedZip1->FilesToProcess; // the extraction's own
}

} // namespace
