/*
 * Drives the archive information dialog through its menu items and checks the figures it shows
 * against those Python's zipfile reads from the same file. A test puts an archive in a temporary
 * folder, brings the form into the archive view and triggers the handler; a scripted answer copies
 * the dialog's labels while it is up and then clicks its button. The copied texts outlive the
 * dialog, so the checks run after it has closed. Other tests cover the dialog's fixed layout, the
 * states in which no dialog may appear, and a rendered picture. The archives and reference figures
 * come from python3, so the tests that build an archive depend on it.
 */
#include "commandtesting.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "widgets/rarbar.h"
#include "zip/ops/archiveinfodialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

// What the dialog showed while it was up.
struct Shown {
    QString dialogClass;
    QString title;
    QStringList captions;
    QString fileName, size, packed, contains, ratio, splitted;
    // Lies outside the gauge's 0 to 100 range, so a dialog that never came up can't pass for one
    // showing 0 %.
    int gauge = -1;
};

// Reads the labels by row: Label1 to Label6 are the captions and Label7 to Label12 the values
// beside them, in the same order. A change to the rows must be made in both halves.
Shown shownBy(TForm12& d) {
    Shown s;
    s.captions = {d.Label1->text(), d.Label2->text(), d.Label3->text(),
                  d.Label4->text(), d.Label5->text(), d.Label6->text()};
    s.fileName = d.Label7->text();
    s.size = d.Label8->text();
    s.packed = d.Label9->text();
    s.contains = d.Label10->text();
    s.ratio = d.Label11->text();
    s.splitted = d.Label12->text();
    s.gauge = d.RarBar1->Progress();
    return s;
}

// What Python's zipfile reads from the central directory: entries, and the sums of their sizes.
struct Declared {
    // A count of -1 marks a failed read, since an empty archive would give 0.
    qint64 files = -1, uncompressed = 0, compressed = 0;
};

// Leaves the defaults in place when python3 fails or prints anything but three fields. The callers
// therefore assert a count or a sum before they use the rest as the expected values.
Declared declaredByPython(const QString& archive) {
    // The script's lines start at column 0 because Python takes leading blanks as indentation and
    // would reject them.
    static const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    print(len(infos), sum(i.file_size for i in infos), sum(i.compress_size for i in infos))
)";
    QString output;
    Declared d;
    if (test::runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromLatin1(script), archive}, &output) != 0)
        return d;
    const QStringList parts = output.trimmed().split(QLatin1Char(' '));
    if (parts.size() == 3) {
        d.files = parts[0].toLongLong();
        d.uncompressed = parts[1].toLongLong();
        d.compressed = parts[2].toLongLong();
    }
    return d;
}

// Percentage saved, rounded to the nearest whole number: 1000 bytes packed into 250 give 100 x (1
// - 0.25) = 75. An empty total gives 0 instead of a division by zero, and entries that grew when
// packed give a negative figure.
int ratioOf(const Declared& d) {
    return d.uncompressed <= 0
               ? 0
               : int(std::lround(100.0 * (1.0 - double(d.compressed) / double(d.uncompressed))));
}

// Writes a ZIP64 archive whose central directory declares sizes far beyond what its few bytes of data
// hold: "big.bin" 5 GiB (11 bytes packed), "huge.bin" 6 GiB packed into 5 GiB. No 4 GiB are written.
bool writeDeclaredLargeZip64(const QString& archive) {
    // The 32-bit size fields are filled with 0xFFFFFFFF, which in ZIP64 sends the reader to the
    // 64-bit values in the extra field. That field holds two values (16 bytes) in the local header
    // and three (24 bytes) in the central one, where the offset is added. Both entries carry the
    // same short body; only "big.bin" declares its true packed length.
    static const char* script = R"(
import struct, sys, zlib
out = bytearray(); central = bytearray(); count = 0
for name, usize, csize in ((b'big.bin', 5 << 30, None), (b'huge.bin', 6 << 30, 5 << 30)):
    c = zlib.compressobj(9, zlib.DEFLATED, -15); body = c.compress(b'\0' * 1000) + c.flush()
    csize = len(body) if csize is None else csize
    crc = zlib.crc32(b'\0' * 1000); offset = len(out); count += 1
    extra = struct.pack('<HHQQ', 1, 16, usize, csize)
    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                       len(name), len(extra)) + name + extra + body
    extra = struct.pack('<HHQQQ', 1, 24, usize, csize, offset)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF,
                           0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0xFFFFFFFF) + name + extra
