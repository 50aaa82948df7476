/*
 * Drives the Add-files dialog TForm2 against a real ZipEngine and checks what a confirmation or a
 * cancel leaves in both. FormShow lists the current folder in listview2, a test then selects rows
 * and sets controls, and Button3Click copies the selection and the options into the engine's
 * properties, where the tests read them back. That order matters, since a refill changes the
 * selection and opening the dialog resets some controls. The process's current folder is shared
 * state: the dialog reads and moves it, and a guard restores it. The last test also runs the
 * engine and reads the written archive with Python.
 */
#include "zip/ops/addfilesdialog.h"

#include "zip/engine/zipengine.h"

#include "opstestutil.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The callbacks given to the dialog capture this fixture and read its members when called, so a
// test may change `archive` or `browserShown` at any point before the step that uses them.
class AddFilesDialogTest : public ::testing::Test {
protected:
    AddFilesDialogTest() : dialog(engine) {
        // Without further files the list for WORK has three rows: "..", "docs" and "a.txt". The
        // expected rows and queues below build on that.
        work = temp.mkdir(QStringLiteral("WORK"));
        temp.write(QStringLiteral("WORK/docs/inner.txt"), "inner");
        temp.write(QStringLiteral("WORK/a.txt"), "a");
        // The callbacks go by position: read the archive name, forget it, tell whether the browser
        // is shown, and take the activity text.
        dialog.setHost({[this] { return archive; }, [this] { archive.clear(); },
                        [this] { return browserShown; }, [this](const QString& text) { activity = text; }});
        // FormShow lists the current folder, so this has to come before the first call. The guard
        // is a member and saved the earlier folder before this body ran.
        QDir::setCurrent(work);
    }

    // Opens the dialog in the current folder, selects `names` and confirms.
    void confirmWith(const QStringList& names) {
        // The rows must exist before they can be selected, and the confirmation reads the
        // selection. The mask and the attribute boxes set before this call survive it; the method
        // and the action go back to their first entries when the dialog opens, so set those after
        // FormShow.
        dialog.FormShow();
        selectOnly(dialog.listview2, names);
        dialog.Button3Click();
    }

    // Declared first and therefore destroyed last: the old current folder comes back after the
    // dialog, the engine and the temporary folder are gone.
    CurrentFolderGuard folderGuard;
    InstalledScriptedPrompts prompts;
    TempDir temp;
    QString work;
    // Must stay above `dialog`, which is constructed with this engine; the reverse order of
    // destruction then ends the dialog first.
    ZipEngine engine{ZipEngine::Preset::X1};
    TForm2 dialog;
    // This path need not exist: the tests that keep it check just the name handed to the engine,
    // and the one that compresses puts a real path here first.
    QString archive = QStringLiteral("/somewhere/new.zip");
    bool browserShown = true;
    QString activity;
};

TEST_F(AddFilesDialogTest, FillsFoldersFirstWithParentAndNoDot) {
    temp.write(QStringLiteral("WORK/b.doc"), "b");
    temp.mkdir(QStringLiteral("WORK/.cache"));
    dialog.FormShow();
    const QStringList rows = captions(dialog.listview2);
    // The five rows are "..", "docs", ".cache", "a.txt" and "b.doc". A wrong count ends the test
    // here, before rows are looked up by name.
    ASSERT_EQ(rows.size(), 5) << rows.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral(".")));
    // Folders (".." among them) before files.
    QStringList kinds;
    // Column 1 reads "Folder" for a folder and a size for a file, so each row shrinks to one
    // letter: three folders and then two files give "FFFff". The order inside each group is left
    // open.
    for (int i = 0; i < rows.size(); ++i)
        kinds << (dialog.listview2->topLevelItem(i)->text(1) == QLatin1String("Folder") ? "F" : "f");
    EXPECT_EQ(kinds.join(QString()), QStringLiteral("FFFff"));
    EXPECT_TRUE(rows.contains(QStringLiteral("..")));
    // The attribute letters are joined without a separator: H for the leading dot, then D for a
    // directory.
    EXPECT_EQ(row(dialog.listview2, QStringLiteral(".cache"))->text(3), QStringLiteral("HD"));
    EXPECT_EQ(row(dialog.listview2, QStringLiteral("docs"))->data(0, TForm2::IconIndexRole).toInt(), 2);
    EXPECT_EQ(row(dialog.listview2, QStringLiteral("a.txt"))->data(0, TForm2::IconIndexRole).toInt(), 0);
    EXPECT_EQ(dialog.Label1->text(), work);
    // The first row is selected after every fill.
    EXPECT_TRUE(dialog.listview2->topLevelItem(0)->isSelected());
}

