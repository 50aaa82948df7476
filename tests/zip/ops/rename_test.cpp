// "&Rename file": an entry gets a new file name in its folder, without losing anything. Archives come
// from Python's zipfile and Info-ZIP zip; what the command wrote is read back with those tools.

#include "commandtesting.h"
#include "settings/configuredialog.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/renamedialog.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

using namespace tarnwick;

namespace {

// One entry as Python's zipfile sees it; `content` is the hex of its data when it can be read.
struct SeenEntry {
    // Names are full paths inside the archive, written with "/"; an entry that stands for a folder
    // ends in one, such as "docs/".
    QString name;
    qint64 crc = 0;
    qint64 size = 0;
    // The stored size in bytes. Data that was compressed again or encrypted afresh would probably
    // change it even where the content still reads the same.
    qint64 packed = 0;
    QString date;
    int flags = 0;
    int method = 0;
    // An entry Python cannot read arrives as JSON null and becomes an empty string here, just like
    // a file of zero bytes. Tests that rely on the content must first check that it is not empty.
    QString content;

    // When neither side could be read, both contents are empty and compare equal, so only the CRC,
    // sizes, date, flags and method tell the entries apart.
    bool sameBesidesName(const SeenEntry& o) const {
        return crc == o.crc && size == o.size && packed == o.packed && date == o.date && flags == o.flags &&
               method == o.method && content == o.content;
    }
};

// Every entry of `archive` in directory order; `password` decrypts traditionally encrypted entries.
std::vector<SeenEntry> seenByPython(const QString& archive, const QString& password = QString()) {
    // The script takes the archive path and the password as arguments; an empty password skips
    // setpassword. Each read has its own try block, so one entry that needs a missing password
    // does not cost the listing of the others.
    static const char* script = R"(
import json, sys, zipfile
out = []
with zipfile.ZipFile(sys.argv[1]) as z:
    if sys.argv[2]:
        z.setpassword(sys.argv[2].encode())
    for i in z.infolist():
        try:
            content = z.read(i).hex()
        except Exception:
            content = None
        out.append({'name': i.filename, 'crc': i.CRC, 'size': i.file_size, 'packed': i.compress_size,
                    'date': '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, 'flags': i.flag_bits,
                    'method': i.compress_type, 'content': content})
print(json.dumps(out))
)";
    QString output;
    std::vector<SeenEntry> entries;
    // A failed run gives an empty list instead of a test failure here. expectRenamed still
    // notices: either the counts differ or, with both lists empty, the old name is never found.
    if (test::runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromLatin1(script), archive, password},
                         &output) != 0)
        return entries;
    // json.dumps escapes characters outside ASCII, so names pass through the program's output
    // unchanged whatever the locale.
    for (const auto& value : QJsonDocument::fromJson(output.trimmed().toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        // The values must stand in the order of the struct's fields. CRC and sizes go through
        // double because a CRC can reach 4294967295: toInt would give 0 for a number beyond int,
        // while a double holds whole numbers up to 2^53 exactly.
        entries.push_back(
            {o.value(QStringLiteral("name")).toString(), qint64(o.value(QStringLiteral("crc")).toDouble()),
             qint64(o.value(QStringLiteral("size")).toDouble()),
             qint64(o.value(QStringLiteral("packed")).toDouble()), o.value(QStringLiteral("date")).toString(),
             o.value(QStringLiteral("flags")).toInt(), o.value(QStringLiteral("method")).toInt(),
             o.value(QStringLiteral("content")).toString()});
    }
    return entries;
}

// Directory order and duplicates are kept, so comparing the result with a list checks the order
// and the number of entries as well as their names.
QStringList namesOf(const std::vector<SeenEntry>& entries) {
    QStringList names;
    for (const SeenEntry& e : entries)
        names << e.name;
    return names;
}

