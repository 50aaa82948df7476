// The main window's RAR extraction: its entry points with and without the library beside the
// program, real archives made by the RAR maker's archiver, and archives made here with a damaged
// entry, an entry that cannot be created and a missing second volume.

#include "../app/shelltesting.h"
#include "rar/rararc.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"
#include "unrar/rarbuilder.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::test;
using Format = RarBuilder::Format;

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Expected texts start with one of these prefixes, so a box of the wrong kind fails a comparison
// just as wrong wording does.
const QString kError = QStringLiteral("Error: ");
const QString kInformation = QStringLiteral("Information: ");

// Sets only the name and the data. The other fields keep the defaults of RarItem, and a test that
// needs a split entry or a wrong CRC changes them on the returned item before adding it.
RarItem file(const QByteArray& name, const QByteArray& data) {
    RarItem item;
    item.name = name;
    item.data = data;
    return item;
}

// Repeatable bytes, so a test can build the expected content again instead of keeping it. With i *
// 7 alone the pattern would repeat every 256 bytes; i >> 5 adds one more for every 32 bytes, so
// with seed 1 byte 0 is 1 and byte 256 is 9. The whole repeats only after 8192 bytes, so a block
// written twice or at the wrong place mostly shows up. Different seeds keep the entries of one
// archive apart.
QByteArray sample(int size, char seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7 + (i >> 5));
    return b;
}

// Gives each test two program folders, one with a link to the built library and one without. A
// test chooses between them through the folder it passes to start(), so both situations run in the
// same process with the same window code.
class RarWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // bsdtar needs a UTF-8 locale for the names; our library sets its own.
        qputenv("LC_ALL", "C.UTF-8");
        withLibrary = dir.mkdir(QStringLiteral("program"));
        const QString library = QStringLiteral(TARNWICK_BIN_DIR "/libunrar.so");
        // A library that is not built fails the test here instead of skipping it, and a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QFile::exists(library)) << "the RAR library is not built";
        ASSERT_TRUE(QFile::link(library, withLibrary + QStringLiteral("/libunrar.so")));
        withoutLibrary = dir.mkdir(QStringLiteral("bare"));
    }

    StartedForm start(const QString& programFolder, const QStringList& arguments = {}) {
        return startForm(dir, arguments, programFolder);
    }

    // Extracts through "&UnRar Archive" into a fresh folder `out`; returns that folder.
    QString extractThroughMenu(TForm1& form, ScriptedPrompts& prompts, const QString& archive,
                               const QString& out) {
        // The folder may exist already: mkpath then succeeds and leaves its content alone, which
        // lets a test put an obstacle there first. Both answers have to be queued before the
        // trigger, because the questions come up while trigger() runs, and the extraction is over
        // when it returns.
        QDir().mkpath(out);
        prompts.answerFile(archive);
        prompts.answerFolder(out);
        form.menuItem(QStringLiteral("ExtractRARArchive1"))->trigger();
        return out;
    }

    // A two-volume set in its own folder: a.txt, big.bin split over both volumes, c.txt.
    // Returns the first volume; the second is returned in `second`.
    QString makeVolumeSet(QByteArray& secondBytes, QString& second) {
        // big.bin is 30000 bytes: 12000 go into the first volume and the remaining 18000 into the
        // second. Both parts state 30000 as the unpacked size, since that describes the file and
        // not the part.
        const QByteArray big = sample(30000, 4);
        RarBuilder one(Format::Rar5, {.inSet = true, .first = true, .newNumbering = true, .number = 0});
        one.add(file("a.txt", "in the first volume"));
        RarItem head = file("big.bin", big.left(12000));
        head.splitAfter = true;
        head.unpackedSize = static_cast<uint64_t>(big.size());
        one.add(head);
        const QString first = dir.write(QStringLiteral("set/set.part01.rar"), one.finish(true));

        RarBuilder two(Format::Rar5, {.inSet = true, .first = false, .newNumbering = true, .number = 1});
        RarItem tail = file("big.bin", big.mid(12000));
        tail.splitBefore = true;
        tail.unpackedSize = static_cast<uint64_t>(big.size());
        tail.crcOverride = true;
        tail.crc = RarBuilder::crc32(big); // the last part carries the whole file's CRC
        two.add(tail);
        two.add(file("c.txt", "in the second volume"));
        // Only the first volume is written to disk. The second is handed back as bytes together
        // with the path it belongs at, so the set stays incomplete until a test writes those bytes
        // there.
        secondBytes = two.finish(false);
        second = dir.filePath(QStringLiteral("set/set.part02.rar"));
        return first;
    }

    TempDir dir;
    QString withLibrary;
    QString withoutLibrary;
};

} // namespace