start = len(out); out += central; end64 = len(out)
out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, len(central), start)
out += struct.pack('<IIQI', 0x07064b50, 0, end64, 1)
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(sys.argv[1], 'wb').write(out)
)";
    return test::runProgram(QStringLiteral("python3"),
                            {QStringLiteral("-c"), QString::fromLatin1(script), archive}) == 0;
}

// Google Test builds a new fixture object for each test, so no archive, form or dialog text
// carries over from one test to the next.
class ArchiveInformation : public ::testing::Test {
protected:
    void SetUp() override {
        started = test::startForm(dir, {});
        form = started.form.get();
    }

    // Runs the handler named `item` and returns what the dialog showed; the dialog is closed with "Ok".
    Shown ask(const char* item = "Infoaboutarchive1") {
        // The answer has to be planned before the trigger, because the handler runs the dialog
        // within that call. By the time trigger() returns, `shown` is filled.
        test::InstalledScriptedPrompts prompts;
        Shown shown;
        prompts.answerModal([&](QDialog& dialog) {
            // The labels are copied before the click, while the dialog is still up. The cast is
            // unchecked; tests compare the recorded dialogClass with "TForm12" afterwards.
            shown = shownBy(static_cast<TForm12&>(dialog));
            static_cast<TForm12&>(dialog).Button1->click();
            return dialog.result();
        });
        form->menuItem(QString::fromLatin1(item))->trigger();
        // ASSERT macros can't be used in a function that returns a value, so a failed count
        // doesn't stop here. That is why front() is guarded below.
        EXPECT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
        if (!prompts.records().empty()) {
            shown.dialogClass = prompts.records().front().dialogClass;
            shown.title = prompts.records().front().dialogTitle;
        }
        // No message box may have accompanied the dialog.
        EXPECT_EQ(prompts.messageTexts(), QStringList());
        return shown;
    }

    // Runs the handler with the prompts recording and returns how many questions were asked.
    size_t askedWhenRefused(const char* item = "Infoaboutarchive1") {
        // No answer is planned, so a refusal shows as 0. The count isn't narrowed to modal dialogs
        // as in ask(), so another kind of recorded prompt would show up as well.
        test::ScriptedPrompts prompts;
        prompts.allowUnplanned();
        test::ScopedPrompts scope(prompts);
        form->menuItem(QString::fromLatin1(item))->trigger();
        return prompts.records().size();
    }

    // Members are destroyed in reverse order, so the form goes before the folder its archives lie
    // in. `form` is only borrowed from `started`, which owns it.
    test::TempDir dir;
    test::StartedForm started;
    TForm1* form = nullptr;
};

} // namespace

TEST_F(ArchiveInformation, TheDialogIsMadeAtStartUpAsTheFixedDialogItIs) {
    // Nothing has been triggered yet, so the dialog must exist from the start of the form on.
    TForm12* d = form->Form12;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Archive information"));
    EXPECT_EQ(d->size(), QSize(266, 144));
    // Equal limits are what keep the dialog from being resized.
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d->RarBar1->geometry(), QRect(18, 4, 57, 127));
    EXPECT_EQ(d->RarBar1->Min(), 0);
    EXPECT_EQ(d->RarBar1->Max(), 100);
    EXPECT_TRUE(d->RarBar1->ShowPercentage());
    EXPECT_EQ(d->RarBar1->X(), 0);
    EXPECT_EQ(d->RarBar1->Y(), 5);
    EXPECT_EQ(d->RarBar1->ColorScheme(), TRBColorScheme::rcPurpleBlue);
    EXPECT_TRUE(d->RarBar1->font().bold());
    EXPECT_EQ(d->RarBar1->fontColor(), QColor(0x80, 0x00, 0x80));
    // Captions at x = 82, values at x = 138, 16 pixels apart from y = 18.
    const QLabel* captions[] = {d->Label1, d->Label2, d->Label3, d->Label4, d->Label5, d->Label6};
    const QLabel* values[] = {d->Label7, d->Label8, d->Label9, d->Label10, d->Label11, d->Label12};
    for (int row = 0; row < 6; ++row) {
        // The last row, 5, sits at y = 18 + 16 x 5 = 98. The row is streamed so that a failure
        // names it.
        EXPECT_EQ(captions[row]->pos(), QPoint(82, 18 + 16 * row)) << row;
        EXPECT_EQ(values[row]->pos(), QPoint(138, 18 + 16 * row)) << row;
    }
    // The compressed size in dark blue (red 0, green 47, blue 94), the others in the default colour.
    EXPECT_EQ(d->Label9->palette().color(QPalette::WindowText), QColor(0, 47, 94));
    // Compared with the dialog's own palette, as the default text colour depends on the platform's
    // theme.
    EXPECT_EQ(d->Label8->palette().color(QPalette::WindowText), d->palette().color(QPalette::WindowText));
    EXPECT_EQ(d->Button1->text(), QStringLiteral("Ok"));
}