// Expects `after` to hold the entries of `before` in the same order, `from` now called `to` and
// everything else, the renamed entry's data included, exactly as it was.
void expectRenamed(const std::vector<SeenEntry>& before, const std::vector<SeenEntry>& after,
                   const QString& from, const QString& to) {
    // The loop indexes both lists with one counter, so unequal sizes must stop it here. ASSERT
    // leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(before.size(), after.size());
    bool found = false;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name.toStdString());
        // With "docs/readme.txt" renamed to "docs/new.txt", the entry at the old position must be
        // called "docs/new.txt" and "top.txt" must still be "top.txt". A renamed entry moved to
        // the end of the directory fails here.
        EXPECT_EQ(after[i].name, before[i].name == from ? to : before[i].name);
        EXPECT_TRUE(before[i].sameBesidesName(after[i]));
        found = found || before[i].name == from;
    }
    // Without this check a misspelt `from` would let an unchanged archive pass, because every
    // entry would simply be compared with its own old name.
    EXPECT_TRUE(found) << from.toStdString() << " was not in the archive";
}

// Records the Renaming window being shown and hidden.
class ShowWatch : public QObject {
public:
    // The window is only observed, not owned. Counting starts here, so the watch has to be created
    // before the command runs; Qt drops the filter by itself when the watch is destroyed.
    explicit ShowWatch(QWidget* window) { window->installEventFilter(this); }
    int shown = 0;
    int hidden = 0;

protected:
    // Returning false passes every event on, so the window shows and hides just as it would
    // unwatched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shown;
        else if (event->type() == QEvent::Hide)
            ++hidden;
        return false;
    }
};

// Each test gets its own folder, a new four-entry archive and a form that already lists it. Tests
// drive the command through the form's click handler and then compare the file on disk, the form's
// list and the prompts that were recorded.
class RenameCommand : public ::testing::Test {
protected:
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("work.zip"));
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"docs/readme.txt", 1500},
                                                      {"docs/Other.txt", 300},
                                                      {"docs/sub/deep.txt", 200},
                                                      {"top.txt", 400}}));
        // A fatal failure inside start() returns only from start(), but googletest still sees it
        // when SetUp ends and does not run the test body.
        start();
    }

    void start() {
        started = test::startForm(dir, {});
        // A borrowed pointer: `started` owns the form, so this one is valid only as long as
        // `started` keeps it.
        form = started.form.get();
        test::openInView(*form, archive);
        ASSERT_FALSE(test::viewPaths(*form).isEmpty());
    }

    // Selects `entry` and runs the command, answering the input box with `typed`.
    void rename(test::ScriptedPrompts& prompts, const QString& entry, const std::optional<QString>& typed) {
        // The answer has to be queued before the click, since the handler runs the whole command,
        // input box included, before it returns. An empty optional stands for a cancelled box,
        // while an empty string is an answer that was really given.
        test::selectEntries(*form, {entry});
        prompts.answerInput(typed);
        form->Renamefile1Click(form->menuItem(QStringLiteral("Renamefile1")));
    }

    // Members are destroyed in reverse order, so the form in `started` goes before the folder
    // object whose files it works on.
    test::TempDir dir;
    QString archive;
    test::StartedForm started;
    TForm1* form = nullptr;
};

} // namespace

