/*
 * Starts the main window with different command lines and checks what start-up leaves behind:
 * registry values, the view shown, the open archive, the prompts and the exit status. A typical
 * test makes a folder, remembers the hive path, installs scripted prompts and then calls
 * startForm, which waits for start-up to finish. The order of these locals matters, because they
 * are destroyed in reverse: the window goes first, while its prompts and folder still exist.
 */
#include "../archive/seambytes.h"
#include "app/mainwindow.h"
#include "platform/registry.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/archivemodel.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {
// startForm points the hive into the test's folder; afterwards the run's own hive is used again.
struct HiveReset {
    // Read when the object is made, so it has to be declared before startForm changes the path.
    QString previous = RegistryHive::defaultFilePath();
    ~HiveReset() { RegistryHive::setDefaultFilePath(previous); }
};
} // namespace

TEST(StartUp, AssociatesZipAndRarInTheHive) {
    test::TempDir dir;
    HiveReset reset;
    test::InstalledScriptedPrompts prompts;
    auto started = test::startForm(dir, {});
    ASSERT_TRUE(started.form->startupDone());
    const QString P = dir.filePath(QStringLiteral("tarnwick"));
    const RegistryHive hive(started.hivePath);
    // Both archive types use the same chain: the extension names a type, and the type's keys hold
    // its icon and open command. For a program at /tmp/t/tarnwick the command is /tmp/t/tarnwick
    // "%1", where the quotes keep a path with spaces in one piece.
    const struct {
        const char* key;
        QString value;
    } expected[] = {
        {".zip", "ZIP Archive"},
        {"ZIP Archive", "Archive"},
        {"ZIP Archive\\DefaultIcon", P + ",0"},
        {"ZIP Archive\\shell\\open\\command", P + " \"%1\""},
        {".rar", "RAR Archive"},
        {"RAR Archive", "Archive"},
        {"RAR Archive\\DefaultIcon", P + ",0"},
        {"RAR Archive\\shell\\open\\command", P + " \"%1\""},
    };
    for (const auto& e : expected)
        EXPECT_EQ(hive.value(RootKey::ClassesRoot, QString::fromLatin1(e.key), QString()), e.value) << e.key;
    // No argument: the browser face is shown.
    EXPECT_TRUE(started.form->browserViewShown());
    // The scratch folder, the whole-row selection and the hint timing are set up.
    EXPECT_TRUE(started.form->temporaryFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(started.form->temporaryFolder()).isDir());
    EXPECT_EQ(started.form->listview1->selectionBehavior(), QAbstractItemView::SelectRows);
    // The wake-up delay is in milliseconds, so hints appear almost at once.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 5);
    EXPECT_TRUE(prompts.records().empty());
}

TEST(StartUp, AFailingRegistryWriteIsSilentAndStartUpGoesOn) {
    test::TempDir dir;
    HiveReset reset;
    test::InstalledScriptedPrompts prompts;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(test::makeZipWithPython(archive, {{"x.txt", 10}}));
    // This is the path startForm gives to the hive, so the broken JSON is in place before the
    // window is built.
    dir.write(QStringLiteral("registry.json"), "{ damaged");
    auto started = test::startForm(dir, {archive});
    EXPECT_TRUE(started.form->startupDone());
    EXPECT_TRUE(prompts.records().empty());
    // The command line was still obeyed.
    EXPECT_TRUE(started.form->archiveViewShown());
    EXPECT_EQ(started.form->archiveModel->rowCount(), 1);
    // The damaged file must be left byte for byte as it was, not replaced by a new hive.
    EXPECT_EQ(test::readFile(started.hivePath), QByteArray("{ damaged"));
}

