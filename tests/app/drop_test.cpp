// Files dropped on the main window, delivered as a file manager delivers them: a drag carrying
// text/uri-list, entered and dropped on the window. Archives are made and checked with Python's
// zipfile and Info-ZIP zip.

#include "../rar/unrar/rarbuilder.h"
#include "archive/libarchivebackend.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnwick;
using namespace tarnwick::test;

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Start of the message shown when a drop is refused; the reason follows it.
const QString kNotAllowed = QStringLiteral("Not Allowed: ");

// Builds file URLs, the form in which a drag carries paths. Tests that need a remote or a
// specially encoded URL build their own list.
QList<QUrl> urls(const QStringList& paths) {
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    return list;
}

// What the drag's source would learn: whether the window accepted the enter and the drop, and
// which action it reported. The defaults stand for a refusal.
struct DropOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Enters and drops `list` on the window as a file manager does (offering copy and move), then runs
// the window's handling of the drop, which follows the drop through the message loop.
DropOutcome drop(TForm1& form, const QList<QUrl>& list) {
    // Lives on the stack until the function returns, so it outlasts both events and the posted
    // handling that is run below.
    QMimeData mime;
    mime.setUrls(list);
    const QPoint at = form.rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    DropOutcome outcome;
    // The drop is sent even when this event is refused, so a test can check that the window turns
    // down each of the two by itself.
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&form, &enter);
    outcome.entered = enter.isAccepted();
    QDropEvent dropped(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    // Proposes a move, so a copy in the outcome can only come from the window changing the action.
    dropped.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(&form, &dropped);
    outcome.dropped = dropped.isAccepted();
    outcome.action = dropped.dropAction();
    // Delivers the calls the window has queued to itself, so callers see the drop already handled.
    // A compression it starts may still be running; tests wait for that with waitUntilIdle.
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    return outcome;
}

// The names and bytes of a ZIP archive as Python's zipfile reads them; "BAD" when it finds damage.
QString zipContents(const QString& archive) {
    // Folder entries are skipped and paths cut to the last part, so "files/one.txt" holding "first
    // file" prints as "one.txt=first file". Sorting by the full stored name makes the result
    // independent of the order in which files were added.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if z.testzip() is not None:
        print('BAD')
    for i in sorted(z.infolist(), key=lambda i: i.filename):
        if not i.is_dir():
            print(i.filename.rsplit('/', 1)[-1] + '=' + z.read(i).decode())
)";
    QString output;
    // A failed run returns a text that matches no expected content, so the comparison fails and
    // shows the captured output.
    if (runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), archive},
                   &output) != 0)
        return QStringLiteral("python3 failed: ") + output;
    return output.trimmed();
}

// Gives each test a fresh directory and a started window with no archive open. Tests drive the
// window through drop() and read its public members directly.
class Drops : public ::testing::Test {
protected:
    void SetUp() override {
        started = startForm(dir, {});
        form = started.form.get();
    }
    // Needed before an archive is read after an add: the drop returns while the engine still
    // works. The result must be asserted, since a false means the engine was still busy when the
    // wait ended.
    bool waitUntilIdle() {
        return waitFor([&] { return form->XceedZip1->BusyIndicator() == 0; });
    }

    // Declared first and so destroyed last: the window is gone before its directory is removed.
    TempDir dir;
    StartedForm started;
    // Borrowed from started, which owns the window; valid only after SetUp.
    TForm1* form = nullptr;
};

} // namespace

// A drag is accepted when it holds at least one local file; remote URLs beside it are left out of
// the queue. One with remote URLs alone is refused at both steps and asks nothing.
TEST_F(Drops, OnlyLocalFilesAreTakenAndAlwaysAsACopy) {
    InstalledScriptedPrompts prompts;
    const DropOutcome remote = drop(*form, {QUrl(QStringLiteral("https://example.org/a.zip"))});
    EXPECT_FALSE(remote.entered);
    EXPECT_FALSE(remote.dropped);
    EXPECT_TRUE(prompts.records().empty());

    // A move offered by the file manager is taken as a copy: the dropped files stay where they are.
    const QString one = dir.write(QStringLiteral("files/one.txt"), "one");
    // Cancels the save dialog, which would otherwise need a name. The queue can still be checked
    // afterwards because it is filled even so.
    prompts.answerFiles(std::nullopt);
    const DropOutcome local =
        drop(*form, {QUrl(QStringLiteral("https://example.org/b.txt")), QUrl::fromLocalFile(one)});
    EXPECT_TRUE(local.entered);
    EXPECT_TRUE(local.dropped);
    EXPECT_EQ(local.action, Qt::CopyAction);
    // Only the local file is queued; with no archive open the save dialog asks for one.
    EXPECT_EQ(form->XceedZip1->FilesToProcess, exactlyQueued({one}));
    EXPECT_EQ(prompts.recordsOf(PromptKind::FileDialog).size(), 1u);
    EXPECT_TRUE(QFile::exists(one));
}