TEST_F(RenameCommand, EntryInAFolderGetsTheNewNameWithItsContentSizeAndDate) {
    test::InstalledScriptedPrompts prompts;
    // The command rewrites the archive in place, so the state to compare with has to be read
    // before it runs.
    const std::vector<SeenEntry> before = seenByPython(archive);
    // A file of the new name in the temporary folder, and skip options that would leave a file out of
    // an extraction or an add, change nothing.
    const QString temporary = form->temporaryFolder();
    // An empty path would turn "docs" below into a folder relative to the current one, and the
    // removeRecursively near the end would delete that folder instead.
    ASSERT_FALSE(temporary.isEmpty());
    ASSERT_TRUE(QDir().mkpath(temporary + QStringLiteral("docs")));
    const QString stale = temporary + QStringLiteral("docs/new.txt");
    {
        // The inner block closes the file, so its bytes are on disk before the command starts.
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }
    for (QCheckBox* skip :
         {form->Form10->CheckBox5, form->Form10->CheckBox6, form->Form10->CheckBox7, form->Form10->CheckBox8})
        skip->setChecked(true);
    // Taken after the "docs" folder was made, so that folder belongs to both listings. entryList
    // does not look inside folders, which is why the stale file's content is checked separately
    // further down.
    const QStringList temporaryBefore = QDir(temporary).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    ShowWatch watch(form->Form8);

    rename(prompts, QStringLiteral("docs/readme.txt"), QStringLiteral("new.txt"));

    // The input box offers the file name only; the entry stays in its folder.
    const auto asked = prompts.recordsOf(test::PromptKind::Input);
    // Has to be an ASSERT, because the next lines read asked[0].
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].input.caption, QStringLiteral("Rename file in archive"));
    EXPECT_EQ(asked[0].input.prompt, QStringLiteral("Type new name here"));
    EXPECT_EQ(asked[0].input.text, QStringLiteral("readme.txt"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty())
        << prompts.messageTexts().join(QLatin1Char('\n')).toStdString();

    // The comparison covers stored size, date, flags and CRC as well as the content, so extracting
    // the file and adding it again under the new name would hardly go unnoticed.
    expectRenamed(before, seenByPython(archive), QStringLiteral("docs/readme.txt"),
                  QStringLiteral("docs/new.txt"));
    EXPECT_TRUE(test::unzipTestsGood(archive));
    // The Renaming window was shown while it worked, and the archive was listed again.
    EXPECT_EQ(watch.shown, 1);
    // One showing and a window that is no longer visible mean the command closed it again by
    // itself.
    EXPECT_FALSE(form->Form8->isVisible());
    EXPECT_EQ(form->Form8->windowTitle(), QStringLiteral("Renaming..."));
    EXPECT_EQ(form->Form8->Label1->text(), QStringLiteral("Please wait, renaming file in archive..."));
    // The renamed entry keeps its first place in the list, though "docs/readme.txt" would sort
    // after "docs/Other.txt".
    EXPECT_EQ(test::viewPaths(*form),
              QStringList({"docs/new.txt", "docs/Other.txt", "docs/sub/deep.txt", "top.txt"}));
    // The row's caption is the file name alone, while viewPaths gives the full path.
    EXPECT_EQ(form->archiveModel->looks(0).caption, QStringLiteral("new.txt"));
    // Nothing was copied out to the temporary folder.
    EXPECT_EQ(QDir(temporary).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), temporaryBefore);
    EXPECT_EQ(test::readFile(stale), QByteArray("stale"));
    QDir(temporary + QStringLiteral("docs")).removeRecursively();
    // The pattern also matches names that merely begin with "work.zip", so a working copy left
    // behind under such a name makes the list longer than one.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("work.zip*")}, QDir::Files),
              QStringList{QStringLiteral("work.zip")});
}