TEST_F(ArchiveInformation, ShowsTheFiguresOfAnArchiveAsZipfileReadsThemAndTheNextArchiveReplacesThem) {
    // An archive of Python's zipfile, then one of Info-ZIP zip with a folder entry.
    const QString first = dir.filePath(QStringLiteral("first.zip"));
    ASSERT_TRUE(test::makeZipWithPython(first, {{"a.txt", 10000}, {"docs/b.txt", 3000}, {"c.bin", 40}}));
    const Declared firstDeclared = declaredByPython(first);
    // The reference is checked first: 10000 + 3000 + 40 = 13040 bytes. Otherwise a failed Python
    // run would supply wrong expected values below.
    ASSERT_EQ(firstDeclared.files, 3);
    ASSERT_EQ(firstDeclared.uncompressed, 13040);
    test::openInView(*form, first);

    const Shown a = ask();
    EXPECT_EQ(a.dialogClass, QStringLiteral("TForm12"));
    EXPECT_EQ(a.title, QStringLiteral("Archive information"));
    EXPECT_EQ(a.captions, (QStringList{"Filename:", "Size:", "Packed:", "Contains:", "Ratio:", "Splitted:"}));
    EXPECT_EQ(a.fileName, QStringLiteral("first.zip"));
    EXPECT_EQ(a.size, QStringLiteral("13040 bytes"));
    EXPECT_EQ(a.packed, QString::number(firstDeclared.compressed) + QStringLiteral(" bytes"));
    EXPECT_EQ(a.contains, QStringLiteral("3"));
    EXPECT_EQ(a.ratio, QString::number(ratioOf(firstDeclared)) + QStringLiteral(" %"));
    EXPECT_EQ(a.splitted, QStringLiteral("No"));
    EXPECT_EQ(a.gauge, ratioOf(firstDeclared));
    // Rules out a pass in which the expected ratio and an unfilled gauge are both 0.
    EXPECT_GT(a.gauge, 0);
    // The component holds the full path, while the label showed the bare file name.
    EXPECT_EQ(form->XceedZip1->ZipFilename, first);
    EXPECT_FALSE(form->Form12->isVisible());

    // Skipping here ends only the rest of the test; the checks on the first archive have already
    // run.
    if (!test::haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    dir.write(QStringLiteral("src/notes/readme.txt"), QByteArray(20000, 'r'));
    dir.write(QStringLiteral("src/notes/todo.txt"), QByteArray("one\ntwo\nthree\n").repeated(300));
    dir.write(QStringLiteral("src/data.bin"), QByteArray::fromHex("00ff13a7").repeated(100));
    const QString second = dir.filePath(QStringLiteral("second archive.zip"));
    // Run inside "src", so the entries are stored relative to it as "notes/..." and "data.bin".
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-r"), second, QStringLiteral("notes"),
                                QStringLiteral("data.bin")},
                               nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    const Declared secondDeclared = declaredByPython(second);
    ASSERT_EQ(secondDeclared.files, 4); // the folder entry "notes/" counts
    test::openInView(*form, second);

    // The pop-up menu's item shows the same dialog, every row replaced.
    const Shown b = ask("ArchiveInfo1");
    EXPECT_EQ(b.dialogClass, QStringLiteral("TForm12"));
    EXPECT_EQ(b.fileName, QStringLiteral("second archive.zip"));
    // The text of 14 bytes is repeated 300 times and the 4 bytes 100 times: 20000 + 4200 + 400 =
    // 24600. The folder entry adds to the count but not to the size.
    EXPECT_EQ(b.size, QString::number(20000 + 14 * 300 + 400) + QStringLiteral(" bytes"));
    EXPECT_EQ(b.packed, QString::number(secondDeclared.compressed) + QStringLiteral(" bytes"));
    EXPECT_EQ(b.contains, QStringLiteral("4"));
    EXPECT_EQ(b.ratio, QString::number(ratioOf(secondDeclared)) + QStringLiteral(" %"));
    EXPECT_EQ(b.splitted, QStringLiteral("No"));
    EXPECT_EQ(b.gauge, ratioOf(secondDeclared));
    // The two archives must differ in ratio, or a gauge left over from the first would go
    // unnoticed.
    EXPECT_NE(b.gauge, a.gauge);
}

