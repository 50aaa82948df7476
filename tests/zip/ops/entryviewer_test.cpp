// Running an entry by double-click, "&View file" in both views, and dragging entries out of the
// archive view: each extracts into the window's scratch folder and hands the file on. The shell
// actions are replaced by a recorder (and once by a stand-in editor on PATH); a drag is carried out
// by a recorder too, so no real drag runs.

#include "archive/libarchivebackend.h"
#include "browser/browserview.h"
#include "commandtesting.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "zip/ops/entryviewer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnwick;

namespace {

// Starts a real main window on a zip written by Python and checks what reaches the shell or the
// drag runner when an entry is run, viewed or dragged. The EntryViewing fixture points TMPDIR at a
// folder of its own before the window starts, so extracted files land under that folder. A test
// selects rows, calls a handler or sends mouse events, then compares the records of RecordingShell
// and `drags` with the contents in kEntries. The recorder has to be in place before the action it
// is to catch. The EntryViewerRules tests call the distance, path and drag data functions without
// a window.
const QString kReadme = QStringLiteral("docs/read me \"q\".txt");
const QString kOtherReadme = QStringLiteral("other/read me \"q\".txt");
const QString kReadmeLeaf = QStringLiteral("read me \"q\".txt");
const QString kMasked = QStringLiteral("a*.txt"); // read as a mask it would take abc.txt too

// The entries of the test archive and what each holds.
const std::vector<std::pair<QString, QByteArray>> kEntries = {
    {QStringLiteral("setup.sh"), "#!/bin/sh\necho set up\n"},
    {QStringLiteral("docs/"), ""},
    {kReadme, "what the docs say\n"},
    {kOtherReadme, "what the others say\n"},
    {kMasked, "the masked one\n"},
    {QStringLiteral("abc.txt"), "not asked for\n"},
};

// A name that is not in kEntries gives an empty array, the same answer as for the folder entry
// "docs/", so callers pass the names used in the list.
QByteArray contentOf(const QString& entry) {
    for (const auto& [name, content] : kEntries)
        if (name == entry)
            return content;
    return {};
}

// Names and contents travel to Python as one JSON argument, so the quotes, blanks and asterisk in
// them need no escaping in the script text. True only when Python ends with exit code 0.
bool makeArchive(const QString& archive) {
    static const char* script = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, content in json.loads(sys.argv[2]):
        z.writestr(zipfile.ZipInfo(name, date_time=(2020, 5, 17, 14, 3, 22)), content.encode())
)";
    QJsonArray list;
    // JSON strings hold text, not bytes, so the contents must be valid UTF-8. The script's
    // encode() turns them back into the same bytes.
    for (const auto& [name, content] : kEntries)
        list.append(QJsonArray{name, QString::fromUtf8(content)});
    return test::runProgram(QStringLiteral("python3"),
                            {QStringLiteral("-c"), QString::fromLatin1(script), archive,
                             QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}) == 0;
}

// What would have been opened, and what the file held at that moment.
struct Opened {
    enum class How { DefaultAction, TextEditor };
    How how;
    QString file;
    QByteArray content;
    // Compares the action, the path and the content together, so one comparison of whole vectors
    // also checks the order and the number of calls.
    bool operator==(const Opened&) const = default;
};

// GoogleTest finds this through the namespace of Opened and uses it for the elements of a vector
// as well, so a failed comparison shows readable records.
void PrintTo(const Opened& o, std::ostream* os) {
    *os << (o.how == Opened::How::DefaultAction ? "default action on " : "text editor on ")
        << o.file.toStdString() << " holding \"" << o.content.toStdString() << '"';
}

// Replaces the process-wide shell actions while it lives. Nested recorders must end in reverse
// order of their start, as each one puts back what it found.
class RecordingShell : public ShellActions {
public:
    // setShellActions hands back the actions installed until now, and the destructor needs them to
    // undo the replacement.
    RecordingShell() : m_previous(setShellActions(this)) {}
    ~RecordingShell() override { setShellActions(m_previous); }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    // The file is read during the call, so the record proves that extraction had finished before
    // the file was handed on. True tells the caller that the opening worked.
    bool openWithDefaultApplication(const QString& file) override {
        opened.push_back({Opened::How::DefaultAction, file, test::readFile(file)});
        return true;
    }
    // The second argument is left untouched, as this recorder reports no failure.
    bool openInTextEditor(const QString& file, QString*) override {
        opened.push_back({Opened::How::TextEditor, file, test::readFile(file)});
        return true;
    }