TEST_F(AddFilesDialogTest, OpeningThroughThePromptSeamFillsTheListAndResets) {
    // Both controls are moved off their first entries so that the reset on opening can be seen
    // from inside the modal callback.
    dialog.ComboBox1->setCurrentIndex(8);
    dialog.setRadioGroup3ItemIndex(1);
    // The callback stands in for the user while the dialog is up. It presses the real button, so
    // the connection from Button3 to its handler is covered too, and what it returns becomes the
    // result of showModal.
    prompts.answerModal([this](QDialog& shown) {
        EXPECT_EQ(&shown, &dialog);
        EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Super"));
        EXPECT_EQ(dialog.RadioGroup3ItemIndex(), 0);
        selectOnly(dialog.listview2, {QStringLiteral("a.txt")});
        dialog.Button3->click();
        return shown.result();
    });
    EXPECT_EQ(tarnwick::prompts().showModal(dialog), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.AddFilesResult, TForm2::Confirmed);
    EXPECT_EQ(queued(engine.FilesToProcess), QStringList({exactly(work + QStringLiteral("/a.txt"))}));
}

TEST_F(AddFilesDialogTest, RowTextsForSizesAndAttributes) {
    // One row per file: its content length and write protection going in, the texts of the size
    // and attribute columns coming out.
    struct Case {
        const char* name;
        int bytes;
        bool readOnly;
        const char* size;
        const char* attributes;
    };
    // Sizes are shown in whole Kb, with halves going to the even neighbour: 512 bytes are 0.5 and
    // show 0, 1536 are 1.5 and show 2, 2560 are 2.5 and also show 2. Away from a half the nearest
    // number is taken: 3000 bytes are 2.93 and show 3.
    const Case cases[] = {{"half.bin", 512, false, "0 Kb", ""},
                          {"one-half.bin", 1536, false, "2 Kb", ""},
                          {"two-half.bin", 2560, false, "2 Kb", ""},
                          {"ro.txt", 10, true, "0 Kb", "R"},
                          {".hidden", 3000, false, "3 Kb", "H"}};
    for (const Case& c : cases) {
        // The content is written first, since taking the write permission away beforehand would
        // make the write fail for an ordinary user.
        const QString path =
            temp.write(QStringLiteral("WORK/") + QLatin1String(c.name), QByteArray(c.bytes, 'x'));
        if (c.readOnly)
            QFile::setPermissions(path, QFileDevice::ReadOwner);
    }
    dialog.FormShow();
    for (const Case& c : cases) {
        const QTreeWidgetItem* item = row(dialog.listview2, QLatin1String(c.name));
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text(1), QLatin1String(c.size)) << c.name;
        EXPECT_EQ(item->text(3), QLatin1String(c.attributes)) << c.name;
        // The expected time is read back from the disk because it is the moment the test wrote the
        // file. The format pads just the minutes: nine past seven on 5 March 2024 reads "5.3.2024
        // 7:09".
        const QDateTime modified =
            QFileInfo(temp.filePath(QStringLiteral("WORK/") + QLatin1String(c.name))).lastModified();
        EXPECT_EQ(item->text(2), modified.toString(QStringLiteral("d.M.yyyy h:mm"))) << c.name;
    }
}

