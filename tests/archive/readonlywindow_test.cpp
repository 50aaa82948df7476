// A read-only archive in the real main window (offscreen): given on the command line it is listed in
// the archive view with its format in the header, and the commands that would change it refuse with
// one plain message before they ask anything.

#include "archive/libarchivebackend.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "widgets/outheader.h"
#include "zip/archivemodel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Gives each test its own temporary folder with a freshly packed archive, so changes made by one
// test cannot reach the other.
class ReadOnlyWindow : public ::testing::Test {
protected:
    // Runs once for the suite, before the first SetUp, so the formats are installed before either
    // test opens a window on the archive.
    static void SetUpTestSuite() { installReadOnlyFormats(); }

    void SetUp() override {
        const QString source = dir.filePath(QStringLiteral("src"));
        // QFile::open creates no folders, so src and src/docs must exist before the loop writes
        // docs/b.txt.
        QDir().mkpath(source + QStringLiteral("/docs"));
        for (const auto& [name, bytes] :
             {std::pair{"a.txt", QByteArray("hello\n")}, std::pair{"docs/b.txt", QByteArray(5000, 'b')}}) {
            // The QFile closes itself at the end of each round, which hands its bytes to the file
            // system before bsdtar reads them.
            QFile f(source + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        archive = dir.filePath(QStringLiteral("downloads.tar.gz"));
        QProcess p;
        // Packing from inside src stores relative names. The folder docs gets an entry of its own
        // beside its file, hence the three rows the tests wait for.
        p.setWorkingDirectory(source);
        p.start(QStringLiteral("bsdtar"),
                {QStringLiteral("-czf"), archive, QStringLiteral("a.txt"), QStringLiteral("docs")});
        // If bsdtar is missing, too slow or unsuccessful, the set-up fails here and googletest
        // does not run the test body.
        ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0);
    }

    test::TempDir dir;
    QString archive;
};

TEST_F(ReadOnlyWindow, ATarGzOnTheCommandLineShowsItsEntriesAndItsFormat) {
    test::InstalledScriptedPrompts prompts;
    test::StartedForm started = test::startForm(dir, {archive});
    TForm1& form = *started.form;
    ASSERT_TRUE(test::waitFor([&] { return form.archiveModel->rowCount() == 3; }));
    EXPECT_TRUE(form.listview1->isVisible());
    QStringList paths;
    for (int i = 0; i < form.archiveModel->rowCount(); ++i)
        paths << form.archiveModel->row(i).path;
    EXPECT_EQ(paths,
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/"), QStringLiteral("docs/b.txt")}));
    const int b = int(paths.indexOf(QStringLiteral("docs/b.txt")));
    EXPECT_EQ(form.archiveModel->text(b, ArchiveModel::Size), QStringLiteral("5000"));
    // A compressed tar records no packed sizes: the cells say nothing rather than 0.
    EXPECT_EQ(form.archiveModel->text(b, ArchiveModel::Packed), QString());
    EXPECT_EQ(form.archiveModel->text(b, ArchiveModel::Ratio), QString());
    EXPECT_EQ(form.DCOutHeader->caption(), QStringLiteral("downloads.tar.gz (TAR.GZ)"));
    // The folder entry counts as a file, and the size is rounded down: 6 + 5000 = 5006 bytes are
    // about 4.9 kB, shown as 4kB.
    EXPECT_EQ(form.DCOutHeader->rightCaption(), QStringLiteral("3 files, 4kB"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(u'|').toStdString();
}

TEST_F(ReadOnlyWindow, ChangingCommandsSayTheFormatIsReadOnlyBeforeAskingAnything) {
    test::InstalledScriptedPrompts prompts;
    test::StartedForm started = test::startForm(dir, {archive});
    TForm1& form = *started.form;
    ASSERT_TRUE(test::waitFor([&] { return form.archiveModel->rowCount() == 3; }));
    // With all rows selected, Delete and Rename have something to work on, so an empty selection
    // cannot be the reason they stop.
    form.listview1->selectAll();
    const QByteArray before = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString expected = QStringLiteral("This archive's format (TAR.GZ) can be read but not changed.");
    struct Command {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"Add", [&] { form.AddandUpdateallfiles1Click(nullptr); }},
        {"Delete", [&] { form.RemovefilesDEL1Click(nullptr); }},
        {"Rename", [&] { form.Renamefile1Click(nullptr); }},
        {"Make SFX", [&] { form.N7ConvertarchivetoSFX1Click(nullptr); }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // Drops the records of the previous command, so the count below belongs to this command
        // alone.
        prompts.clear();
        prompts.answerMessage(Button::Ok);
        c.run();
        // One record means the refusal was the only prompt; a question asked before it would make
        // two.
        ASSERT_EQ(prompts.records().size(), 1u) << prompts.messageTexts().join(u'|').toStdString();
        EXPECT_EQ(prompts.records()[0].kind, test::PromptKind::Message);
        EXPECT_TRUE(prompts.messageTexts().first().endsWith(expected))
            << prompts.messageTexts().first().toStdString();
    }
    // Repair asks for the archive first, then refuses it before asking for the copy's name.
    prompts.clear();
    prompts.answerFile(archive).answerMessage(Button::Ok);
    form.Repair1Click(nullptr);
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_TRUE(prompts.messageTexts().first().endsWith(expected));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the whole content, so a rewrite that kept the length would be noticed too.
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