TEST_F(RenameCommand, TopLevelEntriesAndChangesOfLetterCaseAreRealRenames) {
    // The cases run in order on one archive: the second turns "docs/readme.txt" into
    // "docs/README.txt", which the third then renames. Moving or removing a row breaks those after
    // it. `entry` and `result` are full paths, `typed` is only the file name.
    const struct {
        const char* entry;
        const char* typed;
        const char* result;
    } cases[] = {
        {"top.txt", "a.txt", "a.txt"},
        // Linux names are case-sensitive: the case of letters alone makes a new name.
        {"docs/readme.txt", "README.txt", "docs/README.txt"},
        // "other.txt" is not "Other.txt": both stay, each with its own content.
        {"docs/README.txt", "other.txt", "docs/other.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::InstalledScriptedPrompts prompts;
        // Read again in every round, because each round starts from the archive the previous one
        // left.
        const std::vector<SeenEntry> before = seenByPython(archive);
        rename(prompts, QString::fromUtf8(c.entry), QString::fromUtf8(c.typed));
        EXPECT_TRUE(prompts.messageTexts().isEmpty())
            << prompts.messageTexts().join(QLatin1Char('\n')).toStdString();
        // In the last round "docs/Other.txt" is still in the archive and has to keep its own name
        // and content beside the new "docs/other.txt".
        expectRenamed(before, seenByPython(archive), QString::fromUtf8(c.entry), QString::fromUtf8(c.result));
        EXPECT_TRUE(test::viewPaths(*form).contains(QString::fromUtf8(c.result)));
    }
    EXPECT_TRUE(test::unzipTestsGood(archive));
}

// Each refusal must come before anything is touched: one message, the same bytes, the same list
// and no Renaming window.
TEST_F(RenameCommand, NamesThatWouldLoseOrHideAnEntryAreRefusedAndTheArchiveStaysAsItWas) {
    // Blanks alone count as empty, and a backslash is refused like a slash. The last row is
    // refused although no entry is called "docs/sub": "docs/sub/deep.txt" is enough to make that
    // folder exist. `says` may be just a part of the message.
    const struct {
        QString typed;
        const char* says;
    } cases[] = {
        {QString(), "The new name is empty."},
        {QStringLiteral("   "), "The new name is empty."},
        {QStringLiteral("readme.txt"), "The new name is the same as the old one."},
        {QStringLiteral("sub/new.txt"), "must be a file name only"},
        {QStringLiteral("..\\new.txt"), "must be a file name only"},
        {QStringLiteral(".."), "must be a file name only"},
        {QStringLiteral("."), "must be a file name only"},
        {QStringLiteral("new\ntxt"), "must be a file name only"},
        {QString(256, QLatin1Char('n')), "too long"},
        // Another entry of the folder has the name, or a folder of the folder has it.
        {QStringLiteral("Other.txt"), "The archive already holds \"docs/Other.txt\"."},
        {QStringLiteral("sub"), "The archive already holds \"docs/sub\"."},
    };
    const QByteArray bytes = test::readFile(archive);
    // If the file could not be read, two empty results would compare equal in every round and
    // prove nothing.
    ASSERT_FALSE(bytes.isEmpty());
    const QStringList listed = test::viewPaths(*form);
    // All cases share one archive and start from "docs/readme.txt", so a name wrongly accepted in
    // one round makes the later rounds fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        test::InstalledScriptedPrompts prompts;
        ShowWatch watch(form->Form8);
        // A null QString is still passed as an answer, that is, OK pressed on an empty box.
        // Cancelling would need std::nullopt and gives no message at all.
        rename(prompts, QStringLiteral("docs/readme.txt"), c.typed);
        const QStringList messages = prompts.messageTexts();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(applicationTitle() + QStringLiteral(": ")));
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.says))) << messages[0].toStdString();
        EXPECT_EQ(test::readFile(archive), bytes);
        EXPECT_EQ(test::viewPaths(*form), listed);
        // Zero showings place the checks of the name before the point where the window appears.
        EXPECT_EQ(watch.shown, 0);
    }
}

TEST_F(RenameCommand, NothingHappensWithoutAnArchiveViewASelectionOrAnAnswerOrWhileBusy) {
    // Read once for all the blocks below; the comparison at the end shows that none of them
    // changed the archive.
    const QByteArray bytes = test::readFile(archive);
    {
        // Cancelled input box.
        test::InstalledScriptedPrompts prompts;
        rename(prompts, QStringLiteral("docs/readme.txt"), std::nullopt);
        EXPECT_TRUE(prompts.messageTexts().isEmpty());
    }
    {
        // Nothing selected: nothing is asked.
        test::InstalledScriptedPrompts prompts;
        form->listview1->selectionModel()->clearSelection();
        form->Renamefile1Click(nullptr);
        // records() covers every kind of prompt, so this rules out an input box as well as a
        // message.
        EXPECT_TRUE(prompts.records().empty());
    }
    {
        // Several selected: the first in list order is offered.
        test::InstalledScriptedPrompts prompts;
        // "top.txt" is named first here but stands last in the list, so the box has to offer
        // "Other.txt": the order of the list decides, not the order of selecting.
        test::selectEntries(*form, {QStringLiteral("top.txt"), QStringLiteral("docs/Other.txt")});
        // Cancelling keeps the archive unchanged for the blocks that follow.
        prompts.answerInput(std::nullopt);
        form->Renamefile1Click(nullptr);
        const auto asked = prompts.recordsOf(test::PromptKind::Input);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].input.text, QStringLiteral("Other.txt"));
    }
    {
        // Engine busy: silently nothing.
        test::InstalledScriptedPrompts prompts;
        test::selectEntries(*form, {QStringLiteral("top.txt")});
        // The handler is called from inside the callback, while the extraction is under way. No
        // answer is queued, since no box may open.
        EXPECT_TRUE(test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")),
                                             [&] { form->Renamefile1Click(nullptr); }));
        EXPECT_TRUE(prompts.records().empty());
    }
    {
        // The browser view shown, with the archive still open behind it.
        test::InstalledScriptedPrompts prompts;
        form->showBrowserView();
        form->Renamefile1Click(nullptr);
        // The whole text is compared letter by letter, so this string has to change together with
        // the command's message.
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{applicationTitle() +
                              QStringLiteral(": Sorry, this function is aviable only in archive mode!")});
        form->showArchiveView();
    }
    EXPECT_EQ(test::readFile(archive), bytes);
}