TEST_F(Drops, OneZipOpensItAlsoWhileAnotherIsOpen) {
    const QString first = dir.filePath(QStringLiteral("first.zip"));
    const QString second = dir.filePath(QStringLiteral("Second.ZIP"));
    ASSERT_TRUE(makeZipWithPython(first, {{QStringLiteral("a.txt"), 10}}));
    ASSERT_TRUE(makeZipWithPython(second, {{QStringLiteral("b.txt"), 20}, {QStringLiteral("c/d.txt"), 30}}));
    // Opening must not write to the archive, so its bytes are compared at the end.
    const QByteArray before = readFile(second);
    // Opens the first archive without a drop; the name has to be set before the listing, which
    // works on the current archive.
    form->CurrentArchive = first;
    form->ListCurrentArchive();

    InstalledScriptedPrompts prompts;
    drop(*form, urls({second}));
    EXPECT_EQ(form->CurrentArchive, second);
    EXPECT_EQ(form->XceedZip1->ZipFilename, second);
    EXPECT_TRUE(form->archiveViewShown());
    // Two rows match the two entries of the second archive; the first has one, so a list left over
    // from it would be noticed.
    EXPECT_EQ(form->listview1->model()->rowCount(), 2);
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    EXPECT_EQ(readFile(second), before);
}

TEST_F(Drops, OneTarGzOpensInTheArchiveViewAndIsNotCompressed) {
    installReadOnlyFormats();
    // A tar.gz has no ZIP or RAR extension, so this covers an archive that must still be
    // recognised as one to open instead of being taken as a file to add.
    ASSERT_TRUE(writeRawFile(QFile::encodeName(dir.filePath(QStringLiteral("src/a.txt"))), "alpha\n"));
    const QString archive = dir.filePath(QStringLiteral("downloads.tar.gz"));
    // The -C option makes src the base folder, so the archive holds the single entry "a.txt",
    // which gives the one row expected below.
    ASSERT_EQ(
        runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                                              dir.filePath(QStringLiteral("src")), QStringLiteral("a.txt")}),
        0);
    const QByteArray before = readFile(archive);
    InstalledScriptedPrompts prompts;
    drop(*form, urls({archive}));
    EXPECT_EQ(form->CurrentArchive, archive);
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_EQ(form->listview1->model()->rowCount(), 1);
    // With no archive open, an add would have shown the save dialog, so an empty record shows that
    // none was started.
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(readFile(archive), before);
}

// The two halves build on each other: the archive opened by the first drop is the one the second
// drop adds to.
TEST_F(Drops, AZipNamedLikeARarIsOpenedAndADocumentThatIsAZipIsAdded) {
    const QString inside = dir.filePath(QStringLiteral("zip-inside.RAR"));
    ASSERT_TRUE(makeZipWithPython(inside, {{QStringLiteral("b.txt"), 20}, {QStringLiteral("c/d.txt"), 30}}));
    {
        InstalledScriptedPrompts prompts;
        drop(*form, urls({inside}));
        EXPECT_EQ(form->CurrentArchive, inside);
        EXPECT_EQ(form->XceedZip1->ZipFilename, inside);
        EXPECT_TRUE(form->archiveViewShown());
        EXPECT_EQ(form->listview1->model()->rowCount(), 2);
        EXPECT_TRUE(prompts.records().empty());
    }
    // A file whose name is no archive's is compressed into the open archive, whatever it holds.
    const QString document = dir.filePath(QStringLiteral("report.docx"));
    ASSERT_TRUE(makeZipWithPython(document, {{QStringLiteral("word.xml"), 10}}));
    {
        InstalledScriptedPrompts prompts;
        drop(*form, urls({document}));
        // The add runs on after the drop returns; the list of names read below is complete only
        // once the engine is idle.
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(form->CurrentArchive, inside);
        EXPECT_TRUE(prompts.recordsOf(PromptKind::FileDialog).empty());
    }
    QString names;
    ASSERT_EQ(
        runProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist():\n"
                                   "    print(n.rsplit('/', 1)[-1])"),
                    inside},
                   &names),
        0);
    // The names come in the archive's own order: the old entries stay in front and the added one
    // follows. Folders are cut off, so "c/d.txt" reads as "d.txt".
    EXPECT_EQ(names.trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("d.txt"), QStringLiteral("report.docx")}));
}

