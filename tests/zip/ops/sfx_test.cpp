// "&Make SFX File": the open archive becomes a self-extracting program through the "SFX Extractor "
// dialog, driven through a real main window and a real engine. The program folder holds stand-in
// module files; what the conversion wrote is read back: the module, the configuration block the
// self-extractor reads, and the archive behind them with Python's zipfile and Info-ZIP's unzip.

#include "commandtesting.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/sfxdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPair>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tarnwick;

namespace {

const QString kPlain = QStringLiteral("Tarnwick 1.5: ");
const QString kTitle = QStringLiteral("The Tarnwick 1.0 Self-Extractor");
const QString kIntroduction = QStringLiteral("Welcome to the Tarnwick 1.0 Self-Extractor. \n"
                                             "This program will unzip some files onto your system.");
const QString kSuccess = QStringLiteral("All files were succesfully unzipped.");
const QString kNo32 = QStringLiteral("SFX Module not found. Please put SFX32.BIN to Tarnwick Folder");
const QString kNo16 = QStringLiteral("SFX Module not found. Please put SFX16.BIN to Tarnwick Folder");
const QStringList kEntries = {"docs/a.txt", "b.txt"};

const QByteArray kModule16 = QByteArray("SFX16 stand-in module ") + QByteArray(300, '6');
const QByteArray kModule32 = QByteArray("SFX32 stand-in module ") + QByteArray(700, '3');

// The records of a self-extractor's configuration block, by kind (1 message, 2 string, 3 default
// folder) and index, as the module would read them from behind itself.
struct SfxFile {
    bool ok = false;
    QByteArray module;
    QMap<QPair<int, int>, QString> records;
};

quint64 little(const QByteArray& bytes, qsizetype at, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

SfxFile readSfx(const QString& path, qsizetype moduleLength) {
    SfxFile out;
    const QByteArray bytes = test::readFile(path);
    if (bytes.size() < moduleLength + 12)
        return out;
    out.module = bytes.left(moduleLength);
    qsizetype at = moduleLength;
    if (bytes.mid(at, 8) != "TWSFXCFG")
        return out;
    at += 8;
    const quint64 count = little(bytes, at, 4);
    at += 4;
    for (quint64 i = 0; i < count; ++i) {
        if (at + 6 > bytes.size())
            return out;
        const int kind = int(little(bytes, at, 1));
        const int index = int(little(bytes, at + 1, 1));
        const qsizetype length = qsizetype(little(bytes, at + 2, 4));
        at += 6;
        out.records.insert({kind, index}, QString::fromUtf8(bytes.mid(at, length)));
        at += length;
    }
    if (little(bytes, at, 8) != quint64(moduleLength) || bytes.mid(at + 8, 8) != "TWSFXEND")
        return out;
    out.ok = bytes.mid(at + 16, 4) == QByteArray("PK\x03\x04", 4);
    return out;
}

// The controls of the custom mode, enabled exactly when the quick box is unchecked.
QList<QWidget*> customControls(const TForm7& d) {
    return {d.Label1, d.Label2, d.Label3, d.Label4, d.Label5,
            d.Edit1,  d.Edit2,  d.Memo1,  d.Memo2,  d.ComboBox1};
}

class SfxCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog's starting folder and output lie in the home folder: a private one here.
        m_savedHome = qgetenv("HOME");
        home = dir.mkdir(QStringLiteral("home"));
        qputenv("HOME", home.toLocal8Bit());
        programFolder = dir.mkdir(QStringLiteral("program"));
        archive = dir.filePath(QStringLiteral("work.zip"));
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"docs/a.txt", 3000}, {"b.txt", 800}}));
        started = test::startForm(dir, {}, programFolder);
        form = started.form.get();
        ASSERT_NE(form->Form7, nullptr);
    }
    void TearDown() override {
        started.form.reset();
        qputenv("HOME", m_savedHome);
    }

    void writeModules(bool with16, bool with32) {
        if (with16)
            dir.write(QStringLiteral("program/sfx16.bin"), kModule16);
        if (with32)
            dir.write(QStringLiteral("program/sfx32.bin"), kModule32);
    }
    QString module(const char* name) const { return programFolder + QLatin1Char('/') + QLatin1String(name); }

    // Opens the dialog through "&Make SFX File" and lets `act` work on it.
    void openDialog(test::ScriptedPrompts& prompts, const std::function<void(TForm7&)>& act) {
        prompts.answerModal([act](QDialog& dialog) {
            act(static_cast<TForm7&>(dialog));
            return dialog.result();
        });
        form->menuItem(QStringLiteral("EXEFile1"))->trigger();
    }

    bool waitUntilIdle() {
        return test::waitFor([this] { return form->XceedZip1->BusyIndicator() == 0; });
    }

    void expectArchiveBehind(const QString& output) {
        const test::PythonView view = test::readWithPython(output);
        ASSERT_TRUE(view.readable);
        EXPECT_EQ(view.names, kEntries);
        EXPECT_TRUE(view.intact);
        if (test::haveProgram(QStringLiteral("unzip"))) {
            QString listing;
            EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), output}, &listing), 0)
                << listing.toStdString();
            EXPECT_TRUE(listing.contains(QLatin1String("docs/a.txt")));
        }
    }

    test::TempDir dir;
    QString home;
    QString programFolder;
    QString archive;
    test::StartedForm started;
    TForm1* form = nullptr;