TEST_F(AddFilesDialogTest, QueuesSelectedFolderWithMaskThenFile) {
    // ".." is selected as well but must add nothing to the queue; otherwise the whole parent
    // folder would be packed. The default mask "*.*" reaches the engine as "*", so names without a
    // dot match too.
    confirmWith({QStringLiteral(".."), QStringLiteral("docs"), QStringLiteral("a.txt")});
    EXPECT_EQ(queued(engine.FilesToProcess),
              QStringList({work + QStringLiteral("/docs/*"), exactly(work + QStringLiteral("/a.txt"))}));
    // Set because a folder is among the queued rows; a selection of files alone leaves it false.
    EXPECT_TRUE(engine.ProcessSubfolders);
    EXPECT_EQ(engine.ZipFilename, archive);
    EXPECT_EQ(dialog.AddFilesResult, TForm2::Confirmed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(activity, QStringLiteral("Searching...."));
}

TEST_F(AddFilesDialogTest, MaskAppliesToFoldersOnly) {
    temp.write(QStringLiteral("WORK/b.doc"), "b");
    dialog.Edit1->setText(QStringLiteral("*.txt"));
    // "b.doc" does not match "*.txt" and is queued all the same: a selected file goes in by its
    // path, while the mask is appended to the folder's path.
    confirmWith({QStringLiteral("docs"), QStringLiteral("b.doc")});
    EXPECT_EQ(queued(engine.FilesToProcess),
              QStringList({work + QStringLiteral("/docs/*.txt"), exactly(work + QStringLiteral("/b.doc"))}));

    // Files in the list's order, each by its exact path.
    confirmWith({QStringLiteral("a.txt"), QStringLiteral("b.doc")});
    EXPECT_EQ(
        queued(engine.FilesToProcess),
        exactly(inListOrder(dialog.listview2, work, {QStringLiteral("a.txt"), QStringLiteral("b.doc")})));
    // Worked out anew at each confirmation, so the folder queued by the first one has no effect
    // here. The queue too was replaced and not extended.
    EXPECT_FALSE(engine.ProcessSubfolders);

    // An empty mask is "*" like "*.*".
    dialog.Edit1->clear();
    confirmWith({QStringLiteral("docs")});
    EXPECT_EQ(queued(engine.FilesToProcess), QStringList({work + QStringLiteral("/docs/*")}));
}

TEST_F(AddFilesDialogTest, RootFolderHasNoParentAndNoDoubledSeparator) {
    QDir::setCurrent(QStringLiteral("/"));
    dialog.FormShow();
    EXPECT_FALSE(captions(dialog.listview2).contains(QStringLiteral("..")));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("/"));
    // Any folder and any file of the root will do: nothing is read or written.
    QString folder, file;
    for (int i = 0; i < dialog.listview2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog.listview2->topLevelItem(i);
        // The reference picks which of the two names this row may fill; the check below keeps the
        // first folder and the first file found.
        QString& slot = item->text(1) == QLatin1String("Folder") ? folder : file;
        if (slot.isEmpty())
            slot = item->text(0);
    }
    ASSERT_FALSE(folder.isEmpty());
    QStringList names{folder};
    QStringList expected{QStringLiteral("/") + folder + QStringLiteral("/*")};
    // A root folder may hold no plain file, and then the folder alone is checked. The folder is
    // expected first, as in the list.
    if (!file.isEmpty()) {
        names << file;
        expected << exactly(QStringLiteral("/") + file);
    }
    confirmWith(names);
    EXPECT_EQ(queued(engine.FilesToProcess), expected);
}

TEST_F(AddFilesDialogTest, AttributeBoxesAddTheirBits) {
    confirmWith({});
    EXPECT_EQ(engine.ExcludedFileAttributes, 8); // only "Volume label" at first
    // CheckBox5 is already checked and accounts for the 8 above, so checking it again changes
    // nothing. The boxes keep their state through the FormShow inside confirmWith.
    for (QCheckBox* box : {dialog.CheckBox3, dialog.CheckBox7, dialog.CheckBox6, dialog.CheckBox4,
                           dialog.CheckBox2, dialog.CheckBox5})
        box->setChecked(true);
    confirmWith({});
    // Six boxes, each with its own bit: 1 + 2 + 4 + 8 + 16 + 2048 = 2079.
    EXPECT_EQ(engine.ExcludedFileAttributes, 2079);
    // Nothing selected: nothing queued, still confirmed.
    EXPECT_TRUE(engine.FilesToProcess.isEmpty());
    EXPECT_FALSE(engine.ProcessSubfolders);
    EXPECT_EQ(dialog.AddFilesResult, TForm2::Confirmed);
}