// The name alone leads to opening here: a folder called "folder.zip" becomes the current archive
// although it cannot be listed, whereas a folder named "tree" is compressed in a later test.
TEST_F(Drops, OneFolderNamedLikeAZipIsOpenedAsAnArchiveNotCompressed) {
    const QString folder = dir.mkdir(QStringLiteral("folder.zip"));
    dir.write(QStringLiteral("folder.zip/inside.txt"), "inside");
    // Taken before the drop, so that a new archive written beside the folder would show up as an
    // extra name.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    InstalledScriptedPrompts prompts;
    prompts.allowUnplanned(); // the listing reports that the folder is no archive
    drop(*form, urls({folder}));
    EXPECT_EQ(form->CurrentArchive, folder);
    EXPECT_TRUE(form->archiveViewShown());
    EXPECT_TRUE(prompts.recordsOf(PromptKind::FileDialog).empty());
    // Checked without waiting: an add would leave the engine busy right after the drop.
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("inside.txt")});
}

TEST_F(Drops, TwoFilesWithNoArchiveOpenAskForANameAndCreateIt) {
    const QString one = dir.write(QStringLiteral("files/one.txt"), "first file");
    const QString two = dir.write(QStringLiteral("files/two.dat"), "second file");
    const QString chosen = dir.filePath(QStringLiteral("made/NewArchive.ZIP"));
    // Makes only the folder. The archive itself does not exist yet, so the drop has to create it.
    QDir().mkpath(dir.filePath(QStringLiteral("made")));
    InstalledScriptedPrompts prompts;
    // Has to be planned before the drop, because the dialog is asked while the drop is being
    // handled.
    prompts.answerFile(chosen);
    drop(*form, urls({one, two}));

    const auto asked = prompts.recordsOf(PromptKind::FileDialog);
    // Stops the test when no dialog came, since the lines below read the first record.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file.mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(asked[0].file.title, QStringLiteral("Create archive"));
    EXPECT_EQ(asked[0].file.filter, QStringLiteral("Standard ZIP Archive|*.ZIP"));
    EXPECT_EQ(asked[0].file.defaultExtension, QStringLiteral("ZIP"));
    EXPECT_EQ(asked[0].file.fileName, QStringLiteral("NewArchive.ZIP"));
    // The dialog itself does not ask about overwriting: a chosen archive that exists already is
    // one to add to, not to replace.
    EXPECT_FALSE(asked[0].file.confirmOverwrite);
    // The new archive is the open one before the compression ends; the elapsed time runs.
    EXPECT_EQ(form->CurrentArchive, chosen);
    EXPECT_EQ(form->XceedZip1->ZipFilename, chosen);
    // Off because only files were dropped; the folder test below expects it on.
    EXPECT_FALSE(form->XceedZip1->ProcessSubfolders);
    // The level that goes with the untouched settings dialog; the next test moves the slider to 3
    // and gets 5 instead.
    EXPECT_EQ(form->XceedZip1->CompressionLevel, 8);
    EXPECT_EQ(form->XceedZip1->ExtraHeaders, 6);
    EXPECT_EQ(form->XceedZip1->ExcludedFileAttributes, 8);
    // The timer and the "Searching..." text belong to the running operation, so they are read
    // before waitUntilIdle lets it finish.
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->panelText(6), QStringLiteral("Searching..."));

    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(zipContents(chosen), QStringLiteral("one.txt=first file\ntwo.dat=second file"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('\n').toStdString();
    EXPECT_TRUE(form->archiveViewShown());
    // The list must have been filled again after the compression: at the time of the drop the new
    // archive held no entries.
    EXPECT_EQ(form->listview1->model()->rowCount(), 2);
}

// The settings are read from the dialog's controls when the drop is handled, without the dialog
// being shown, so they must be set before it.
TEST_F(Drops, AFolderIsAddedToTheOpenArchiveWithTheSettingsDialogsMethodAndStorePath) {
    const QString archive = dir.filePath(QStringLiteral("open.zip"));
    ASSERT_TRUE(makeZipWithPython(archive, {{QStringLiteral("old.txt"), 9}}));
    form->CurrentArchive = archive;
    form->ListCurrentArchive();
    const QString folder = dir.mkdir(QStringLiteral("tree"));
    dir.write(QStringLiteral("tree/top.txt"), "top");
    dir.write(QStringLiteral("tree/sub/deep/deep.txt"), "deep");
    form->Form10->TrackBar1->setValue(3);
    // Unchecked means that paths are not stored, which shows below as PreservePaths being false.
    form->Form10->CheckBox2->setChecked(false);

    InstalledScriptedPrompts prompts;
    drop(*form, urls({folder}));
    // No save dialog this time: an open archive is the target without asking.
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(form->XceedZip1->CompressionLevel, 5);
    EXPECT_FALSE(form->XceedZip1->PreservePaths);
    EXPECT_TRUE(form->XceedZip1->ProcessSubfolders);
    // The folder itself, named exactly: everything below it.
    EXPECT_EQ(form->XceedZip1->FilesToProcess, exactlyQueued({folder}));
    ASSERT_TRUE(waitUntilIdle());
    // Every file below the folder, stored without its folders.
    const char* script = R"(
import sys, zipfile
print(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))
)";
    QString names;
    ASSERT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromUtf8(script), archive}, &names),
              0);
    // "tree/top.txt" and "tree/sub/deep/deep.txt" lose their folders, while "old.txt" shows that
    // the existing entry was kept.
    EXPECT_EQ(names.trimmed(), QStringLiteral("deep.txt old.txt top.txt"));
}