private:
    QByteArray m_savedHome;
};

} // namespace

TEST_F(SfxCommand, TheUntouchedDialogConvertsWithTheQuickTextsInto32BitModuleAndTheHomeFolderDefaults) {
    writeModules(true, true);
    test::openInView(*form, archive);
    test::InstalledScriptedPrompts prompts;
    bool quick = false, customDisabled = false, outputEnabled = false;
    int choice = 0;
    QStringList items;
    QString unzipTo, hiddenFolder, output, hiddenTitle;
    bool stayedAfterEscape = false, hiddenNeverShown = false;
    openDialog(prompts, [&](TForm7& d) {
        quick = d.CheckBox1->isChecked();
        customDisabled = true;
        for (QWidget* w : customControls(d))
            customDisabled = customDisabled && !w->isEnabled();
        outputEnabled = d.Edit3->isEnabled() && d.Label6->isEnabled();
        choice = d.ComboBox1->currentIndex();
        for (int i = 0; i < d.ComboBox1->count(); ++i)
            items << d.ComboBox1->itemText(i);
        unzipTo = d.Edit2->text();
        hiddenFolder = d.Edit5->text();
        hiddenTitle = d.Edit4->text();
        output = d.Edit3->text();
        hiddenNeverShown = !d.Memo3->isVisible() && !d.Edit4->isVisible() && !d.Edit5->isVisible();
        // Escape is not "Cancel".
        QTest::keyClick(&d, Qt::Key_Escape);
        stayedAfterEscape = d.isVisible();
        d.Button1->click();
    });
    ASSERT_EQ(prompts.recordsOf(test::PromptKind::Modal).size(), 1u);
    EXPECT_EQ(prompts.records().front().dialogClass, QStringLiteral("TForm7"));
    EXPECT_EQ(prompts.records().front().dialogTitle, QStringLiteral("SFX Extractor "));
    EXPECT_TRUE(quick);
    EXPECT_TRUE(customDisabled);
    EXPECT_TRUE(outputEnabled);
    EXPECT_EQ(choice, -1);
    EXPECT_EQ(items, (QStringList{"16 bit Self-extracing", "32 bit Self-extracing"}));
    EXPECT_EQ(unzipTo, home + QStringLiteral("/CUSTOM"));
    EXPECT_EQ(hiddenFolder, home + QStringLiteral("/CUSTOM"));
    EXPECT_EQ(hiddenTitle, kTitle);
    EXPECT_EQ(output, home + QStringLiteral("/SFXARCHIVE"));
    EXPECT_TRUE(hiddenNeverShown);
    EXPECT_TRUE(stayedAfterEscape);
    EXPECT_EQ(form->Form7->result(), QDialog::Accepted);

    const ZipEngine& engine = *form->XceedZip1;
    EXPECT_EQ(engine.SfxBinaryModule, module("sfx32.bin"));
    EXPECT_EQ(engine.ZipFilename, archive);
    EXPECT_EQ(engine.SfxDefaultUnzipToFolder, home + QStringLiteral("/CUSTOM"));
    EXPECT_EQ(engine.SfxMessage(3), kIntroduction);
    EXPECT_EQ(engine.SfxString(1), kTitle);
    ASSERT_TRUE(waitUntilIdle());
    // A successful conversion ends without a word.
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();

    const SfxFile made = readSfx(output, kModule32.size());
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(made.module, kModule32);
    EXPECT_EQ(made.records.value({1, 3}), kIntroduction);
    EXPECT_EQ(made.records.value({2, 1}), kTitle);
    EXPECT_EQ(made.records.value({3, 0}), home + QStringLiteral("/CUSTOM"));
    // Quick mode sets no success message: the engine still has none.
    EXPECT_FALSE(made.records.contains({1, 0}));
    expectArchiveBehind(output);
    // The archive itself is not changed, and the view still shows it.
    EXPECT_EQ(test::readWithPython(archive).names, kEntries);
    EXPECT_EQ(form->CurrentArchive, archive);
}