TEST(StartUp, AZipArgumentInAnyCaseOpensTheArchiveAndKeepsItsSpelling) {
    for (const char* name : {"Backup.Zip", "backup.zip", "BACKUP.ZIP"}) {
        test::TempDir dir;
        HiveReset reset;
        test::InstalledScriptedPrompts prompts;
        const QString archive = dir.filePath(QString::fromLatin1(name));
        // The sizes add up to 3500 bytes, which the caption below shows as 3kB, in whole
        // kilobytes.
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 1000}, {"b.txt", 2000}, {"c.txt", 500}}));
        auto started = test::startForm(dir, {archive});
        EXPECT_EQ(started.form->CurrentArchive, archive) << name;
        EXPECT_TRUE(started.form->archiveViewShown()) << name;
        EXPECT_EQ(started.form->archiveModel->rowCount(), 3) << name;
        EXPECT_EQ(started.form->headerCaption(), QString::fromLatin1(name));
        EXPECT_EQ(started.form->headerRightCaption(), QStringLiteral("3 files, 3kB"));
        EXPECT_TRUE(prompts.records().empty());
    }
}

TEST(StartUp, AnArchiveArgumentGoesByItsContentNotItsName) {
    test::TempDir dir;
    HiveReset reset;
    {
        // A ZIP named like a RAR archive opens in the archive view.
        test::InstalledScriptedPrompts prompts;
        const QString archive = dir.filePath(QStringLiteral("zip-inside.rar"));
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"a.txt", 1000}, {"b.txt", 2000}, {"c.txt", 500}}));
        auto started = test::startForm(dir, {archive});
        EXPECT_EQ(started.form->CurrentArchive, archive);
        EXPECT_TRUE(started.form->archiveViewShown());
        EXPECT_EQ(started.form->archiveModel->rowCount(), 3);
        EXPECT_TRUE(prompts.records().empty());
    }
    {
        // A RAR named like a ZIP archive asks for the folder to extract it into.
        const QString rar =
            dir.write(QStringLiteral("rar-inside.zip"), test::builtRar(test::RarBuilder::Format::Rar5));
        // The program folder defaults to the test's folder, so a file of this name there is enough
        // to get as far as the folder question, even though it is no real library.
        dir.write(QStringLiteral("libunrar.so"), "stand-in");
        test::InstalledScriptedPrompts prompts;
        prompts.answerFolder(std::nullopt);
        auto started = test::startForm(dir, {rar});
        EXPECT_EQ(prompts.recordsOf(test::PromptKind::Folder).size(), 1u);
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
        EXPECT_TRUE(started.form->browserViewShown());
        EXPECT_TRUE(started.form->CurrentArchive.isEmpty());
    }
}

TEST(StartUp, AnyOtherArgumentLeavesTheBrowserFaceEmpty) {
    test::TempDir dir;
    HiveReset reset;
    test::InstalledScriptedPrompts prompts;
    const QString text = dir.write(QStringLiteral("notes.txt"), "hello");
    auto started = test::startForm(dir, {text});
    EXPECT_TRUE(started.form->browserViewShown());
    // The text file is neither opened nor listed, and it does not end the program either.
    EXPECT_EQ(started.form->browserRowCount(), 0);
    EXPECT_TRUE(started.form->CurrentArchive.isEmpty());
    EXPECT_FALSE(started.form->terminateRequested());
    EXPECT_TRUE(prompts.records().empty());
}