TEST_F(RenameCommand, FolderEntriesAreNotRenamed) {
    const QString withFolder = dir.filePath(QStringLiteral("folders.zip"));
    ASSERT_TRUE(test::makeZipWithPython(withFolder, {{"docs/", 0}, {"docs/a.txt", 10}}));
    // This replaces the fixture's archive in the form; `archive` plays no further part in this
    // test.
    test::openInView(*form, withFolder);
    const QByteArray bytes = test::readFile(withFolder);
    test::InstalledScriptedPrompts prompts;
    test::selectEntries(*form, {QStringLiteral("docs/")});
    // No answer is queued because the refusal has to come before the input box, which the empty
    // Input record below confirms.
    form->Renamefile1Click(nullptr);
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{applicationTitle() +
                          QStringLiteral(": \"docs/\" is a folder; only files can be renamed.")});
    EXPECT_TRUE(prompts.recordsOf(test::PromptKind::Input).empty());
    EXPECT_EQ(test::readFile(withFolder), bytes);
}

// Failures after the name was accepted: the archive is left exactly as it was and the user is told.
TEST_F(RenameCommand, AnArchiveThatCannotBeChangedIsLeftAsItWasAndTheFailureReported) {
    {
        // The archive changed on disk since it was listed: the entry is gone.
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"top.txt", 400}, {"docs/Other.txt", 300}}));
        // Read after the file was replaced, so the comparison protects the new file. The form has
        // not been told and still lists the four old entries, which is why "docs/readme.txt" can
        // be selected at all.
        const QByteArray bytes = test::readFile(archive);
        test::InstalledScriptedPrompts prompts;
        rename(prompts, QStringLiteral("docs/readme.txt"), QStringLiteral("new.txt"));
        ASSERT_EQ(prompts.messageTexts().size(), 1);
        EXPECT_TRUE(prompts.messageTexts()[0].contains(
            QStringLiteral("\"docs/readme.txt\" is no longer in the archive")));
        EXPECT_EQ(test::readFile(archive), bytes);
        // The failure also brings the list up to date: it now shows the two entries that are
        // really on disk, in their order there.
        EXPECT_EQ(test::viewPaths(*form), QStringList({"top.txt", "docs/Other.txt"}));
    }
    {
        // Split over disks: refused as every change of a split archive is.
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"docs/readme.txt", 1500}, {"top.txt", 400}}));
        test::openInView(*form, archive);
        // Marked only after the form has listed it, so the command meets an archive that turned
        // into a split one behind the form's back. The bytes are read after the marking for the
        // same reason.
        ASSERT_TRUE(test::markAsSplit(archive));
        const QByteArray bytes = test::readFile(archive);
        test::InstalledScriptedPrompts prompts;
        prompts.allowUnplanned();
        rename(prompts, QStringLiteral("docs/readme.txt"), QStringLiteral("new.txt"));
        // Only the presence of this message is checked, not the number of messages, because
        // unplanned prompts were allowed above.
        EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral(
            "Not Allowed: You cannot try delete / add / rename / sfx operation with splitted archive!")))
            << prompts.messageTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(test::readFile(archive), bytes);
    }
    {
        // A program in front of the archive (a self-extractor made with zip -A) would be lost.
        if (!test::haveProgram(QStringLiteral("zip")))
            GTEST_SKIP() << "Info-ZIP zip is not installed";
        // The skip above leaves the whole test and reports it as skipped, so this block has to
        // stay the last one.
        ASSERT_TRUE(test::makeZipWithPython(archive, {{"docs/readme.txt", 1500}, {"top.txt", 400}}));
        // 4096 filler bytes stand in for the program. They shift every entry, so the offsets in
        // the directory are wrong until zip -A corrects them.
        QByteArray prefixed = QByteArray(4096, '\x7f') + test::readFile(archive);
        {
            QFile f(archive);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(prefixed);
        }
        ASSERT_EQ(test::runProgram(QStringLiteral("zip"), {QStringLiteral("-qA"), archive}), 0);
        test::openInView(*form, archive);
        // Shows that the archive opens normally with the bytes in front, so the refusal below
        // belongs to the rename and not to a failed listing.
        ASSERT_EQ(test::viewPaths(*form), QStringList({"docs/readme.txt", "top.txt"}));
        const QByteArray bytes = test::readFile(archive);
        test::InstalledScriptedPrompts prompts;
        rename(prompts, QStringLiteral("docs/readme.txt"), QStringLiteral("new.txt"));
        ASSERT_EQ(prompts.messageTexts().size(), 1);
        EXPECT_TRUE(
            prompts.messageTexts()[0].contains(QStringLiteral("cannot be renamed. Nothing was changed.")));
        EXPECT_EQ(test::readFile(archive), bytes);
    }
}