    std::vector<Opened> opened;

private:
    ShellActions* m_previous;
};

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    // The initialisers read the old value before the body overwrites it. Only the pointer to the
    // name is kept, so the name has to outlive this object; string literals do.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // A variable that was set but empty is put back as empty, and one that was not set is
        // removed. The old value alone could not tell these two cases apart.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Each test gets its own window, archive and scratch folder. Tests work through the archive view
// that SetUp leaves shown, with rows found by path and mouse positions given in viewport
// coordinates.
class EntryViewing : public ::testing::Test {
protected:
    void SetUp() override {
        archive = dir.filePath(QStringLiteral("view.zip"));
        ASSERT_TRUE(makeArchive(archive));
        form = test::showStartedForm();
        // Kept as text because tests build expected paths by appending to it directly, which
        // relies on the trailing slash of the window's folder.
        scratch = form->temporaryFolder();
        // The window's scratch folder is this test's own.
        ASSERT_TRUE(scratch.startsWith(scratchBase.path() + QLatin1Char('/'))) << scratch.toStdString();
        test::openInView(*form, archive);
        ASSERT_TRUE(form->archiveViewShown());
        // Stands where the real drag loop would run and stores the data instead. The nested press
        // and move come first: 30 pixels is past the ten needed to start a drag, so without the
        // viewer's own guard they would lead to another drag and `drags` would hold more than one
        // item.
        form->entryViewer().setDragRunner([this](std::unique_ptr<QMimeData> data) {
            dragInProgressDuringDrag = form->entryViewer().dragInProgress();
            // A press and a move during the drag start no second one.
            const QPoint at = rowCentre(0);
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), viewport()->mapToGlobal(QPointF(at)),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            // Given straight to the form's handler, so this press does not pass through the view's
            // own mouse handling.
            form->listview4MouseDown(&down);
            moveOver(at + QPoint(30, 0));
            drags.push_back(std::move(data));
        });
    }
    // Destroys the window while both temporary folders exist and TMPDIR still points to the test's
    // own folder.
    void TearDown() override { form.reset(); }

    int rowOf(const QString& entry) const {
        for (int row = 0; row < form->archiveModel->rowCount(); ++row)
            if (form->archiveModel->row(row).path == entry)
                return row;
        // The failure does not stop the test, since a function returning a value cannot use the
        // ASSERT macros. Row 0 lets the caller run on with a valid index.
        ADD_FAILURE() << "no row " << entry.toStdString();
        return 0;
    }
    QPoint rowCentre(int row) const {
        return form->listview1->visualRect(form->archiveModel->index(row, 0)).center();
    }
    QWidget* viewport() const { return form->listview1->viewport(); }
    void press(const QPoint& at) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at); }
    // Built by hand so a test can choose which buttons count as held, including none. The event's
    // own button is NoButton, because a move is not caused by one.
    void moveOver(const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         buttons, Qt::NoModifier);
        // sendEvent delivers at once, so a drag started by this move is already in `drags` when
        // the function returns.
        QApplication::sendEvent(viewport(), &move);
    }
    // The files are in the order of the drag's URL list. `at` throws for a drag that was not
    // recorded, so tests check the size of `drags` first.
    QStringList draggedFiles(size_t drag) const {
        QStringList files;
        for (const QUrl& url : drags.at(drag)->urls())
            files << url.toLocalFile();
        return files;
    }

    test::TempDir dir;
    test::TempDir scratchBase;
    // Must follow scratchBase, whose path it reads, because members are initialised in the order
    // of declaration. It is set before SetUp creates the window, which is when the scratch folder
    // is chosen.
    ScopedEnvironment tmpdir{"TMPDIR", QFile::encodeName(scratchBase.path())};
    QString archive;
    std::unique_ptr<TForm1> form;
    QString scratch;
    std::vector<std::unique_ptr<QMimeData>> drags;
    bool dragInProgressDuringDrag = false;
};

} // namespace