// Four ways into the extraction are tried on a program folder without the library: the menu, the
// browser, a drop and the command line. Each has its own message and its own point at which it
// gives up.
TEST_F(RarWorkflowTest, WithoutTheLibraryEachEntryPointSaysSoItsOwnWay) {
    RarBuilder builder(Format::Rar5);
    builder.add(file("one.txt", "one"));
    const QString archive = dir.write(QStringLiteral("data.rar"), builder.finish());
    const QString out = dir.mkdir(QStringLiteral("out"));

    StartedForm started = start(withoutLibrary);
    TForm1& form = *started.form;
    // The adapter object exists even when its library could not be loaded, so the window can call
    // it and get an error event back.
    ASSERT_NE(form.RAR1, nullptr);
    EXPECT_FALSE(form.RAR1->LoadedDLL());
    {
        // The menu looks beside the program and refuses before any question.
        InstalledScriptedPrompts prompts;
        form.menuItem(QStringLiteral("ExtractRARArchive1"))->trigger();
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral("Not found: Sorry, UnRar DLL not found...")});
        // One record in all means that the message was the only prompt: no file dialog came before
        // it.
        EXPECT_EQ(prompts.records().size(), 1u);
    }
    {
        // The browser makes no check of its own: the folder is asked, then the adapter reports.
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(out);
        form.startRarFromBrowser(archive);
        EXPECT_EQ(prompts.messageTexts(), QStringList{kError + QStringLiteral("UNRAR.dll not found")});
        ASSERT_EQ(prompts.recordsOf(PromptKind::Folder).size(), 1u);
        EXPECT_EQ(prompts.recordsOf(PromptKind::Folder)[0].folder.title,
                  QStringLiteral("Please specify directory to UnRar"));
    }
    {
        // A dropped RAR: once from the list pass, once from the extraction.
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(out);
        form.HandleDroppedFiles({archive});
        // The same error is expected twice, but only one folder answer is queued, because the list
        // pass asks for no folder.
        EXPECT_EQ(prompts.messageTexts(), QStringList(2, kError + QStringLiteral("UNRAR.dll not found")));
    }
    EXPECT_TRUE(QDir(out).isEmpty());
    // These three entry points leave the program running, unlike the command line below.
    EXPECT_FALSE(form.terminateRequested());

    // The command line shows its plain message and ends the program.
    TempDir other;
    // The prompts must be installed before startForm, because the archive argument is handled
    // while the form starts and the message appears then.
    InstalledScriptedPrompts prompts;
    StartedForm cli = startForm(other, {archive}, withoutLibrary);
    EXPECT_EQ(
        prompts.messageTexts(),
        QStringList{QStringLiteral("Tarnwick 1.5: Sorry, UnRar.DLL not found. Add this file to directory")});
    EXPECT_TRUE(cli.form->terminateRequested());
    // The command line gives up before the folder question, where the browser asks it first.
    EXPECT_TRUE(prompts.recordsOf(PromptKind::Folder).empty());
}