TEST(StartUp, ARarArgumentNeedsTheRarLibraryBesideTheProgram) {
    test::TempDir dir;
    HiveReset reset;
    // Four letters are not a complete RAR signature, so the extension has to mark the file as RAR,
    // here in capitals.
    const QString rar = dir.write(QStringLiteral("music.RAR"), "Rar!");
    {
        test::InstalledScriptedPrompts prompts;
        auto started = test::startForm(dir, {rar});
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral(
                      "Tarnwick 1.5: Sorry, UnRar.DLL not found. Add this file to directory")});
        // Without the library the program asks to end before it comes to the folder question.
        EXPECT_TRUE(started.form->terminateRequested());
        EXPECT_TRUE(prompts.recordsOf(test::PromptKind::Folder).empty());
    }
    // Written only now: the block above needs the library to be absent, the two below need a file
    // of that name.
    dir.write(QStringLiteral("libunrar.so"), "stand-in");
    {
        // Cancelled folder picker: the window stays open with the browser face empty.
        test::InstalledScriptedPrompts prompts;
        prompts.answerFolder(std::nullopt);
        auto started = test::startForm(dir, {rar});
        const auto asked = prompts.recordsOf(test::PromptKind::Folder);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].folder.title, QStringLiteral("Please specify directory to UnRar"));
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
        EXPECT_FALSE(started.form->terminateRequested());
        EXPECT_TRUE(started.form->browserViewShown());
        EXPECT_EQ(started.form->browserRowCount(), 0);
    }
    {
        // A chosen folder: the extraction starts, and the adapter, which cannot load the stand-in
        // file, reports the library as not found (extractions themselves: rar_workflow_tests).
        test::InstalledScriptedPrompts prompts;
        prompts.answerFolder(dir.mkdir(QStringLiteral("out")));
        auto started = test::startForm(dir, {rar});
        // The file exists, so start-up goes on to the extraction and the failure comes later, from
        // loading; that one does not end the program.
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Error: UNRAR.dll not found")});
        EXPECT_FALSE(started.form->terminateRequested());
    }
}

TEST(StartUp, AddAndExtractRunInTheForegroundAndEnd) {
    test::TempDir dir;
    HiveReset reset;
    test::InstalledScriptedPrompts prompts;
    dir.write(QStringLiteral("src/one.txt"), QByteArray(3000, 'o'));
    dir.write(QStringLiteral("src/sub/two.txt"), QByteArray(2000, 't'));
    const QString archive = dir.filePath(QStringLiteral("made.zip"));
    {
        // The switch is written -Add here and -ADD in the next test: its case does not matter.
        // After it come the mask of files to take and then the archive to write.
        auto started = test::startForm(dir, {"-Add", dir.filePath(QStringLiteral("src/*.txt")), archive});
        EXPECT_TRUE(started.form->terminateRequested());
        EXPECT_EQ(started.form->exitStatus(), 0);
        EXPECT_TRUE(started.form->CurrentArchive.isEmpty());
        EXPECT_EQ(started.form->XceedZip1->CompressionLevel, 8);
    }
    // The second half extracts this archive, so the test stops here if it was not made.
    ASSERT_TRUE(QFile::exists(archive));
    // Where unzip is installed, an independent tool checks the archive; elsewhere that check is
    // left out.
    if (test::haveProgram(QStringLiteral("unzip"))) {
        QString out;
        EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &out), 0)
            << out.toStdString();
        // Sub-folders are taken too.
        EXPECT_TRUE(out.contains(QLatin1String("sub/two.txt"))) << out.toStdString();
    }
    {
        auto started = test::startForm(dir, {"-ext", archive, dir.mkdir(QStringLiteral("out"))});
        EXPECT_TRUE(started.form->terminateRequested());
        EXPECT_EQ(started.form->exitStatus(), 0);
    }
    // One set of prompts served both windows, so this covers the adding and the extracting.
    EXPECT_TRUE(prompts.records().empty());
}

TEST(StartUp, MissingArgumentsAreReportedByTheCompletion) {
    for (const char* word : {"-ADD", "-ext"}) {
        test::TempDir dir;
        HiveReset reset;
        test::InstalledScriptedPrompts prompts;
        auto started = test::startForm(dir, {QString::fromLatin1(word)});
        EXPECT_TRUE(started.form->terminateRequested()) << word;
        EXPECT_EQ(started.form->exitStatus(), 1) << word;
        // The size is asserted because the next line reads the first message. Only the start of
        // that message is compared, so the wording after it is free to change.
        ASSERT_EQ(prompts.messageTexts().size(), 1) << word;
        EXPECT_TRUE(prompts.messageTexts()[0].startsWith(QLatin1String("Tarnwick 1.5: "))) << word;
    }
}