// Running puts the entry directly in the scratch folder: docs/read me "q".txt arrives without its
// docs folder. The expected vector has one record, so the single click before the double-click
// must open nothing.
TEST_F(EntryViewing, DoubleClickExtractsTheEntryAloneStraightIntoTheScratchFolderAndOpensIt) {
    test::InstalledScriptedPrompts prompts;
    RecordingShell shell;
    test::selectEntries(*form, {kReadme});
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowCentre(rowOf(kReadme)));
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, rowCentre(rowOf(kReadme)));

    // Blanks and quotes in the name: the file is still one name, opened where it was written.
    EXPECT_EQ(shell.opened,
              (std::vector<Opened>{{Opened::How::DefaultAction, scratch + kReadmeLeaf, contentOf(kReadme)}}));
    EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("docs")));
    // Both settings have to read true again after the run, although the entry was written without
    // its folder. A run that left PreservePaths off would change where a later "View file" writes.
    EXPECT_TRUE(form->XceedZip1->PreservePaths);
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
    EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join('|').toStdString();

    // The name is exactly the entry's: a mask character takes no other entry along.
    shell.opened.clear();
    test::selectEntries(*form, {kMasked});
    form->listview4DblClick(form->listview1);
    EXPECT_EQ(shell.opened,
              (std::vector<Opened>{{Opened::How::DefaultAction, scratch + kMasked, contentOf(kMasked)}}));
    EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("abc.txt")));

    // A folder entry and an empty selection hand nothing on.
    shell.opened.clear();
    // The path of a folder entry ends in a slash and names no file to open, so the command ends
    // without a message, just as it does with no selection.
    test::selectEntries(*form, {QStringLiteral("docs/")});
    form->View2Click(form.get());
    test::selectEntries(*form, {});
    form->View2Click(form.get());
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(prompts.records().empty());
}

// Repeats the run and the drag on an archive that is not a zip. The same entry must end at the
// same flat path with the same content.
TEST_F(EntryViewing, AnEntryOfATarGzIsRunAndDraggedOutLikeOneOfAZip) {
    installReadOnlyFormats();
    const QString tree = dir.filePath(QStringLiteral("tree"));
    for (const auto& [name, content] : kEntries) {
        // "docs/" cannot be written as a file. That folder comes into being with the file stored
        // in it.
        if (!name.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(test::writeRawFile(QFile::encodeName(tree + QLatin1Char('/') + name), content));
        }
    }
    const QString tgz = dir.filePath(QStringLiteral("view.tar.gz"));
    // -C makes the stored names relative to the tree, so they read docs/... as in the zip. Only
    // docs and setup.sh are packed; the other entries are not needed here.
    ASSERT_EQ(
        test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("-czf"), tgz, QStringLiteral("-C"), tree,
                                                    QStringLiteral("docs"), QStringLiteral("setup.sh")}),
        0);
    test::openInView(*form, tgz);
    ASSERT_TRUE(form->archiveViewShown());
    test::InstalledScriptedPrompts prompts;
    RecordingShell shell;
    test::selectEntries(*form, {kReadme});
    form->listview4DblClick(form->listview1);
    EXPECT_EQ(shell.opened,
              (std::vector<Opened>{{Opened::How::DefaultAction, scratch + kReadmeLeaf, contentOf(kReadme)}}));

    press(rowCentre(rowOf(kReadme)));
    moveOver(rowCentre(rowOf(kReadme)) + QPoint(0, 10));
    ASSERT_EQ(drags.size(), 1u);
    const QStringList files = draggedFiles(0);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(test::readFile(files.first()), contentOf(kReadme));
    EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join('|').toStdString();
}