TEST_F(RarWorkflowTest, FixturesExtractThroughTheMenuToTheBytesBsdtarGives) {
    if (fixturesDir().isEmpty())
        GTEST_SKIP() << "the third-party fixtures folder is not there";
    if (!haveProgram(QStringLiteral("bsdtar")))
        GTEST_SKIP() << "bsdtar is not installed";
    // For a single archive `volumes` stays empty and `count` is 1. For a set, %1 runs from 1 to
    // `count`; the pattern with "part0%1" therefore fits numbers of one digit only.
    struct Case {
        const char* first;
        QString volumes; // the volumes' name pattern, for bsdtar, which reads them as one stream
        int count;
    };
    const Case cases[] = {
        {"rar4-basic.rar", {}, 1},
        {"rar4-unicode.rar", {}, 1},
        {"rar5-compressed.rar", {}, 1},
        {"rar5-multiple-files.rar", {}, 1},
        {"rar5-solid.rar", {}, 1},
        {"rar5-unicode.rar", {}, 1},
        {"rar4-multivolume.part1.rar", QStringLiteral("rar4-multivolume.part%1.rar"), 6},
        {"rar5-multiarchive.part01.rar", QStringLiteral("rar5-multiarchive.part0%1.rar"), 8},
    };
    // One window serves all the cases in turn, so a panel text or gauge value left over from one
    // extraction would be noticed.
    StartedForm started = start(withLibrary);
    TForm1& form = *started.form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const QString rar = fixturesDir() + QStringLiteral("/rar/");
        InstalledScriptedPrompts prompts;
        // Only the first volume is chosen in the dialog. The others lie beside it in the fixtures
        // folder, and the library has to find them there by itself.
        const QString ours = extractThroughMenu(form, prompts, rar + QString::fromUtf8(c.first),
                                                dir.filePath(QStringLiteral("ours/") + c.first));
        // Moving on to a volume that is there shows nothing; nothing else is said either.
        EXPECT_EQ(prompts.messageTexts(), QStringList{});
        ASSERT_EQ(prompts.recordsOf(PromptKind::FileDialog).size(), 1u);
        EXPECT_EQ(prompts.recordsOf(PromptKind::FileDialog)[0].file.title,
                  QStringLiteral("Extract RAR Archive"));
        EXPECT_EQ(prompts.recordsOf(PromptKind::FileDialog)[0].file.filter,
                  QStringLiteral("RAR Archives|*.RAR"));

        QString whole = rar + QString::fromUtf8(c.first);
        if (c.count > 1) {
            QByteArray joined;
            for (int i = 1; i <= c.count; ++i)
                joined += readFile(rar + c.volumes.arg(i));
            whole = dir.write(QStringLiteral("joined/") + c.first, joined);
        }
        const QString theirs = dir.mkdir(QStringLiteral("theirs/") + c.first);
        QString output;
        ASSERT_EQ(runProgram(QStringLiteral("bsdtar"), {"-xf", whole, "-C", theirs}, &output), 0)
            << output.toStdString();
        const auto mine = snapshot(ours);
        // Two empty snapshots would compare equal, so an extraction that wrote nothing on either
        // side has to be ruled out first.
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine, snapshot(theirs));
        // The resting state of the window after a run: a single space in the panel, not an empty
        // text, and the gauge at zero.
        EXPECT_EQ(form.panelText(6), QStringLiteral(" "));
        EXPECT_EQ(form.gaugeValue(), 0);
    }
}

TEST_F(RarWorkflowTest, DamagedAndUncreatableEntriesAreReportedAndTheWalkGoesOn) {
    StartedForm started = start(withLibrary);
    TForm1& form = *started.form;
    // What the status bar shows while each entry is extracted, and the gauge when it is done.
    QStringList panels;
    QList<int> gauges;
    auto extracting = form.RAR1->OnExtracting;
    auto extracted = form.RAR1->OnExtract;
    // The window's own handler runs first, because it is what puts the entry's name into the panel
    // that is read next.
    form.RAR1->OnExtracting = [&](TRAR* sender, const RARHeaderData& entry) {
        extracting(sender, entry);
        panels << form.panelText(6);
    };
    form.RAR1->OnExtract = [&](TRAR* sender, const RARHeaderData& entry, bool result) {
        // Read before the window's own handler runs, so the value is the one the data of the entry
        // led to and not one the handler may set.
        gauges << form.gaugeValue();
        extracted(sender, entry, result);
    };

    for (Format format : {Format::Rar4, Format::Rar5}) {
        SCOPED_TRACE(format == Format::Rar4 ? "RAR 4" : "RAR 5");
        panels.clear();
        gauges.clear();
        RarBuilder builder(format);
        builder.add(file("one.txt", sample(3000, 1)));
        RarItem bad = file("bad.txt", "these bytes do not match their CRC");
        bad.crcOverride = true;
        // Stands in for the CRC of the data, so the entry can be read in full and fails only at
        // the final check.
        bad.crc = 0x12345678;
        builder.add(bad);
        builder.add(file("sub/blocked.txt", "its folder is taken by a file"));
        // This entry comes after both failing ones, so finding it whole shows that neither of them
        // ended the walk.
        builder.add(file("dir/last.bin", sample(70000, 3)));
        const QString name = format == Format::Rar4 ? QStringLiteral("four.rar") : QStringLiteral("five.rar");
        const QString archive = dir.write(QStringLiteral("made/") + name, builder.finish());
        const QString out = dir.mkdir(QStringLiteral("out-") + name);
        // A plain file named "sub" takes the place of the folder that sub/blocked.txt needs, so
        // that entry cannot be created.
        dir.write(QStringLiteral("out-") + name + QStringLiteral("/sub"), "a file, not a folder");

        InstalledScriptedPrompts prompts;
        extractThroughMenu(form, prompts, archive, out);
        EXPECT_EQ(prompts.messageTexts(), (QStringList{kError + QStringLiteral("CRC error, data damaged"),
                                                       kError + QStringLiteral("File create error")}));
        EXPECT_EQ(readFile(out + QStringLiteral("/one.txt")), sample(3000, 1));
        EXPECT_EQ(readFile(out + QStringLiteral("/dir/last.bin")), sample(70000, 3));
        EXPECT_FALSE(QFile::exists(out + QStringLiteral("/bad.txt")));
        // The name is shown before the outcome is known, so the two failing entries appear here as
        // well, in archive order.
        EXPECT_EQ(panels, (QStringList{"one.txt", "bad.txt", "sub/blocked.txt", "dir/last.bin"}));
        ASSERT_EQ(gauges.size(), 4);
        // The gauge runs against each entry's unpacked size.
        EXPECT_EQ(gauges[0], 100);
        // The entries hold about 73000 bytes together. Measured against that total, the 3000 bytes
        // of one.txt would have given about 4, not 100. The two failing entries between them are
        // left unchecked.
        EXPECT_EQ(gauges[3], 100);
        EXPECT_EQ(form.panelText(6), QStringLiteral(" "));
        EXPECT_EQ(form.gaugeValue(), 0);
    }
}