// The changed archive cannot be written: the archive and everything listed stay as they were, no
// temporary file is left beside it, and the user is told.
static void expectWriteFailureLeavesArchive(TForm1& form, const QString& target,
                                            const std::function<void()>& lock,
                                            const std::function<void()>& unlock) {
    // The archive has to be opened and both snapshots taken before lock(), so that only the
    // command itself runs under the restriction.
    test::openInView(form, target);
    const QByteArray bytes = test::readFile(target);
    // Every file in the folder is listed, whatever its name, so a leftover temporary file is
    // noticed without knowing what it is called.
    const QStringList beside = QDir(QFileInfo(target).path()).entryList(QDir::Files);
    lock();
    test::InstalledScriptedPrompts prompts;
    test::selectEntries(form, {QStringLiteral("docs/readme.txt")});
    prompts.answerInput(QStringLiteral("new.txt"));
    form.Renamefile1Click(nullptr);
    // Undone before the first check, because a failing ASSERT returns at once and would leave the
    // limit or the locked folder in force for the tests after this one.
    unlock();
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts()[0].contains(QStringLiteral("could not be written")))
        << prompts.messageTexts()[0].toStdString();
    EXPECT_TRUE(prompts.messageTexts()[0].contains(QStringLiteral("\"docs/readme.txt\" keeps its name")));
    // Equal bytes show that the original was not opened for writing and cut short before the
    // failure.
    EXPECT_EQ(test::readFile(target), bytes);
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), beside);
    EXPECT_TRUE(test::viewPaths(form).contains(QStringLiteral("docs/readme.txt")));
}

TEST_F(RenameCommand, AnArchiveWhoseTemporaryFileCannotBeWrittenIsLeftAsItWas) {
    // No file of this process may grow beyond a few bytes (root too is bound by the limit).
    struct rlimit before {};
    // The full old limit is kept for putting back. Only the soft limit is lowered later, and a
    // process may raise that again up to its hard limit without special rights.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Lives outside the two lambdas because the first one stores the handler and the second one
    // puts it back.
    void (*oldHandler)(int) = nullptr;
    expectWriteFailureLeavesArchive(
        *form, archive,
        [&] {
            // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is
            // ignored, the write fails with an error the command can report, so this has to come
            // before the limit is lowered.
            oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = before;
            // No zip archive fits into 16 bytes: its closing directory record alone takes 22, so
            // writing the changed archive has to fail.
            small.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &small);
        },
        [&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            ::signal(SIGXFSZ, oldHandler);
        });
}