TEST_F(ArchiveInformation, SizesBeyondFourGibibytesAreShownWhole) {
    const QString archive = dir.filePath(QStringLiteral("large.zip"));
    ASSERT_TRUE(writeDeclaredLargeZip64(archive));
    const Declared declared = declaredByPython(archive);
    // 6 GiB + 5 GiB, and below it 5 GiB + 11 bytes. Cut to 32 bits they would read 3221225472 and
    // 1073741835, so a narrow integer anywhere on the way to the labels shows up.
    ASSERT_EQ(declared.uncompressed, 11811160064);
    ASSERT_EQ(declared.compressed, 5368709131);
    form->CurrentArchive = archive;
    form->showArchiveView();

    const Shown s = ask();
    EXPECT_EQ(s.size, QStringLiteral("11811160064 bytes"));
    EXPECT_EQ(s.packed, QStringLiteral("5368709131 bytes"));
    EXPECT_EQ(s.contains, QStringLiteral("2"));
    // 100 x (1 - 5368709131 / 11811160064) = 54.5...
    EXPECT_EQ(s.ratio, QStringLiteral("55 %"));
    EXPECT_EQ(s.gauge, 55);
}

TEST_F(ArchiveInformation, AnArchiveSpanningDisksSaysYes) {
    const QString archive = dir.filePath(QStringLiteral("set.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 500}, {"b.txt", 700}}));
    // Marked before the view is shown, so the form never sees the archive as a single-disk one.
    // The entry count must still be read from it.
    ASSERT_TRUE(test::markAsSplit(archive));
    form->CurrentArchive = archive;
    form->showArchiveView();
    const Shown s = ask();
    EXPECT_EQ(s.splitted, QStringLiteral("Yes"));
    EXPECT_EQ(s.contains, QStringLiteral("2"));
    EXPECT_EQ(s.fileName, QStringLiteral("set.zip"));
}

TEST_F(ArchiveInformation, AnArchiveTheEngineCannotReadShowsZeroFigures) {
    // The query's result is not looked at: its outputs, all zero on a failure, are shown.
    const QString archive = dir.filePath(QStringLiteral("gone.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 5000}}));
    test::openInView(*form, archive);
    // This first query fills the rows with real figures, so the zeros below prove that a failed
    // one overwrites them.
    ASSERT_EQ(ask().contains, QStringLiteral("1"));
    // The file goes while the form still has it open, so the name is still shown although nothing
    // can be read.
    ASSERT_TRUE(QFile::remove(archive));
    const Shown s = ask();
    EXPECT_EQ(s.fileName, QStringLiteral("gone.zip"));
    EXPECT_EQ(s.size, QStringLiteral("0 bytes"));
    EXPECT_EQ(s.packed, QStringLiteral("0 bytes"));
    EXPECT_EQ(s.contains, QStringLiteral("0"));
    // With a size of 0 there is nothing to divide by, and the ratio has to come out as 0, as in
    // ratioOf().
    EXPECT_EQ(s.ratio, QStringLiteral("0 %"));
    EXPECT_EQ(s.splitted, QStringLiteral("No"));
    EXPECT_EQ(s.gauge, 0);
}

TEST_F(ArchiveInformation, DoesNothingInTheBrowserViewWithNoArchiveOpenOrWhileTheEngineWorks) {
    const QString archive = dir.filePath(QStringLiteral("work.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 100000}, {"b.txt", 100000}, {"c.txt", 500}}));
    const QString untouched = QStringLiteral("untouched");

    // No archive open.
    form->CurrentArchive.clear();
    form->showArchiveView();
    // Set after the view has changed, so that only the handler could replace it. A refused call
    // must return before it touches the component.
    form->XceedZip1->ZipFilename = untouched;
    EXPECT_EQ(askedWhenRefused(), 0u);
    EXPECT_EQ(askedWhenRefused("ArchiveInfo1"), 0u);
    EXPECT_EQ(form->XceedZip1->ZipFilename, untouched);

    // The browser view shown, an archive open.
    form->CurrentArchive = archive;
    // An archive is now open, which leaves the view as the only reason to refuse.
    form->showBrowserView();
    EXPECT_EQ(askedWhenRefused(), 0u);
    EXPECT_EQ(form->XceedZip1->ZipFilename, untouched);

    // The engine busy, in the archive view.
    size_t asked = 99;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        // Archive and view are both set as the handler wants them, so the running extraction alone
        // has to stop it.
        form->CurrentArchive = archive;
        form->showArchiveView();
        asked = askedWhenRefused() + askedWhenRefused("ArchiveInfo1");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(asked, 0u);
}

// Renders the dialog on a real archive into screenshot-info.png beside the test program (the README's
// picture: docs/screenshot-info.png is a copy of it).
TEST_F(ArchiveInformation, RendersTheScreenshotOfTheDialog) {
    // Text of words picked by a fixed sequence, and bytes that do not compress: a ratio near the middle.
    const QList<QByteArray> words = {"figures", "quarter", "report", "sales", "north", "notes", "total",
                                     "region",  "plan",    "budget", "costs", "the",   "of",    "and"};
    QByteArray report, noise;
    // A fixed seed keeps the contents, and so the pictured figures, from depending on a random
    // source.
    quint32 state = 12345;
    // The state wraps at 32 bits. Callers shift and use the upper bits, since the low bits of such
    // a generator repeat after short periods.
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    // Whole words are appended, so the text may end slightly above 30000 bytes. About one word in
    // nine is followed by a full stop and a line break instead of a blank.
    while (report.size() < 30000)
        report += words[int((next() >> 16) % quint32(words.size()))] + ((next() >> 16) % 9 ? " " : ".\n");
    while (noise.size() < 9000)
        noise += char(next() >> 24);
    dir.write(QStringLiteral("src/report.txt"), report);
    dir.write(QStringLiteral("src/summary.txt"), report.left(6000));
    dir.write(QStringLiteral("src/photo.raw"), noise);
    const QString archive = dir.filePath(QStringLiteral("reports-2024.zip"));
    // Without zip the fallback archive has two entries and other sizes, so the figures in the
    // picture depend on which branch ran.
    if (test::haveProgram(QStringLiteral("zip"))) {
        ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                                   {QStringLiteral("-q"), archive, QStringLiteral("report.txt"),
                                    QStringLiteral("summary.txt"), QStringLiteral("photo.raw")},
                                   nullptr, dir.filePath(QStringLiteral("src"))),
                  0);
    } else {
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"report.txt", 14800}, {"summary.txt", 4350}}));
    }
    test::openInView(*form, archive);

    test::InstalledScriptedPrompts prompts;
    QImage shot;
    // ask() isn't used because it clicks without waiting for the window. Here the dialog must be
    // exposed before the grab, and grabbed before the click closes it.
    prompts.answerModal([&](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shot = dialog.grab().toImage();
        static_cast<TForm12&>(dialog).Button1->click();
        return dialog.result();
    });
    form->menuItem(QStringLiteral("Infoaboutarchive1"))->trigger();
    // The image stays null if the dialog never came up; stopping here keeps an empty picture from
    // being measured or saved.
    ASSERT_FALSE(shot.isNull());
    // The grab is in device pixels: at a ratio of 2 it measures 532 x 288, which divides back to
    // 266 x 144.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(266, 144));
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshot-info.png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}