TEST_F(RarWorkflowTest, MissingVolumeIsAskedForAndCancelStopsTheExtraction) {
    QByteArray secondBytes;
    QString second;
    const QString first = makeVolumeSet(secondBytes, second);
    StartedForm started = start(withLibrary);
    TForm1& form = *started.form;
    // The question names the volume by its full path, not just by its file name.
    const QString question = kInformation + QStringLiteral("Insert disk with ") + second;

    {
        // Cancel: the library is told to stop and the extraction ends with the volume's open error.
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(dir.mkdir(QStringLiteral("cancelled")));
        // Cancel is the answer to the volume question; the error box that follows has no answer
        // queued for it.
        prompts.answerMessage(Button::Cancel);
        form.startRarFromBrowser(first);
        EXPECT_EQ(prompts.messageTexts(),
                  (QStringList{question, kError + QStringLiteral("File open error")}));
        const auto asked = prompts.recordsOf(PromptKind::Message);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].message.buttons, Button::Ok | Button::Cancel);
        // In a snapshot, a file is "F" followed by its bytes. a.txt was complete before the gap
        // and stays, while the 12000 bytes of big.bin from the first volume must not be left
        // behind as a partial file.
        EXPECT_EQ(snapshot(dir.filePath(QStringLiteral("cancelled"))),
                  (std::map<std::string, std::string>{{"a.txt", "Fin the first volume"}}));
    }
    {
        // OK after the volume has been put in place: the library finds it and goes on.
        auto ask = form.RAR1->OnVolumeChange;
        // Writes the volume before passing the question on, so the file is in place by the time OK
        // reaches the library. Other modes only announce a volume and are passed on unchanged.
        form.RAR1->OnVolumeChange = [&](TRAR* sender, const QString& arcName, int mode) {
            if (mode == RAR_VOL_ASK)
                writeBytes(second, secondBytes);
            return ask(sender, arcName, mode);
        };
        InstalledScriptedPrompts prompts;
        const QString out = dir.mkdir(QStringLiteral("supplied"));
        prompts.answerFolder(out);
        prompts.answerMessage(Button::Ok);
        form.startRarFromBrowser(first);
        EXPECT_EQ(prompts.messageTexts(), QStringList{question});
        // Comparing all 30000 bytes shows that the 18000 from the second volume were joined to the
        // 12000 already read.
        EXPECT_EQ(readFile(out + QStringLiteral("/big.bin")), sample(30000, 4));
        EXPECT_EQ(readFile(out + QStringLiteral("/c.txt")), "in the second volume");
        // The wrapper refers to `ask`, which ends with this block, so the window's handler has to
        // go back before then.
        form.RAR1->OnVolumeChange = ask;
    }
}

TEST_F(RarWorkflowTest, CancelledQuestionsExtractNothingAndTheCommandLineHandsOver) {
    RarBuilder builder(Format::Rar4);
    builder.add(file("docs/readme.txt", "read me"));
    const QString archive = dir.write(QStringLiteral("data.rar"), builder.finish());
    const QString out = dir.mkdir(QStringLiteral("out"));
    {
        StartedForm started = start(withLibrary);
        InstalledScriptedPrompts prompts;
        // The first trigger is cancelled at the file dialog. The second gets a file, but its
        // folder question is cancelled, which std::nullopt stands for.
        prompts.cancelFile();
        started.form->menuItem(QStringLiteral("ExtractRARArchive1"))->trigger();
        prompts.answerFile(archive);
        prompts.answerFolder(std::nullopt);
        started.form->menuItem(QStringLiteral("ExtractRARArchive1"))->trigger();
        EXPECT_EQ(prompts.messageTexts(), QStringList{});
        // No answer is left over, which proves that the folder question was really reached; an
        // empty output folder alone would not show that.
        EXPECT_EQ(prompts.pendingAnswers(), 0u);
        EXPECT_TRUE(QDir(out).isEmpty());
    }
    // A RAR archive on the command line: the folder question, then the extraction; the program stays.
    TempDir other;
    InstalledScriptedPrompts prompts;
    prompts.answerFolder(out);
    // The extraction runs inside startForm, so its answer is queued beforehand and the files can
    // be read as soon as the form is returned.
    StartedForm cli = startForm(other, {archive}, withLibrary);
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
    EXPECT_EQ(readFile(out + QStringLiteral("/docs/readme.txt")), "read me");
    EXPECT_FALSE(cli.form->terminateRequested());
}