// The engine's queue also understands masks, so a dropped name with a star in it must be marked as
// exact. Otherwise "a*.txt" would bring in "ab.txt" as well.
TEST_F(Drops, DroppedFilesAreTakenByTheirExactNames) {
    const QString archive = dir.filePath(QStringLiteral("open.zip"));
    ASSERT_TRUE(makeZipWithPython(archive, {{QStringLiteral("old.txt"), 9}}));
    form->CurrentArchive = archive;
    form->ListCurrentArchive();
    form->Form10->CheckBox2->setChecked(false); // file names only
    const QString star = dir.write(QStringLiteral("files/a*.txt"), "star");
    dir.write(QStringLiteral("files/ab.txt"), "a mask a*.txt would take this too");
    // A name that is not UTF-8 arrives percent-encoded byte for byte, as file managers send it.
    const QByteArray raw = QFile::encodeName(dir.filePath(QStringLiteral("files"))) + "/caf\xe9.txt";
    ASSERT_TRUE(writeRawFile(raw, "raw"));
    // Slashes are left as they are and E9 becomes "%E9". Going through fromEncoded keeps the byte,
    // which a URL built from decoded text could lose.
    const QUrl rawUrl = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));

    InstalledScriptedPrompts prompts;
    drop(*form, {QUrl::fromLocalFile(star), rawUrl});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(" | ").toStdString();
    // Python decodes names as UTF-8 when flag bit 0x800 is set and as cp437 otherwise; encoding
    // with the same choice gives back the stored bytes. They are printed as hex because E9 alone
    // might not survive as text output.
    const char* script = R"(
import sys, zipfile
names = [i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437') for i in zipfile.ZipFile(sys.argv[1]).infolist()]
print(b' '.join(sorted(names)).hex())
)";
    QString hex;
    ASSERT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromUtf8(script), archive}, &hex),
              0);
    // The absence of "ab.txt" shows that the star was not used as a mask, and the byte E9 must
    // come back unchanged.
    EXPECT_EQ(QByteArray::fromHex(hex.trimmed().toLatin1()), QByteArray("a*.txt caf\xe9.txt old.txt"));
}