TEST_F(SfxCommand, TheCustomModeChoosesTheModuleAndTextsAndKeepsThemForTheNextUse) {
    writeModules(true, true);
    test::openInView(*form, archive);
    test::InstalledScriptedPrompts prompts;
    const QString output = dir.filePath(QStringLiteral("out/custom.run"));
    dir.mkdir(QStringLiteral("out"));

    // What the mode box does to the dialog, click by click.
    struct Look {
        bool customEnabled = false;
        bool customDisabled = false;
        int choice = -2;
        QString choiceText;
    };
    auto lookOf = [](const TForm7& d) {
        Look look{true, true, d.ComboBox1->currentIndex(), d.ComboBox1->currentText()};
        for (QWidget* w : customControls(d)) {
            look.customEnabled = look.customEnabled && w->isEnabled();
            look.customDisabled = look.customDisabled && !w->isEnabled();
        }
        return look;
    };
    Look unchecked, checkedAgain, uncheckedAgain;
    bool outputEnabledThroughout = true;
    openDialog(prompts, [&](TForm7& d) {
        d.CheckBox1->click();
        unchecked = lookOf(d);
        outputEnabledThroughout = outputEnabledThroughout && d.Edit3->isEnabled();
        d.Edit1->setText(QStringLiteral("My own title"));
        d.Memo1->setPlainText(QStringLiteral("Hello.\nSecond line."));
        d.Memo2->setPlainText(QStringLiteral("Done!"));
        d.Edit2->setText(QStringLiteral("/opt/unpacked"));
        d.ComboBox1->setCurrentIndex(0);
        d.CheckBox1->click();
        checkedAgain = lookOf(d);
        outputEnabledThroughout = outputEnabledThroughout && d.Edit3->isEnabled();
        d.CheckBox1->click();
        uncheckedAgain = lookOf(d);
        // Back in custom mode the texts are kept; the choice is "32 bit" again, so pick "16 bit".
        d.ComboBox1->setCurrentIndex(0);
        d.Edit3->setText(output);
        d.Button1->click();
    });
    EXPECT_TRUE(unchecked.customEnabled);
    EXPECT_EQ(unchecked.choice, 1);
    EXPECT_EQ(unchecked.choiceText, QStringLiteral("32 bit Self-extracing"));
    EXPECT_TRUE(checkedAgain.customDisabled);
    EXPECT_EQ(checkedAgain.choice, 1);
    EXPECT_TRUE(uncheckedAgain.customEnabled);
    EXPECT_EQ(uncheckedAgain.choice, 1);
    EXPECT_TRUE(outputEnabledThroughout);

    const ZipEngine& engine = *form->XceedZip1;
    EXPECT_EQ(engine.SfxBinaryModule, module("sfx16.bin"));
    EXPECT_EQ(engine.ZipFilename, archive);
    EXPECT_EQ(engine.SfxDefaultUnzipToFolder, QStringLiteral("/opt/unpacked"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();
    const SfxFile made = readSfx(output, kModule16.size());
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(made.module, kModule16);
    EXPECT_EQ(made.records.value({1, 3}), QStringLiteral("Hello.\nSecond line."));
    EXPECT_EQ(made.records.value({1, 0}), QStringLiteral("Done!"));
    EXPECT_EQ(made.records.value({2, 1}), QStringLiteral("My own title"));
    EXPECT_EQ(made.records.value({3, 0}), QStringLiteral("/opt/unpacked"));
    expectArchiveBehind(output);

    // The next showing resets nothing: the custom mode, the choice and the texts are as left.
    bool stillCustom = false;
    int choiceAgain = -2;
    QString titleAgain, outputAgain;
    openDialog(prompts, [&](TForm7& d) {
        stillCustom = !d.CheckBox1->isChecked() && d.Edit1->isEnabled();
        choiceAgain = d.ComboBox1->currentIndex();
        titleAgain = d.Edit1->text();
        outputAgain = d.Edit3->text();
        d.Button2->click();
    });
    EXPECT_TRUE(stillCustom);
    EXPECT_EQ(choiceAgain, 0);
    EXPECT_EQ(titleAgain, QStringLiteral("My own title"));
    EXPECT_EQ(outputAgain, output);

    // Back in quick mode, the 32-bit module and the quick texts again; the success message stays
    // what the custom use gave the engine.
    const QString quickOutput = dir.filePath(QStringLiteral("out/quick.run"));
    openDialog(prompts, [&](TForm7& d) {
        d.CheckBox1->click();
        d.Edit3->setText(quickOutput);
        d.Button1->click();
    });
    EXPECT_EQ(engine.SfxBinaryModule, module("sfx32.bin"));
    ASSERT_TRUE(waitUntilIdle());
    const SfxFile quick = readSfx(quickOutput, kModule32.size());
    ASSERT_TRUE(quick.ok);
    EXPECT_EQ(quick.records.value({1, 3}), kIntroduction);
    EXPECT_EQ(quick.records.value({2, 1}), kTitle);
    EXPECT_EQ(quick.records.value({1, 0}), QStringLiteral("Done!"));
    EXPECT_EQ(quick.records.value({3, 0}), home + QStringLiteral("/CUSTOM"));
}

TEST_F(SfxCommand, AMissingModuleIsNamedAndTheDialogStaysOpenWithNothingSet) {
    struct Row {
        const char* what;
        bool with16;
        bool with32;
        bool quick;
        QString message;
    };
    const Row rows[] = {
        {"only sfx32.bin, quick mode", false, true, true, kNo16},
        {"only sfx32.bin, custom mode", false, true, false, kNo16},
        {"only sfx16.bin, quick mode", true, false, true, kNo32},
        {"neither, custom mode", false, false, false, kNo32},
    };
    test::openInView(*form, archive);
    for (const Row& row : rows) {
        QFile::remove(module("sfx16.bin"));
        QFile::remove(module("sfx32.bin"));
        writeModules(row.with16, row.with32);
        form->XceedZip1->ZipFilename = QStringLiteral("untouched.zip");
        form->XceedZip1->SfxBinaryModule.clear();
        test::InstalledScriptedPrompts prompts;
        const QString output = dir.filePath(QStringLiteral("never.run"));
        bool stayedOpen = false;
        QStringList messagesInside;
        openDialog(prompts, [&](TForm7& d) {
            if (d.CheckBox1->isChecked() != row.quick)
                d.CheckBox1->click();
            d.Edit3->setText(output);
            d.Button1->click();
            stayedOpen = d.isVisible();
            messagesInside = prompts.messageTexts();
            d.Button2->click();
        });
        EXPECT_EQ(messagesInside, QStringList{kPlain + row.message}) << row.what;
        EXPECT_TRUE(stayedOpen) << row.what;
        EXPECT_TRUE(form->XceedZip1->SfxBinaryModule.isEmpty()) << row.what;
        EXPECT_EQ(form->XceedZip1->ZipFilename, QStringLiteral("untouched.zip")) << row.what;
        EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0) << row.what;
        EXPECT_FALSE(QFileInfo::exists(output)) << row.what;
    }
}

TEST_F(SfxCommand, AnEmptyOutputIsReportedAndClosesTheDialogWithoutConverting) {
    writeModules(true, true);
    test::openInView(*form, archive);
    test::InstalledScriptedPrompts prompts;
    bool closed = false;
    openDialog(prompts, [&](TForm7& d) {
        d.Edit3->clear();
        d.Button1->click();
        closed = !d.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + "Output archive not defined..."});
    // The engine was prepared before the output was looked at; nothing started.
    EXPECT_EQ(form->XceedZip1->SfxBinaryModule, module("sfx32.bin"));
    EXPECT_EQ(form->XceedZip1->ZipFilename, archive);
    EXPECT_EQ(form->XceedZip1->BusyIndicator(), 0);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/SFXARCHIVE")));
}

TEST_F(SfxCommand, AFailedConversionIsReportedByTheCompletion) {
    writeModules(true, true);
    test::openInView(*form, archive);
    test::InstalledScriptedPrompts prompts;
    std::optional<int16_t> result;
    auto original = form->XceedZip1->OnProcessCompleted;
    form->XceedZip1->OnProcessCompleted = [&, original](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e,
                                                        int64_t f, int64_t g, int16_t h, int16_t xResult) {
        result = xResult;
        original(a, b, c, d, e, f, g, h, xResult);
    };
    openDialog(prompts, [&](TForm7& d) {
        d.Edit3->setText(dir.filePath(QStringLiteral("no/such/folder/out.run")));
        d.Button1->click();
    });
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(*result, ZipResult::Success);
    EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + form->XceedZip1->DescribeError(0, *result)});
}