// Viewing follows PreservePaths, unlike running. With the setting on, the readme is opened at
// docs/ below the scratch folder; with it off, the same entry is opened directly in the scratch
// folder. The path handed to the editor has to follow the setting, or it would name a file that
// was not written there.
TEST_F(EntryViewing, ViewFileOpensTheEntryWhereTheEnginesPathSettingWroteIt) {
    test::InstalledScriptedPrompts prompts;
    RecordingShell shell;
    test::selectEntries(*form, {kReadme});
    ASSERT_TRUE(form->XceedZip1->PreservePaths);
    form->menuItem(QStringLiteral("Viewselectedfile1"))->trigger();
    // The outlook bar's button does the same while the archive view is shown; after a command that
    // drops the folders, the entry lands directly in the scratch folder and is opened there.
    form->XceedZip1->PreservePaths = false;
    form->outlookButton(QStringLiteral("View file"))->click();
    EXPECT_EQ(shell.opened,
              (std::vector<Opened>{{Opened::How::TextEditor, scratch + QStringLiteral("docs/") + kReadmeLeaf,
                                    contentOf(kReadme)},
                                   {Opened::How::TextEditor, scratch + kReadmeLeaf, contentOf(kReadme)}}));
    EXPECT_FALSE(form->XceedZip1->PreservePaths); // viewing leaves the setting as it found it
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);

    // Nothing for a folder entry, or from the hidden archive view.
    shell.opened.clear();
    test::selectEntries(*form, {QStringLiteral("docs/")});
    form->Viewselectedfile1Click(form.get());
    // The entry is selected before the view changes, so this case tests the hidden view and not an
    // empty selection.
    test::selectEntries(*form, {kReadme});
    form->showBrowserView();
    form->Viewselectedfile1Click(form.get());
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join('|').toStdString();
}

// The folder is removed while the window runs. Running and dragging each give one message, viewing
// gives none, and none of them may create the folder again.
TEST_F(EntryViewing, WithoutTheScratchFolderRunningSaysSoAndViewingAndDraggingDoNothing) {
    test::InstalledScriptedPrompts prompts;
    RecordingShell shell;
    test::selectEntries(*form, {kReadme});
    ASSERT_TRUE(QDir(scratch).removeRecursively());
    // Compared letter for letter, so the spelling here has to stay the same as in the program's
    // message.
    const QString message =
        QStringLiteral("Tarnwick 1.5: The TEMP Directory specified in Enviroment Option dos not exist");

    form->View2Click(form.get());
    EXPECT_EQ(prompts.messageTexts(), QStringList{message});
    // Empties the record, so the checks that follow count only the messages of their own step.
    prompts.clear();
    form->Viewselectedfile1Click(form.get());
    EXPECT_TRUE(prompts.messageTexts().isEmpty());
    // A drag is refused too, with the run's message: there is nowhere to extract the files to.
    press(rowCentre(rowOf(kReadme)));
    moveOver(rowCentre(rowOf(kReadme)) + QPoint(0, 12));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, rowCentre(rowOf(kReadme)));
    EXPECT_EQ(prompts.messageTexts(), QStringList{message});
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

// The name has quotes, a semicolon and a blank, so a command line put together without care would
// break it. The file is opened where it lies, with no copy in the scratch folder.
TEST_F(EntryViewing, BrowserViewFileOpensTheSelectedFileAndNoFolder) {
    test::InstalledScriptedPrompts prompts;
    RecordingShell shell;
    test::CurrentFolderGuard folderGuard;
    test::TempDir folder;
    const QString name = QStringLiteral("my \"notes\"; file.txt");
    const QString file = folder.write(name, "browsed\n");
    folder.mkdir(QStringLiteral("sub"));
    // The browser view opens on the process's current folder, so this has to come before
    // Browser1Click.
    QDir::setCurrent(folder.path());
    form->Browser1Click(form.get());
    ASSERT_TRUE(form->browserViewShown());
    // A caption that matches no row leaves the earlier selection in place.
    auto select = [&](const QString& caption) {
        for (int row = 0; row < form->browserRowCount(); ++row)
            if (form->browserRowCaption(row) == caption)
                form->listview2->selectRows({row});
    };

    select(name);
    form->menuItem(QStringLiteral("Viewfile1"))->trigger();
    // The outlook bar's button does the same while the browser view is shown.
    form->outlookButton(QStringLiteral("View file"))->click();
    select(QStringLiteral("sub"));
    form->Viewfile1Click(form.get());
    form->listview2->selectRows({});
    form->Viewfile1Click(form.get());
    const Opened expected{Opened::How::TextEditor, file, "browsed\n"};
    // Two equal records, one from the menu and one from the button. The folder row and the empty
    // selection must add no third.
    EXPECT_EQ(shell.opened, (std::vector<Opened>{expected, expected}));
    EXPECT_TRUE(prompts.records().empty());
}