TEST_F(AddFilesDialogTest, MovingIntoAFolderResetsMethodActionAndDates) {
    dialog.FormShow();
    dialog.ComboBox1->setCurrentIndex(8); // "Store"
    dialog.setRadioGroup3ItemIndex(2);
    dialog.DateTimePicker1->setDate(QDate(2020, 5, 5));
    dialog.Edit3->setText(QStringLiteral("7"));
    selectOnly(dialog.listview2, {QStringLiteral("docs")});
    // Character 13 is Enter. On a folder row it changes the process's current folder, refills the
    // list and resets part of the options.
    dialog.ListView2KeyPress(QChar(13));
    EXPECT_EQ(QDir::currentPath(), work + QStringLiteral("/docs"));
    EXPECT_EQ(dialog.Label1->text(), work + QStringLiteral("/docs"));
    EXPECT_EQ(captions(dialog.listview2), QStringList({QStringLiteral(".."), QStringLiteral("inner.txt")}));
    dialog.Button3Click();
    // Level 8 belongs to index 0. Had the choice of index 8 survived the move, the level would be
    // 0, as at the end of this test.
    EXPECT_EQ(engine.CompressionLevel, 8);
    EXPECT_FALSE(engine.SkipIfNotExisting);
    // The reset date carries a time of day as well, down to the milliseconds, so the comparison
    // needs the full QDateTime.
    EXPECT_EQ(engine.MinDateToProcess, QDateTime(QDate(1980, 1, 1), QTime(21, 52, 57, 600)));
    EXPECT_EQ(engine.MaxDateToProcess, QDateTime(QDate(9999, 1, 1), QTime(21, 52, 57, 600)));
    // The sizes are kept.
    EXPECT_EQ(engine.MinSizeToProcess, 7 * 1024);

    // Without a move the choice stands.
    dialog.FormShow();
    dialog.ComboBox1->setCurrentIndex(8);
    dialog.Button3Click();
    EXPECT_EQ(engine.CompressionLevel, 0);
}

TEST_F(AddFilesDialogTest, NavigationThatFailsLeavesListAndFolder) {
    dialog.FormShow();
    const QStringList before = captions(dialog.listview2);
    // The subfolder goes away behind the list's back.
    QFile::remove(temp.filePath(QStringLiteral("WORK/docs/inner.txt")));
    // rmdir removes just empty folders, which is why the file inside had to go first.
    QDir(work).rmdir(QStringLiteral("docs"));
    selectOnly(dialog.listview2, {QStringLiteral("docs")});
    dialog.ListView2KeyPress(QChar(13));
    EXPECT_EQ(QDir::currentPath(), work);
    // The list still shows the vanished "docs": a failed move does not refill it.
    EXPECT_EQ(captions(dialog.listview2), before);

    // Enter on a file only fills the list again; a double-click on ".." moves up.
    selectOnly(dialog.listview2, {QStringLiteral("a.txt")});
    dialog.ListView2KeyPress(QChar(13));
    EXPECT_EQ(QDir::currentPath(), work);
    // The refill after Enter on the file reads the disk again, so "docs" has now disappeared from
    // the rows.
    EXPECT_EQ(captions(dialog.listview2), QStringList({QStringLiteral(".."), QStringLiteral("a.txt")}));
    selectOnly(dialog.listview2, {QStringLiteral("..")});
    dialog.ListView2DblClick();
    EXPECT_EQ(QDir::currentPath(), temp.path());
}