TEST_F(SfxCommand, EveryEntryPointAsksForAnArchiveFirstAndOpensTheDialogWithOne) {
    writeModules(true, true);
    struct EntryPoint {
        const char* what;
        std::function<void(TForm1&)> run;
    };
    const EntryPoint entryPoints[] = {
        {"&Make SFX File", [](TForm1& f) { f.menuItem(QStringLiteral("EXEFile1"))->trigger(); }},
        {"&Convert archive to SFX",
         [](TForm1& f) { f.menuItem(QStringLiteral("N7ConvertarchivetoSFX1"))->trigger(); }},
        {"SFX Extractor button",
         [](TForm1& f) { f.outlookButton(QStringLiteral("SFX Extractor"))->click(); }},
    };
    form->showArchiveView();
    for (const EntryPoint& entry : entryPoints) {
        form->CurrentArchive.clear();
        test::InstalledScriptedPrompts prompts;
        entry.run(*form);
        EXPECT_EQ(prompts.messageTexts(), QStringList{kPlain + "Please open some ZIP archive first..."})
            << entry.what;
        EXPECT_TRUE(prompts.recordsOf(test::PromptKind::Modal).empty()) << entry.what;
    }
    for (const EntryPoint& entry : entryPoints) {
        form->CurrentArchive = archive;
        form->XceedZip1->SfxBinaryModule.clear();
        test::InstalledScriptedPrompts prompts;
        prompts.answerModal([](QDialog& dialog) {
            // "Cancel" closes without touching the engine.
            static_cast<TForm7&>(dialog).Button2->click();
            return dialog.result();
        });
        entry.run(*form);
        const auto shown = prompts.recordsOf(test::PromptKind::Modal);
        ASSERT_EQ(shown.size(), 1u) << entry.what;
        EXPECT_EQ(shown.front().dialogClass, QStringLiteral("TForm7")) << entry.what;
        EXPECT_TRUE(prompts.messageTexts().isEmpty()) << entry.what;
        EXPECT_TRUE(form->XceedZip1->SfxBinaryModule.isEmpty()) << entry.what;
        EXPECT_FALSE(form->Form7->isVisible()) << entry.what;
    }
}