// Uses the real shell actions, without a recorder, to check that a name with blanks and quotes
// reaches a started program as one argument.
TEST_F(EntryViewing, AStandInEditorOnPathGetsTheExtractedFileAsOneArgument) {
    test::InstalledScriptedPrompts prompts;
    test::TempDir bin;
    const QString record = bin.filePath(QStringLiteral("argv.txt"));
    // Found as a known editor on PATH (the desktop's own choice needs xdg-mime, which is not there).
    const QString editor =
        bin.write(QStringLiteral("gedit"), QStringLiteral("#!/bin/sh\n"
                                                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                                          "> '%1.part'\n/bin/mv '%1.part' '%1'\n")
                                               .arg(record)
                                               .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(editor).constData(), 0755), 0);
    {
        const ScopedEnvironment path("PATH", QFile::encodeName(bin.path()));
        test::selectEntries(*form, {kReadme});
        form->Viewselectedfile1Click(form.get());
    }
    // The editor runs on its own: wait for its record.
    QDeadlineTimer deadline(120000);
    // Checks every 20 ms for at most two minutes. The loop does not run Qt's events, so the editor
    // has to be started by the time the click returns.
    while (!QFileInfo::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(record));
    const QString opened = scratch + QStringLiteral("docs/") + kReadmeLeaf;
    // One line means one argument. Had the name been split at its blanks, the record would hold
    // several lines.
    EXPECT_EQ(QString::fromUtf8(test::readFile(record)), opened + QLatin1Char('\n'));
    EXPECT_EQ(test::readFile(opened), contentOf(kReadme));
    EXPECT_TRUE(prompts.records().empty());
}

// Each axis is measured by itself. A move by (9, 9) covers more than 12 pixels in a straight line
// and still starts nothing, while (10, 0) does.
TEST(EntryViewerRules, ADragStartsAtTenPixelsAlongEitherAxis) {
    const QPoint start(100, 50);
    EXPECT_FALSE(dragDistanceReached(start, start));
    EXPECT_FALSE(dragDistanceReached(start, start + QPoint(9, 9)));
    EXPECT_FALSE(dragDistanceReached(start, start + QPoint(-9, -9)));
    EXPECT_TRUE(dragDistanceReached(start, start + QPoint(10, 0)));
    EXPECT_TRUE(dragDistanceReached(start, start + QPoint(0, -10)));
    EXPECT_TRUE(dragDistanceReached(start, start + QPoint(-10, 9)));
}

TEST(EntryViewerRules, ExtractedPathsFollowTheEnginesReadingOfNames) {
    const QString t = QStringLiteral("/tmp/t/");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("docs/readme.txt"), true), "/tmp/t/docs/readme.txt");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("docs/readme.txt"), false), "/tmp/t/readme.txt");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("docs\\readme.txt"), true), "/tmp/t/docs/readme.txt");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("C:/./x//y.txt"), true), "/tmp/t/x/y.txt");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("/abs.txt"), true), "/tmp/t/abs.txt");
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("docs/"), true), QString());
    EXPECT_EQ(extractedEntryPath(t, QStringLiteral("../up.txt"), false), QString());
}

TEST(EntryViewerRules, DragDataListsTheFilesAsUriListByteForByte) {
    const QString plain = QStringLiteral("/tmp/t/a b\"c%.txt");
    // 0xE9 alone is not valid UTF-8. The name has to keep that byte through QString, so the list
    // shows %E9 and not the two-byte UTF-8 form %C3%A9.
    const QString raw = decodeNativeName(QByteArray("/tmp/t/caf\xe9.txt"));
    const std::unique_ptr<QMimeData> data = fileDragData({plain, raw});
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    // Blank, quote and percent sign become %20, %22 and %25, and each address ends with CR LF, the
    // last one too.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              QByteArray("file:///tmp/t/a%20b%22c%25.txt\r\nfile:///tmp/t/caf%E9.txt\r\n"));
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls()[0].toLocalFile(), plain);
}