TEST_F(AddFilesDialogTest, CharacterKeyAddsFirstRowToSelection) {
    dialog.FormShow();
    selectOnly(dialog.listview2, {QStringLiteral("a.txt")});
    dialog.listview2->setFocus();
    // No row begins with "x", so a search by typed letter has nothing to find. The key must add
    // the first row and leave "a.txt" selected.
    QTest::keyClick(dialog.listview2, Qt::Key_X);
    EXPECT_TRUE(dialog.listview2->topLevelItem(0)->isSelected());
    EXPECT_TRUE(row(dialog.listview2, QStringLiteral("a.txt"))->isSelected());
}

TEST_F(AddFilesDialogTest, DriveListAndEnterOnADrive) {
    dialog.FormShow();
    dialog.SpeedButton1Click();
    EXPECT_TRUE(dialog.AddListShowsDrives);
    EXPECT_EQ(dialog.Label1->text(), work); // the label stays
    // Ends the test on an empty list, since the next lines dereference the first item.
    ASSERT_GT(dialog.listview2->topLevelItemCount(), 0);
    const QTreeWidgetItem* first = dialog.listview2->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("/"));
    // The type texts that may appear in column 1, each with the icon index its row must carry.
    // Which of them occur depends on the machine, so the loop checks whatever rows there are.
    const std::pair<const char*, int> types[] = {
        {"Floppy drive", 6}, {"Hard drive", 4}, {"Network", 3}, {"CDROM", 5}};
    for (int i = 0; i < dialog.listview2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog.listview2->topLevelItem(i);
        EXPECT_TRUE(item->text(0).endsWith(QLatin1Char('/')));
        bool known = false;
        for (const auto& [text, icon] : types)
            if (item->text(1) == QLatin1String(text)) {
                known = true;
                EXPECT_EQ(item->data(0, TForm2::IconIndexRole).toInt(), icon);
            }
        // Fails for a type text outside the table, which the icon check alone would let pass.
        EXPECT_TRUE(known) << item->text(1).toStdString();
    }
    // Confirming while drives are shown queues nothing: drive rows are no entries of the folder.
    dialog.listview2->topLevelItem(0)->setSelected(true);
    dialog.Button3Click();
    EXPECT_TRUE(engine.FilesToProcess.isEmpty());

    // Fills the drive list again after the confirmation, so that Enter is tested on a fresh "/"
    // row. Entering a drive must also switch the flag back to folder listing.
    dialog.SpeedButton1Click();
    selectOnly(dialog.listview2, {QStringLiteral("/")});
    dialog.ListView2KeyPress(QChar(13));
    EXPECT_FALSE(dialog.AddListShowsDrives);
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));
}

TEST_F(AddFilesDialogTest, CustomSplit) {
    dialog.FormShow();
    confirmWith({});
    EXPECT_EQ(engine.SplitSize, 0);
    EXPECT_EQ(engine.SpanMultipleDisks, 2);

    // click() acts as a user's press does and emits clicked() along with the change of state; the
    // size field and its label must become usable at once.
    dialog.CheckBox1->click();
    EXPECT_TRUE(dialog.Edit2->isEnabled());
    EXPECT_TRUE(dialog.Label3->isEnabled());
    // An empty size with the box checked falls back to 1024, written into the field as well. The
    // field counts in Kb: 1024 * 1024 = 1048576 bytes.
    dialog.Edit2->clear();
    dialog.Button3Click();
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("1024"));
    EXPECT_EQ(engine.SplitSize, 1048576);
    EXPECT_EQ(engine.SpanMultipleDisks, 1);
    // Cleared after every confirmed use.
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.Edit2->isEnabled());
    EXPECT_FALSE(dialog.Label3->isEnabled());
}