TEST_F(RarWorkflowTest, ARarHandedOverWhileOneIsExtractedIsRefused) {
    // The adapter runs one operation at a time; a hand-over reaching the window from inside a run
    // (the handlers' boxes run the message loop) is refused rather than started inside it.
    RarBuilder builder(Format::Rar5);
    builder.add(file("one.txt", "one"));
    const QString archive = dir.write(QStringLiteral("data.rar"), builder.finish());
    const QString out = dir.mkdir(QStringLiteral("out"));
    StartedForm started = start(withLibrary);
    TForm1& form = *started.form;
    InstalledScriptedPrompts prompts;
    auto extracting = form.RAR1->OnExtracting;
    bool handedOver = false;
    form.RAR1->OnExtracting = [&](TRAR* sender, const RARHeaderData& entry) {
        extracting(sender, entry);
        // Hands over only once, and sets the flag before the call: if the second run were started
        // after all, its own OnExtracting would otherwise hand the archive over again without end.
        if (!handedOver) {
            handedOver = true;
            form.HandleDroppedFiles({archive});
        }
    };
    prompts.answerFolder(out);
    form.startRarFromBrowser(archive);
    // Without this check, a handler that was never called would only show up as a missing message.
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Not Allowed: Some operation running...")});
    // The refusal comes before the folder question, so the one answer queued is used by the outer
    // run, which then finishes normally.
    EXPECT_EQ(prompts.recordsOf(PromptKind::Folder).size(), 1u);
    EXPECT_EQ(readFile(out + QStringLiteral("/one.txt")), "one");
}

TEST_F(RarWorkflowTest, AbortOperationEndsTheRarRunWithoutAMessageOrAPartialFile) {
    RarBuilder builder(Format::Rar5);
    builder.add(file("one.txt", sample(3000, 1)));
    builder.add(file("big.bin", sample(300000, 2)));
    builder.add(file("last.txt", "never reached"));
    const QString archive = dir.write(QStringLiteral("data.rar"), builder.finish());
    const QString out = dir.mkdir(QStringLiteral("out"));
    StartedForm started = start(withLibrary);
    TForm1& form = *started.form;
    auto extracting = form.RAR1->OnExtracting;
    // Asks for the abort when big.bin is announced, before its data arrives, so the run has to
    // stop in the middle of the second of three entries.
    form.RAR1->OnExtracting = [&](TRAR* sender, const RARHeaderData& entry) {
        extracting(sender, entry);
        if (TRAR::EntryName(entry) == QStringLiteral("big.bin"))
            form.Abortoperation1Click(nullptr);
    };
    {
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(out);
        form.startRarFromBrowser(archive);
        // The user asked for it: no box says so.
        EXPECT_EQ(prompts.messageTexts(), QStringList{});
    }
    // one.txt was complete before the abort and stays. big.bin was begun and must be gone, and
    // last.txt was never reached.
    EXPECT_EQ(snapshot(out),
              (std::map<std::string, std::string>{{"one.txt", "F" + sample(3000, 1).toStdString()}}));
    EXPECT_EQ(form.panelText(6), QStringLiteral(" "));
    EXPECT_EQ(form.gaugeValue(), 0);

    // The abort was used up: the next run extracts everything.
    form.RAR1->OnExtracting = extracting;
    // A separate folder, so the files checked below can only come from the second run.
    const QString again = dir.mkdir(QStringLiteral("again"));
    InstalledScriptedPrompts prompts;
    prompts.answerFolder(again);
    form.startRarFromBrowser(archive);
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
    EXPECT_EQ(readFile(again + QStringLiteral("/big.bin")), sample(300000, 2));
    EXPECT_EQ(readFile(again + QStringLiteral("/last.txt")), "never reached");
}