// Three rows are selected but two files are expected, because the folder entry yields none.
// Extraction has to wait until the distance is reached, or a plain click would already write
// files.
TEST_F(EntryViewing, ADragOfSeveralEntriesStartsAtTenPixelsWithTheExtractedFiles) {
    test::InstalledScriptedPrompts prompts;
    test::selectEntries(*form, {QStringLiteral("setup.sh"), kReadme, QStringLiteral("docs/")});
    const QPoint at = rowCentre(rowOf(kReadme));
    press(at);
    // Pressing one of the selected entries keeps them all selected.
    EXPECT_EQ(form->listview1->selectionModel()->selectedRows().size(), 3);
    moveOver(at + QPoint(9, 9));
    moveOver(at + QPoint(-9, 9));
    EXPECT_TRUE(drags.empty());
    // Nothing was extracted before the drag started.
    EXPECT_FALSE(QFileInfo::exists(scratch + kReadmeLeaf));
    moveOver(at + QPoint(10, 0));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at + QPoint(10, 0));

    // Exactly one, although the runner sent another press and a long move while this drag was
    // going on.
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(dragInProgressDuringDrag);
    EXPECT_FALSE(form->entryViewer().dragInProgress());
    // In list order, each straight in the scratch folder; the folder entry adds nothing.
    EXPECT_EQ(draggedFiles(0), (QStringList{scratch + QStringLiteral("setup.sh"), scratch + kReadmeLeaf}));
    EXPECT_EQ(test::readFile(scratch + QStringLiteral("setup.sh")), contentOf(QStringLiteral("setup.sh")));
    EXPECT_EQ(test::readFile(scratch + kReadmeLeaf), contentOf(kReadme));
    EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("docs")));
    EXPECT_TRUE(form->XceedZip1->PreservePaths);
    EXPECT_TRUE(form->XceedZip1->BackgroundProcessing);
    EXPECT_TRUE(prompts.records().empty()) << prompts.messageTexts().join('|').toStdString();

    // Two entries of one name in different folders make one file.
    test::selectEntries(*form, {kReadme, kOtherReadme});
    press(at);
    // The move reports the right button although the left one was pressed: a held right button
    // starts the drag too.
    moveOver(at + QPoint(0, -10), Qt::RightButton);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(draggedFiles(1), QStringList{scratch + kReadmeLeaf});
}

TEST_F(EntryViewing, NoDragWithoutAnEntryPressedAButtonHeldOrASelection) {
    test::InstalledScriptedPrompts prompts;
    const QPoint at = rowCentre(rowOf(kReadme));
    test::selectEntries(*form, {kReadme});
    // A move without a button.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), viewport()->mapToGlobal(QPointF(at)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Calling the handler directly remembers the press without the view changing the selection, so
    // each condition can be set up by itself.
    form->listview4MouseDown(&down);
    moveOver(at + QPoint(20, 0), Qt::NoButton);
    // Nothing selected when the pointer has gone far enough.
    test::selectEntries(*form, {});
    moveOver(at + QPoint(20, 0));
    // A press below the last entry, then a selection: that press was on no entry.
    const QPoint below(at.x(), form->listview1->viewport()->height() - 2);
    // The case needs free space below the last row. If rows filled the view, the press would hit
    // an entry and the test would prove nothing.
    ASSERT_FALSE(form->listview1->indexAt(below).isValid());
    QMouseEvent downBelow(QEvent::MouseButtonPress, QPointF(below), viewport()->mapToGlobal(QPointF(below)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    form->listview4MouseDown(&downBelow);
    test::selectEntries(*form, {kReadme});
    // Forty pixels is far past the starting distance and an entry is selected by now, so only the
    // place of the press can hold the drag back.
    moveOver(below + QPoint(0, -40));
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(prompts.records().empty());
}

// The press, move and release happen in a callback while the main engine extracts. One message is
// expected for the whole gesture, and no file may appear in the scratch folder.
TEST_F(EntryViewing, ADragWhileTheEngineIsBusyIsRefusedWithItsMessage) {
    test::selectEntries(*form, {kReadme});
    const QPoint at = rowCentre(rowOf(kReadme));
    test::ScriptedPrompts prompts;
    const bool ran = test::runWhileExtracting(*form, archive, dir.filePath(QStringLiteral("out")), [&] {
        // These prompts are in force only inside the callback, so the list holds just the messages
        // of the attempted drag.
        const test::ScopedPrompts scope(prompts);
        press(at);
        moveOver(at + QPoint(0, 10));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at + QPoint(0, 10));
    });
    // Were the callback not run, no drag would have been tried and the check for an empty `drags`
    // would mean nothing.
    ASSERT_TRUE(ran);
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Tarnwick 1.5: Some operation working...")});
    EXPECT_TRUE(drags.empty());
    EXPECT_FALSE(QFileInfo::exists(scratch + kReadmeLeaf));
}