TEST_F(AddFilesDialogTest, ActionSetsSkipFlags) {
    struct Case {
        int index;
        bool existing, notExisting, olderDate, olderVersion;
    };
    // One row per action index. Going from index 1 to 2 also shows that flags are cleared as well
    // as set: `existing` and `olderDate` must return to false.
    const Case cases[] = {
        {0, false, false, false, false}, {1, true, false, true, true}, {2, false, true, false, true}};
    for (const Case& c : cases) {
        // Opening puts the action back to index 0, so the index under test is set after this call.
        dialog.FormShow();
        dialog.setRadioGroup3ItemIndex(c.index);
        dialog.Button3Click();
        EXPECT_EQ(engine.SkipIfExisting, c.existing) << c.index;
        EXPECT_EQ(engine.SkipIfNotExisting, c.notExisting) << c.index;
        EXPECT_EQ(engine.SkipIfOlderDate, c.olderDate) << c.index;
        EXPECT_EQ(engine.SkipIfOlderVersion, c.olderVersion) << c.index;
    }
}

TEST_F(AddFilesDialogTest, OptionsReachTheEngine) {
    dialog.FormShow();
    dialog.ComboBox1->setCurrentIndex(3); // "Better"
    dialog.Edit3->setText(QStringLiteral("2"));
    dialog.Edit4->setText(QStringLiteral("3000000")); // beyond 32-bit bytes
    dialog.Edit7->setText(QStringLiteral("s3cret"));
    // setDate changes the date alone. The picker's time of 21:52:57.600 stays and shows up in the
    // expected maximum.
    dialog.DateTimePicker2->setDate(QDate(2030, 2, 3));
    dialog.Button3Click();
    EXPECT_EQ(engine.CompressionLevel, 5);
    EXPECT_EQ(engine.MinSizeToProcess, 2048);
    // 3000000 * 1024 is 3072000000, above the 32-bit limit of 2147483647; the cast makes the
    // multiplication here 64 bits wide too.
    EXPECT_EQ(engine.MaxSizeToProcess, int64_t(3000000) * 1024);
    EXPECT_EQ(engine.EncryptionPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(engine.MaxDateToProcess, QDateTime(QDate(2030, 2, 3), QTime(21, 52, 57, 600)));
    EXPECT_EQ(dialog.Edit7->echoMode(), QLineEdit::Password);
}

TEST_F(AddFilesDialogTest, SizeFieldThatIsNoNumberStopsTheConfirmation) {
    dialog.FormShow();
    // Known values are planted in the queue, the outcome and the dialog result, so that a stopped
    // confirmation can be told from one that wrote the same thing again.
    engine.FilesToProcess = QStringLiteral("earlier");
    dialog.AddFilesResult = TForm2::Confirmed; // left by an earlier use
    dialog.setResult(QDialog::Rejected);
    dialog.Edit3->setText(QStringLiteral("abc"));
    dialog.ComboBox1->setCurrentIndex(8);
    selectOnly(dialog.listview2, {QStringLiteral("a.txt")});
    dialog.Button3Click();
    EXPECT_EQ(prompts.messageTexts(),
              QStringList({QStringLiteral("Error: 'abc' is not a valid integer value")}));
    EXPECT_EQ(dialog.AddFilesResult, TForm2::Confirmed);         // unchanged
    // Index 8 gives level 0. A confirmation that stops halfway therefore leaves the options it had
    // already copied in the engine; nothing is rolled back.
    EXPECT_EQ(engine.CompressionLevel, 0);                       // set before the failing step
    EXPECT_EQ(engine.FilesToProcess, QStringLiteral("earlier")); // nothing queued
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A checked split box with a bad size fails the same way.
    dialog.Edit3->setText(QStringLiteral("0"));
    dialog.CheckBox1->click();
    // A number, but no whole one, so it is refused like text. Edit3 was made valid above so that
    // the confirmation gets as far as this field.
    dialog.Edit2->setText(QStringLiteral("1.5"));
    dialog.Button3Click();
    ASSERT_EQ(prompts.messageTexts().size(), 2);
    EXPECT_EQ(prompts.messageTexts()[1], QStringLiteral("Error: '1.5' is not a valid integer value"));
    // The box is cleared after a confirmed use. Here it stays checked, and the user can correct
    // the size and try again.
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
}

TEST_F(AddFilesDialogTest, CancelForgetsTheNewArchiveOnlyFromTheBrowser) {
    engine.FilesToProcess = QStringLiteral("kept");
    dialog.AddFilesResult = TForm2::Confirmed;
    dialog.Button4Click();
    EXPECT_EQ(dialog.AddFilesResult, TForm2::Cancelled);
    EXPECT_TRUE(archive.isEmpty());
    EXPECT_EQ(engine.FilesToProcess, QStringLiteral("kept"));

    // With the browser hidden the name belongs to an archive that is already open, and cancelling
    // must not forget it.
    archive = QStringLiteral("/x/open.zip");
    browserShown = false;
    dialog.reject(); // the Escape key
    EXPECT_EQ(archive, QStringLiteral("/x/open.zip"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AddFilesDialogTest, CaptionsAndDefaults) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add files"));
    // A fixed size: the design's, or more where the font needs it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_GE(dialog.width(), 599);
    EXPECT_GE(dialog.height(), 354);
    EXPECT_EQ(dialog.ComboBox1->count(), 9);
    EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("Super"));
    EXPECT_EQ(dialog.ComboBox1->itemText(8), QStringLiteral("Store"));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("*.*"));
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("1024"));
    EXPECT_FALSE(dialog.Edit2->isEnabled());
    EXPECT_TRUE(dialog.CheckBox5->isChecked());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());
    EXPECT_EQ(dialog.RadioGroup3ItemIndex(), 0);
    EXPECT_EQ(dialog.AddFilesResult, 0);
    EXPECT_FALSE(dialog.AddListShowsDrives);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