// The refusal covers the whole drop: neither the file to add nor the archive to open has any
// effect, and the running operation keeps its queue.
TEST_F(Drops, ADropWhileAnExtractionRunsIsRefused) {
    if (!haveProgram(QStringLiteral("zip")))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    // The worker waits inside the password question of the first entry: the engine is surely busy.
    const QString locked = dir.filePath(QStringLiteral("locked.zip"));
    dir.write(QStringLiteral("src/one.txt"), QByteArray(5000, 'a'));
    // Runs inside src, so the entry is plain "one.txt". The password makes extraction stop and
    // ask, which holds the engine busy for as long as the callback lasts.
    ASSERT_EQ(runProgram(QStringLiteral("zip"),
                         {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), locked,
                          QStringLiteral("one.txt")},
                         nullptr, dir.filePath(QStringLiteral("src"))),
              0);
    const QString other = dir.write(QStringLiteral("other.txt"), "other");
    InstalledScriptedPrompts outer;
    outer.allowUnplanned();
    const bool ran = runInsidePasswordQuestion(*form, locked, dir.filePath(QStringLiteral("out")), [&] {
        // Remembered before the drop, to show afterwards that the running operation's queue was
        // not replaced.
        const QString queued = form->XceedZip1->FilesToProcess;
        ScriptedPrompts prompts;
        // Puts separate prompts in place for the callback, so the count below holds only what the
        // drop showed and not the password question around it.
        ScopedPrompts scope(prompts);
        drop(*form, urls({other, locked}));
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{kNotAllowed + QStringLiteral("Some operation running...")});
        EXPECT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(form->XceedZip1->FilesToProcess, queued);
    });
    // Without this the test would pass even if the password question never came and none of the
    // checks inside had run.
    EXPECT_TRUE(ran);
}

// Uses a window of its own, started with a program folder that holds the library, instead of the
// fixture's. The three drops share it and none of them may leave an archive open.
TEST_F(Drops, OneRarIsListedThenExtractedIntoTheChosenFolder) {
    // A program folder with the RAR library beside the program.
    const QString program = dir.mkdir(QStringLiteral("program"));
    ASSERT_TRUE(QFile::link(QStringLiteral(TARNWICK_BIN_DIR "/libunrar.so"),
                            program + QStringLiteral("/libunrar.so")));
    // Declared before the window that uses it, so the directory outlives the window.
    TempDir other;
    StartedForm withLibrary = startForm(other, {}, program);
    TForm1& rarForm = *withLibrary.form;

    RarBuilder builder(RarBuilder::Format::Rar5);
    RarItem item;
    item.name = "docs/readme.txt";
    item.data = "read me";
    builder.add(item);
    // finish() gives the archive's bytes after all items were added; the upper-case extension also
    // checks that letter case does not matter.
    const QString archive = dir.write(QStringLiteral("data.RAR"), builder.finish());
    const QString out = dir.mkdir(QStringLiteral("out"));
    {
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(out);
        drop(rarForm, urls({archive}));
        EXPECT_EQ(prompts.messageTexts(), QStringList{});
        // Read straight after the drop with no wait: unlike an add, the extraction is over when
        // the drop has been handled.
        EXPECT_EQ(readFile(out + QStringLiteral("/docs/readme.txt")), "read me");
        EXPECT_EQ(rarForm.XceedZip1->BusyIndicator(), 0);
        // A RAR archive is only extracted; it does not become the current archive, so a later add
        // would not target it.
        EXPECT_TRUE(rarForm.CurrentArchive.isEmpty());
    }
    {
        // Not a RAR archive: the list pass says so, the folder is asked all the same, and the
        // extraction says so again.
        const QString fake = dir.write(QStringLiteral("fake.rar"), "this is no RAR archive at all");
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(out);
        drop(rarForm, urls({fake}));
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList(2, QStringLiteral("Error: File is not valid RAR archive")));
        EXPECT_EQ(prompts.recordsOf(PromptKind::Folder).size(), 1u);
    }
    {
        // A RAR named like a ZIP archive is extracted all the same.
        const QString inside = dir.write(QStringLiteral("rar-inside.zip"), readFile(archive));
        // A fresh folder, because "out" already holds readme.txt from the first drop and would
        // satisfy the check even if nothing were extracted.
        const QString elsewhere = dir.mkdir(QStringLiteral("elsewhere"));
        InstalledScriptedPrompts prompts;
        prompts.answerFolder(elsewhere);
        drop(rarForm, urls({inside}));
        EXPECT_EQ(prompts.messageTexts(), QStringList{});
        EXPECT_EQ(readFile(elsewhere + QStringLiteral("/docs/readme.txt")), "read me");
        EXPECT_TRUE(rarForm.CurrentArchive.isEmpty());
        EXPECT_FALSE(rarForm.archiveViewShown());
    }
}
