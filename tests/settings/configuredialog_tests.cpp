/*
 * Checks how the controls of the configuration dialog reach the zip engine and the settings file.
 * A form is built directly or through startUp(), which reads settings from temporary folders; a
 * test then changes controls and either runs an apply function on an engine, or ends the dialog
 * and compares the file byte for byte. Engines are often filled with stale values by dirty()
 * first, so a property that was not written shows up. The tests of blocked writes hold guards that
 * alter permissions or process limits, and those guards end before the temporary folders do.
 */
#include "settings/applysettings.h"
#include "settings/configuredialog.h"

#include "fileaccess.h"
#include "platform/prompts.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"
#include "zip/engine/zipengine.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tarnwick;
using tarnwick::test::TempDir;

namespace {

// Builds the expected file content. The last line gets its CRLF too, so a file without a final
// line break does not compare equal.
QByteArray crlf(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

// The members initialise in this order and build on one another: bin is created inside dir, and
// location needs both. The second folder, "config", is only named here and does not exist yet,
// which lets a test put something else in its place.
struct Folders {
    TempDir dir;
    QString bin = dir.mkdir("bin");
    SettingsFileLocation location{bin, dir.filePath("config")};
    QString file() const { return dir.filePath("bin/zipcfg.dat"); }
};

// A dialog as start-up leaves it: temporary folder filled, then the settings file read.
std::unique_ptr<TForm10> startUp(const Folders& folders) {
    auto form = std::make_unique<TForm10>(nullptr, folders.location);
    form->setTemporaryFolder(QStringLiteral("/tmp/tarnwick-0/"));
    form->loadSettingsFile();
    return form;
}

// An engine that an earlier command left full of its own values.
void dirty(ZipEngine& engine) {
    // These values differ from what the apply functions should set, so an expectation cannot pass
    // on a leftover. Where a function must leave a property alone, the same values prove that it
    // did.
    engine.MinSizeToProcess = 5;
    engine.MaxSizeToProcess = 7;
    engine.BasePath = "/base";
    engine.FilesToExclude = "*.o";
    engine.FilesToProcess = "a.txt";
    engine.EncryptionPassword = "secret";
    engine.TempFolder = "/elsewhere/";
    engine.SkipIfExisting = engine.SkipIfNotExisting = engine.SkipIfOlderDate = engine.SkipIfOlderVersion =
        true;
    engine.ProcessSubfolders = engine.PreservePaths = false;
    engine.RequiredFileAttributes = 1;
    engine.ExcludedFileAttributes = 0;
    engine.ExtraHeaders = 3;
    engine.CompressionLevel = 2;
}

} // namespace

TEST(ConfigureDialog, ShowsItsThreePagesAndStartsWithTheDesignTimeStates) {
    TForm10 form(nullptr, SettingsFileLocation({}, {}));
    EXPECT_EQ(form.windowTitle(), "Configure");
    ASSERT_EQ(form.PageControl1->count(), 3);
    EXPECT_EQ(form.PageControl1->tabText(0), "Zip");
    EXPECT_EQ(form.PageControl1->tabText(1), "Unzip");
    EXPECT_EQ(form.PageControl1->tabText(2), "Advanced");
    // No settings file has been loaded here, so the controls must already agree with a
    // default-constructed SettingsValues.
    EXPECT_EQ(form.values(), SettingsValues{});
    // Tested by itself because the thirteen lines of the settings file hold no state for this box.
    EXPECT_TRUE(form.CheckBox9->isChecked());
    EXPECT_TRUE(form.Edit6->isReadOnly());
    EXPECT_EQ(form.CheckBox3->toolTip().count('\n'), 8);
    EXPECT_EQ(form.TrackBar1->minimum(), 0);
    EXPECT_EQ(form.TrackBar1->maximum(), 8);
    EXPECT_GE(form.width(), 387);
    EXPECT_GE(form.height(), 376);
}

TEST(ApplyZipSettings, DefaultsWithoutASettingsFile) {
    Folders folders;
    auto form = startUp(folders);
    ZipEngine engine;
    dirty(engine);
    applyZipSettings(*form, engine);

    EXPECT_TRUE(engine.ZipOpenedFiles);
    EXPECT_TRUE(engine.UseTempFile);
    EXPECT_TRUE(engine.PreservePaths);
    // Of the four header boxes only CheckBox28 starts checked, and it adds 4.
    EXPECT_EQ(engine.ExtraHeaders, 4);
    // The level is 8 minus the slider position, and the slider starts at 0.
    EXPECT_EQ(engine.CompressionLevel, 8);
    EXPECT_EQ(engine.TempFolder, "/tmp/tarnwick-0/");
    EXPECT_EQ(engine.MinSizeToProcess, 0);
    EXPECT_EQ(engine.MaxSizeToProcess, 0);
    EXPECT_EQ(engine.MinDateToProcess, QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    EXPECT_EQ(engine.MaxDateToProcess, QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    EXPECT_TRUE(engine.BasePath.isEmpty());
    EXPECT_TRUE(engine.FilesToExclude.isEmpty());
    EXPECT_TRUE(engine.FilesToProcess.isEmpty());
    EXPECT_TRUE(engine.EncryptionPassword.isEmpty());
    EXPECT_FALSE(engine.SkipIfExisting || engine.SkipIfNotExisting || engine.SkipIfOlderDate ||
                 engine.SkipIfOlderVersion);
    EXPECT_EQ(engine.RequiredFileAttributes, 0);
    EXPECT_EQ(engine.ExcludedFileAttributes, 8);
    // Still the false that dirty() stored; applyUnzipSettings, in contrast, sets this property to
    // true.
    EXPECT_FALSE(engine.ProcessSubfolders) << "left to the command";
}

// One combination of header boxes and slider with the expected result. The boxes add 4 for nt, 8
// for unicode, 2 for fileTime and 1 for extraStamp; level is 8 minus slider.
struct HeaderCase {
    bool nt, unicode, fileTime, extraStamp;
    int slider;
    int32_t extraHeaders;
    int16_t level;
};

class ApplyZipSettingsBoxes : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ApplyZipSettingsBoxes, AddTheirHeaderBitsAndMapTheSlider) {
    const HeaderCase& c = GetParam();
    TForm10 form(nullptr, SettingsFileLocation({}, {}));
    form.CheckBox28->setChecked(c.nt);
    form.CheckBox1->setChecked(c.unicode);
    form.CheckBox15->setChecked(c.fileTime);
    form.CheckBox16->setChecked(c.extraStamp);
    form.TrackBar1->setValue(c.slider);
    ZipEngine engine;
    // The stale ExtraHeaders of 3 would show if the bits were added to the old value instead of
    // replacing it.
    dirty(engine);
    applyZipSettings(form, engine);
    EXPECT_EQ(engine.ExtraHeaders, c.extraHeaders);
    EXPECT_EQ(engine.CompressionLevel, c.level);
}

// The third case, for example, has unicode and extraStamp on, giving 8 + 1 = 9, and slider 1,
// giving level 8 - 1 = 7. The first and last cases cover both ends of the slider.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyZipSettingsBoxes,
                         ::testing::Values(HeaderCase{true, true, true, true, 8, 15, 0},
                                           HeaderCase{false, false, false, false, 4, 0, 4},
                                           HeaderCase{false, true, false, true, 1, 9, 7},
                                           HeaderCase{false, false, true, false, 0, 2, 8}));

TEST(ApplyUnzipSettings, EachSkipBoxReachesItsOwnProperty) {
    TForm10 form(nullptr, SettingsFileLocation({}, {}));
    ZipEngine engine;
    // Refills the engine before each call. All four skip flags are then true beforehand, so the
    // function has to clear the unchecked ones as well as set the checked one.
    const auto apply = [&] {
        dirty(engine);
        applyUnzipSettings(form, engine);
    };

    apply();
    // Not derived from the header boxes: in their starting states these would add up to 4, as the
    // zip settings show.
    EXPECT_EQ(engine.ExtraHeaders, 15);
    EXPECT_TRUE(engine.ProcessSubfolders);
    EXPECT_TRUE(engine.PreservePaths);
    EXPECT_EQ(engine.MinSizeToProcess, 0);
    EXPECT_EQ(engine.MaxSizeToProcess, 0);
    EXPECT_EQ(engine.MinDateToProcess, QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    EXPECT_EQ(engine.MaxDateToProcess, QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    EXPECT_EQ(engine.RequiredFileAttributes, 0);
    EXPECT_EQ(engine.ExcludedFileAttributes, 8);
    EXPECT_TRUE(engine.FilesToExclude.isEmpty());
    EXPECT_TRUE(engine.FilesToProcess.isEmpty());
    EXPECT_TRUE(engine.EncryptionPassword.isEmpty());
    EXPECT_FALSE(engine.SkipIfExisting || engine.SkipIfNotExisting || engine.SkipIfOlderDate ||
                 engine.SkipIfOlderVersion);
    // Left to the command: the unzip settings do not touch them.
    EXPECT_EQ(engine.BasePath, "/base");
    EXPECT_EQ(engine.TempFolder, "/elsewhere/");
    EXPECT_EQ(engine.CompressionLevel, 2);

    // Pairs a check box with the engine property it must drive, as a pointer to member so that one
    // loop can test all four.
    struct Box {
        QCheckBox* box;
        bool ZipEngine::*property;
    };
    for (const Box& b :
         {Box{form.CheckBox5, &ZipEngine::SkipIfExisting}, Box{form.CheckBox6, &ZipEngine::SkipIfNotExisting},
          Box{form.CheckBox7, &ZipEngine::SkipIfOlderDate},
          Box{form.CheckBox8, &ZipEngine::SkipIfOlderVersion}}) {
        b.box->setChecked(true);
        apply();
        // A sum of 1 rules out a second flag, and the next expectation identifies the one that is
        // set. Together they catch two boxes wired to each other's properties.
        EXPECT_EQ(int(engine.SkipIfExisting) + engine.SkipIfNotExisting + engine.SkipIfOlderDate +
                      engine.SkipIfOlderVersion,
                  1)
            << b.box->text().toStdString();
        EXPECT_TRUE(engine.*b.property) << b.box->text().toStdString();
        // Cleared again because the form is shared by all passes; otherwise the next sum would be
        // 2.
        b.box->setChecked(false);
    }
}

// The lines are four boxes that start on, three that start off, the slider position, four skip
// boxes and the temporary folder.
TEST(ConfigureDialog, OkWritesTheThirteenDefaultLines) {
    Folders folders;
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    form->Button1Click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // A message shown during the save would be recorded by the scripted prompts, so an empty list
    // means the save was silent.
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(test::readFile(folders.file()),
              crlf({"1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "/tmp/tarnwick-0/"}));
}

TEST(ConfigureDialog, OpensAsItWasLeftAndOkThroughTheSeamSaves) {
    Folders folders;
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    form->CheckBox1->setChecked(true);
    // The callback plays the user while showModal() runs, and the result it returns is what
    // showModal() hands back.
    prompts.answerModal([](QDialog& dialog) {
        auto& f = static_cast<TForm10&>(dialog);
        EXPECT_TRUE(f.CheckBox1->isChecked()) << "nothing is reset when the dialog opens";
        f.CheckBox8->setChecked(true);
        // Goes through the button's own signal, so the connection to the handler is tested too;
        // other tests call Button1Click() directly.
        f.Button1->click();
        return f.result();
    });
    EXPECT_EQ(tarnwick::prompts().showModal(*form), QDialog::Accepted);
    EXPECT_EQ(test::readFile(folders.file()),
              crlf({"1", "1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "1", "/tmp/tarnwick-0/"}));
    EXPECT_EQ(prompts.recordsOf(test::PromptKind::Modal).at(0).dialogTitle, "Configure");
}

TEST(ConfigureDialog, FileOfTheOriginalProgramReadsAndWritesBackTheSame) {
    Folders folders;
    // Slider at "Store", "Skip if Older Date" (line 10) on, "Skip if not existing" (line 11) off.
    const QByteArray original =
        crlf({"0", "1", "0", "1", "1", "0", "1", "8", "0", "1", "0", "1", "/tmp/tarnwick-0/"});
    folders.dir.write("bin/zipcfg.dat", original);
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    EXPECT_TRUE(form->CheckBox7->isChecked()) << "Skip if Older Date";
    EXPECT_FALSE(form->CheckBox6->isChecked()) << "Skip if not existing";
    EXPECT_EQ(form->TrackBar1->value(), 8);
    ZipEngine engine;
    applyZipSettings(*form, engine);
    // Slider 8 gives level 8 - 8 = 0.
    EXPECT_EQ(engine.CompressionLevel, 0);
    EXPECT_EQ(engine.ExtraHeaders, 4 + 8 + 1);

    form->Button1Click();
    EXPECT_EQ(test::readFile(folders.file()), original);
}

TEST(ConfigureDialog, StartUpReaderAppliesWhatTheFileHolds) {
    Folders folders;
    // Line 8 "abc": the boxes of lines 1 to 7 are set, the slider and the skip boxes keep their states.
    folders.dir.write("bin/zipcfg.dat", crlf({"0", "0", "0", "0", "1", "1", "1", "abc", "1", "1", "1", "1"}));
    auto form = startUp(folders);
    SettingsValues expected;
    expected.zipOpenedFiles = expected.useTempFile = expected.storePath = expected.storeNtAttributes = false;
    expected.storeUnicodeAttributes = expected.fileTimeStamp = expected.extraFileStamp = true;
    expected.temporaryFolder = "/tmp/tarnwick-0/";
    EXPECT_EQ(form->values(), expected);

    // Line 8 "12": the slider clamps to "Store" and the skip boxes are read.
    folders.dir.write("bin/zipcfg.dat", crlf({"1", "1", "1", "1", "0", "0", "0", "12", "1", "0", "1", "0"}));
    // A new form is needed, since the old one still carries the states from the first file.
    form = startUp(folders);
    EXPECT_EQ(form->TrackBar1->value(), 8);
    EXPECT_TRUE(form->CheckBox5->isChecked());
    EXPECT_FALSE(form->CheckBox7->isChecked());
    EXPECT_TRUE(form->CheckBox6->isChecked());
    EXPECT_FALSE(form->CheckBox8->isChecked());
}

TEST(ConfigureDialog, CancelKeepsChangesForTheRunOnly) {
    Folders folders;
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    // Saves once so that there is a file to compare with after Cancel.
    form->Button1Click();
    const QByteArray saved = test::readFile(folders.file());

    form->CheckBox5->setChecked(true);
    form->TrackBar1->setValue(5);
    form->Button4Click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(test::readFile(folders.file()), saved);
    // In force for the rest of the run...
    EXPECT_TRUE(form->CheckBox5->isChecked());
    ZipEngine engine;
    applyZipSettings(*form, engine);
    // Slider 5 gives level 8 - 5 = 3, although the file still says 0.
    EXPECT_EQ(engine.CompressionLevel, 3);
    applyUnzipSettings(*form, engine);
    EXPECT_TRUE(engine.SkipIfExisting);
    // ...and gone after a restart.
    auto restarted = startUp(folders);
    EXPECT_FALSE(restarted->CheckBox5->isChecked());
    EXPECT_EQ(restarted->TrackBar1->value(), 0);
}

TEST(ConfigureDialog, EscapeAndTheCloseBoxCloseWithoutWriting) {
    Folders folders;
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    // The form has to be visible first, or the later check that it is hidden would prove nothing.
    // It is shown again below to test close() separately.
    form->show();
    form->CheckBox6->setChecked(true);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // Nothing was saved earlier in this test, so a file here could only come from one of the two
    // ways of closing.
    EXPECT_FALSE(QFile::exists(folders.file()));
    EXPECT_TRUE(form->CheckBox6->isChecked());
}

TEST(ConfigureDialog, OkFallsBackToTheUserFolderWhenTheProgramFolderIsClosed) {
    Folders folders;
    test::InstalledScriptedPrompts prompts;
    // Without write permission no file can be created in the folder, while read and execute
    // permission still let the start-up reader look into it.
    QFile::setPermissions(folders.bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Gives the folder its write permission back on every way out, including the skip below.
    // Declared after folders, it is destroyed before the temporary directory.
    struct Reopen {
        QString path;
        ~Reopen() {
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } reopen{folders.bin};
    // Root ignores permission bits, so the test means something only while this guard is active.
    // It is declared last and therefore ends first, before the folder is reopened.
    test::PermissionsEnforced enforced;
    if (!enforced.active())
        GTEST_SKIP() << "file permissions cannot be enforced here";

    auto form = startUp(folders);
    form->TrackBar1->setValue(2);
    form->Button1Click();
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_FALSE(QFile::exists(folders.file()));
    EXPECT_EQ(test::readFile(folders.dir.filePath("config/zipcfg.dat")),
              crlf({"1", "1", "1", "1", "0", "0", "0", "2", "0", "0", "0", "0", "/tmp/tarnwick-0/"}));
    // The program folder is still closed and holds no settings file, so the value 2 can only come
    // from the copy in the user's folder.
    EXPECT_EQ(startUp(folders)->TrackBar1->value(), 2) << "the user's file is read at the next start";
}

// Runs its function on destruction. A copy would run it a second time, so it is created in place
// by make_shared and shared through the pointer.
struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct FailedWriteCase {
    const char* name;
    // Spoils the write in `folders`; returns a guard to hold while OK is pressed.
    std::function<std::shared_ptr<void>(Folders&)> spoil;
};

class ConfigureDialogFailedWrite : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(ConfigureDialogFailedWrite, KeepsThePreviousFileAndSaysSo) {
    Folders folders;
    const QByteArray previous = crlf({"0", "0", "0", "0", "0", "0", "0", "6", "1", "1", "1", "1", "/old/"});
    folders.dir.write("bin/zipcfg.dat", previous);
    test::InstalledScriptedPrompts prompts;
    auto form = startUp(folders);
    form->CheckBox4->setChecked(true);
    {
        // The pointer to void still calls the destructor of the real guard type. The block ends
        // the guard before the file is read back and the results are checked.
        const auto guard = GetParam().spoil(folders);
        if (!guard)
            GTEST_SKIP() << "file permissions cannot be enforced here";
        form->Button1Click();
    }
    EXPECT_EQ(test::readFile(folders.file()), previous);
    const auto boxes = prompts.recordsOf(test::PromptKind::Message);
    // Stops the test here if the count is wrong, because the next lines index the first element.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message.caption, "Error");
    EXPECT_TRUE(boxes[0].message.text.contains("zipcfg.dat")) << boxes[0].message.text.toStdString();
    EXPECT_EQ(form->result(), QDialog::Accepted) << "the dialog closes as usual";
    EXPECT_TRUE(form->CheckBox4->isChecked()) << "the settings stay in force for the run";
}

// A limit of 8 bytes falls inside the third line: the first two take 3 bytes each, and the
// complete file needs more than 36. The second case blocks both places where the file could go.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureDialogFailedWrite,
    ::testing::Values(
        FailedWriteCase{
            "DiskFullHalfway",
            [](Folders&) { return std::shared_ptr<void>(std::make_shared<test::FileSizeLimit>(8)); }},
        // The program's folder is closed and a file stands where the user's folder would be.
        FailedWriteCase{"ClosedFolderAndAFileInTheWay",
                        [](Folders& f) -> std::shared_ptr<void> {
                            // A plain file under this name keeps a folder from being created
                            // there, so the fallback fails as well.
                            f.dir.write("config", "not a folder");
                            QFile::setPermissions(f.bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                            auto enforced = std::make_shared<test::PermissionsEnforced>();
                            if (!enforced->active())
                                return nullptr;
                            // The lambda owns the last reference to the permission guard.
                            // Resetting it first restores the process's capabilities before the
                            // folder is reopened, and mutable is required to reset a captured
                            // pointer.
                            return std::make_shared<Cleanup>([enforced, bin = f.bin]() mutable {
                                enforced.reset();
                                QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
                            });
                        }}),
    [](const auto& info) { return std::string(info.param.name); });