TEST_F(RenameCommand, AnArchiveInAFolderWithoutWritePermissionIsLeftAsItWas) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a folder without write permission can still be written";
    const QString locked = dir.mkdir(QStringLiteral("locked"));
    const QString inLocked = locked + QStringLiteral("/work.zip");
    // Copied while the folder can still be written; the permissions are taken away later, in the
    // first lambda.
    ASSERT_TRUE(QFile::copy(archive, inLocked));
    // Read and execute rights still let the archive be listed and opened. Without the write right
    // no file can be created or replaced in the folder, so the command cannot put a new archive
    // there.
    expectWriteFailureLeavesArchive(
        *form, inLocked,
        [&] { QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
        [&] {
            // The write right has to come back, or the files in this folder could not be deleted
            // when the test cleans up.
            QFile::setPermissions(locked,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
}

// Encrypted entries keep their encryption exactly: the stored data is not touched, so no password
// is asked and the same password still opens the renamed entry.
TEST_F(RenameCommand, EncryptedEntriesStayEncryptedWithTheirPassword) {
    if (!test::haveProgram(QStringLiteral("zip")) || !test::haveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "Info-ZIP zip and unzip are needed";
    const QString source = dir.mkdir(QStringLiteral("source"));
    dir.write(QStringLiteral("source/docs/readme.txt"), QByteArray("secret words ").repeated(200));
    dir.write(QStringLiteral("source/top.txt"), QByteArray("plain words ").repeated(50));
    const QString encrypted = dir.filePath(QStringLiteral("encrypted.zip"));
    // zip runs inside the source folder, so the entries are stored as "docs/readme.txt" and
    // "top.txt" without a leading path. With -r the folder gets an entry of its own, "docs/",
    // ahead of its file.
    ASSERT_EQ(test::runProgram(QStringLiteral("zip"),
                               {QStringLiteral("-qrP"), QStringLiteral("s3cret"), encrypted,
                                QStringLiteral("docs"), QStringLiteral("top.txt")},
                               nullptr, source),
              0);
    test::openInView(*form, encrypted);
    const std::vector<SeenEntry> before = seenByPython(encrypted, QStringLiteral("s3cret"));
    // Fixes the order that the index 1 below depends on: entry 0 is the folder, entry 1 the file
    // to rename.
    ASSERT_EQ(namesOf(before), QStringList({"docs/", "docs/readme.txt", "top.txt"}));
    // Bit 0 of the flags marks an encrypted entry.
    ASSERT_TRUE(before[1].flags & 1);
    // Unreadable content would be empty before and after the rename, and the comparison would then
    // say nothing about the password.
    ASSERT_FALSE(before[1].content.isEmpty());

    test::InstalledScriptedPrompts prompts;
    rename(prompts, QStringLiteral("docs/readme.txt"), QStringLiteral("new.txt"));
    // The input box was the only question: no password was needed.
    EXPECT_EQ(prompts.records().size(), 1u);

    // Traditional encryption checks a password against the CRC or, for some entries, the
    // modification time. Both have to survive the rename for the old password to go on working.
    const std::vector<SeenEntry> after = seenByPython(encrypted, QStringLiteral("s3cret"));
    expectRenamed(before, after, QStringLiteral("docs/readme.txt"), QStringLiteral("docs/new.txt"));
    EXPECT_TRUE(after[1].flags & 1);
    // Without the password the content cannot be read; with it, Info-ZIP finds every entry good.
    EXPECT_TRUE(seenByPython(encrypted)[1].content.isEmpty());
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tqq"), QStringLiteral("-P"),
                                                         QStringLiteral("s3cret"), encrypted}),
              0);
}

TEST_F(RenameCommand, AnAesEncryptedEntryKeepsItsEncryption) {
    const QString fixtures = test::fixturesDir();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "the third-party fixtures are not there";
    if (!test::haveProgram(QStringLiteral("7z")))
        GTEST_SKIP() << "7-Zip is needed to check AES entries";
    const QString aes = dir.filePath(QStringLiteral("aes.zip"));
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("/zip/winzip-aes128.zip"), aes));
    // QFile::copy takes over the permissions of its source, so a read-only fixture would give a
    // copy that is read-only too.
    QFile::setPermissions(aes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    test::openInView(*form, aes);
    ASSERT_EQ(test::viewPaths(*form), QStringList{QStringLiteral("README")});
    // Python's zipfile cannot decrypt AES, so the content is empty on both sides and the
    // comparison rests on CRC, sizes, date, flags and method. 7-Zip checks the data itself at the
    // end.
    const std::vector<SeenEntry> before = seenByPython(aes);

    test::InstalledScriptedPrompts prompts;
    rename(prompts, QStringLiteral("README"), QStringLiteral("README.txt"));
    EXPECT_EQ(prompts.records().size(), 1u);
    expectRenamed(before, seenByPython(aes), QStringLiteral("README"), QStringLiteral("README.txt"));
    QString output;
    EXPECT_EQ(test::runProgram(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ppassword"), aes},
                               &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Everything is Ok")));
}

// A name outside ASCII is stored as UTF-8, and a Unicode path field carrying the old name does not
// survive to show the entry under its old name in other tools.
TEST_F(RenameCommand, NewNamesOutsideAsciiAreReadBackByOtherTools) {
    // The first entry carries two names: "docs/old.txt" in its header and "docs/ält.txt" in an
    // Info-ZIP Unicode path field, 0x7075. That field holds a version byte, the CRC of the header
    // name and the UTF-8 name; the CRC lets a reader see whether the field still belongs to the
    // header name.
    static const char* script = R"(
import struct, sys, zipfile, zlib
name = 'docs/old.txt'
wide = 'docs/\u00e4lt.txt'.encode()
field = struct.pack('<B I', 1, zlib.crc32(name.encode())) + wide
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 14, 3, 22))
    info.extra = struct.pack('<HH', 0x7075, len(field)) + field
    z.writestr(info, b'old content')
    z.writestr(zipfile.ZipInfo('top.txt', date_time=(2020, 5, 17, 14, 3, 22)), b'top')
)";
    if (!test::haveProgram(QStringLiteral("zipinfo")))
        GTEST_SKIP() << "Info-ZIP zipinfo is needed";
    const QString unicode = dir.filePath(QStringLiteral("unicode.zip"));
    ASSERT_EQ(test::runProgram(QStringLiteral("python3"),
                               {QStringLiteral("-c"), QString::fromLatin1(script), unicode}),
              0);
    test::openInView(*form, unicode);
    const QString listedName = QStringLiteral("docs/\u00e4lt.txt");
    // The form has to show the field's name, not "docs/old.txt". This makes sure that the field is
    // really in use before the rename puts it to the test.
    ASSERT_EQ(test::viewPaths(*form), QStringList({listedName, "top.txt"}));

    test::InstalledScriptedPrompts prompts;
    rename(prompts, listedName, QStringLiteral("gr\u00fcn.txt"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty())
        << prompts.messageTexts().join(QLatin1Char('\n')).toStdString();
    const QString renamed = QStringLiteral("docs/gr\u00fcn.txt");
    EXPECT_EQ(test::viewPaths(*form), QStringList({renamed, "top.txt"}));
    const std::vector<SeenEntry> after = seenByPython(unicode);
    // zipfile reads a header name as UTF-8 only if the entry's UTF-8 flag is set and otherwise as
    // code page 437, so a correct "ü" here vouches for the flag as well as the bytes.
    EXPECT_EQ(namesOf(after), QStringList({renamed, "top.txt"}));
    EXPECT_EQ(after[0].content, QString::fromLatin1(QByteArray("old content").toHex()));
    QString listing;
    // With -1 zipinfo prints bare names, one per line in archive order, so the first line belongs
    // to the renamed entry.
    ASSERT_EQ(test::runProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), unicode}, &listing), 0);
    // value(0) gives an empty string for an empty listing, so that case fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(QString::fromUtf8(listing.toUtf8()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0),
              renamed);
}