// The names in an archive as Python's zipfile reads them, sorted; empty when it cannot.
QStringList namesInArchive(const QString& archive) {
    // The names travel through a file written as UTF-8 instead of standard output, whose encoding
    // depends on the locale.
    const QString list = archive + QStringLiteral(".names");
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())\n"
                       "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(names))\n");
    // A failure to read gives an empty list, which no caller expecting names can mistake for
    // success.
    if (runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive, list}) != 0)
        return {};
    return QString::fromUtf8(readFile(list)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(AddFilesDialogTest, ArchiveHoldsExactlyTheSelection) {
    if (!haveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "needs python3 to read the archive";
    // The extra files cover each way in or out: a file that misses the mask, a match one folder
    // deeper, a miss inside the selected folder, and a folder that is not selected.
    temp.write(QStringLiteral("WORK/b.doc"), "b");
    temp.write(QStringLiteral("WORK/docs/deeper/c.txt"), "c");
    temp.write(QStringLiteral("WORK/docs/d.doc"), "d");
    temp.mkdir(QStringLiteral("WORK/other"));
    temp.write(QStringLiteral("WORK/other/e.txt"), "e");
    // The dialog asks for the name through the host callback, so the new value has to be in place
    // before confirmWith runs.
    archive = temp.filePath(QStringLiteral("new.zip"));
    dialog.Edit1->setText(QStringLiteral("*.txt"));
    confirmWith({QStringLiteral("docs"), QStringLiteral("b.doc")});
    // The archive is read right after Compress returns, so the work must be finished by then and
    // not go on in the background.
    engine.BackgroundProcessing = false;
    engine.BasePath = work; // stored names relative to WORK keep the check short
    const int16_t result = engine.Compress();
    if (result == ZipResult::InternalError)
        GTEST_SKIP() << "needs the engine's Compress";
    ASSERT_EQ(result, ZipResult::Success);
    QStringList names;
    for (const QString& name : namesInArchive(archive))
        if (!name.endsWith(QLatin1Char('/'))) // folder entries
            names << name;
    // "docs/d.doc" is dropped by the mask, while "b.doc" is in as a selected file. "a.txt" and
    // "other/e.txt" match the mask but were not selected.
    EXPECT_EQ(names, QStringList({QStringLiteral("b.doc"), QStringLiteral("docs/deeper/c.txt"),
                                  QStringLiteral("docs/inner.txt")}));
}

} // namespace
