// The main window on its screen, through the real window (offscreen; the suite runs these at scale 1
// and again with QT_SCALE_FACTOR=2): where it opens and where it comes back, the About box's labels,
// the columns of both views, and the second line of an error message that says which file and why.

#include "app/aboutbox.h"
#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "platform/registry.h"
#include "shelltesting.h"
#include "support/scriptedprompts.h"
#include "support/tempdir.h"
#include "zip/archivemodel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Drives the real main window in this process and, for the runs without a display, the program as
// a child process. The fixture points the default registry file into its own temporary folder
// before any window exists; a window reads its placement from there when built and writes it when
// closed. The column tests compare widths with what the view's delegate asks for. The error tests
// make the file system refuse, through permissions or a file that is not there, and compare the
// text recorded by scripted prompts or printed on standard error.
const char* const kWindowKey = "Software\\Tarnwick\\Window";

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window's frame as placed: its corner and its size.
QRect placed(const TForm1& form) {
    // pos() counts the window frame and size() does not. move() and resize() take the same pair,
    // so the result can be compared directly with a rectangle that was set through them.
    return QRect(form.pos(), form.size());
}

// A hive of its own for each test, so that what one window saved never moves the next one.
class WindowTest : public ::testing::Test {
protected:
    // Has to come before the first TForm1 or RegistryHive of the test, as both work on the default
    // file.
    void SetUp() override {
        RegistryHive::setDefaultFilePath(m_dir.filePath(QStringLiteral("registry.json")));
    }
    // Undone here because m_dir is deleted right after, and the default path would otherwise point
    // into a folder that is gone.
    void TearDown() override { RegistryHive::setDefaultFilePath(QString()); }

    // Stores the text as given, without checking it, so that a test can plant a broken placement.
    // An ASSERT that fails in here leaves only this helper, not the test that called it.
    void savePlacement(const QString& text) {
        RegistryHive hive;
        ASSERT_TRUE(hive.createKey(RootKey::CurrentUser, QString::fromLatin1(kWindowKey)));
        ASSERT_TRUE(hive.setValue(RootKey::CurrentUser, QString::fromLatin1(kWindowKey),
                                  QStringLiteral("Placement"), text));
    }
    // Empty when no window has saved a placement yet, which is how a test sees whether closing
    // wrote one.
    std::optional<QString> savedPlacement() const {
        return RegistryHive().value(RootKey::CurrentUser, QString::fromLatin1(kWindowKey),
                                    QStringLiteral("Placement"));
    }

    // Holds the hive and also the archives and folders of a test. It lives until after TearDown,
    // so it outlasts the windows created in the test body.
    test::TempDir m_dir;
};

TEST_F(WindowTest, FirstStartFitsTheScreen) {
    TForm1 form({});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 120000)); // a bound far above any load
    const QRect screen = available();
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << screen.width() << "x" << screen.height();
    // Its own size where the screen has room for it, else as much as the screen has; centred.
    EXPECT_EQ(form.size(), QSize(763, 479).boundedTo(screen.size()));
    // Off by one is allowed because whole pixels cannot always be centred. A screen 640 wide has
    // its centre at 319; a frame 639 wide placed at x = 1 has it at 320.
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);
}

// First a full round trip, close and reopen, then placements written by hand that cannot be used
// as they are. For those only the result counts: the window lies within the screen, wherever
// exactly that is.
TEST_F(WindowTest, LaterStartsComeBackWhereTheLastOneClosedInsideTheScreen) {
    // The rectangle below is kept inside even a very small screen: it starts 7 pixels from the
    // left and is at most the width less 10, so 3 pixels remain at the right.
    const QRect screen = available();
    // A place on the screen comes back as it was.
    const QRect inside(screen.left() + 7, screen.top() + 5, std::min(300, screen.width() - 10),
                       std::min(200, screen.height() - 10));
    {
        TForm1 form({});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 120000));
        form.resize(inside.size());
        form.move(inside.topLeft());
        // Closing is what saves the placement, so it must happen after the move and the resize and
        // before the next window is built.
        form.close();
    }
    ASSERT_TRUE(savedPlacement().has_value());
    {
        // Never shown on purpose: the placement has to be in force as soon as the constructor is
        // done, so that the window does not jump after it appears.
        TForm1 form({});
        EXPECT_EQ(placed(form), inside);
    }

    const struct {
        const char* saved;
        const char* what;
    } cases[] = {
        {"5000 -3000 300 200", "far off screen (a screen that has gone)"},
        {"-200 -150 300 200", "partly above and left of the screen"},
        {"0 0 5000 4000", "larger than the screen"},
        {"100 100 300", "not a placement at all"},
    };
    for (const auto& c : cases) {
        // Written anew in each round before the window is built, so nothing an earlier round may
        // have left in the hive reaches this one.
        savePlacement(QString::fromLatin1(c.saved));
        TForm1 form({});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 120000));
        EXPECT_TRUE(screen.contains(placed(form))) << c.what;
        // Checked in addition to placed(), since a title bar and borders make the frame larger
        // than the size that was stored.
        EXPECT_TRUE(screen.contains(form.frameGeometry())) << c.what;
    }
}

// Works on plain rectangles, without a window. Size is limited first and position after it: (500,
// 400, 300, 200) fits 640x512 in size, so only its corner moves, to x = 640 - 300 = 340 and y =
// 512 - 200 = 312. In the row with 763x479 the width is cut to 640 and x becomes 0, while y = 16
// stays because 16 + 479 is still within 512.
TEST(FitIntoAvailable, MovesAndShrinksTheLeast) {
    const QRect screen(0, 0, 640, 512);
    const struct {
        QRect frame;
        QRect expected;
    } cases[] = {
        {QRect(10, 20, 300, 200), QRect(10, 20, 300, 200)},     // inside: unchanged
        {QRect(-62, 16, 763, 479), QRect(0, 16, 640, 479)},     // too wide: shrunk, moved in
        {QRect(500, 400, 300, 200), QRect(340, 312, 300, 200)}, // over the right and bottom edges
        {QRect(-5000, -5000, 100, 80), QRect(0, 0, 100, 80)},   // far off: to the nearest corner
        {QRect(0, 0, 2000, 2000), QRect(0, 0, 640, 512)},       // larger: the whole screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitIntoAvailable(c.frame, screen), c.expected);
    // An area that does not begin at the origin, like a second screen to the right. The frame must
    // move to that area's left edge at 640, not to 0.
    EXPECT_EQ(fitIntoAvailable(QRect(0, 0, 100, 100), QRect(640, 0, 800, 600)), QRect(640, 0, 100, 100));
}

TEST_F(WindowTest, AboutLabelsShowTheirWholeText) {
    TForm1 form({});
    // Declared after its parent and so destroyed before it; in the other order the parent's
    // destructor would delete an object that lives on the stack.
    TForm5 about(&form);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, 120000));
    // Lower bounds only: the box may grow when the font needs more room, but not shrink below
    // this.
    EXPECT_GE(about.width(), 313);
    EXPECT_GE(about.height(), 111);
    for (QLabel* label : {about.Label1, about.Label2, about.Label3}) {
        // The size hint is what the label's text takes in the font in use, so a smaller label
        // would cut its text.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
        EXPECT_TRUE(about.rect().contains(label->geometry())) << label->text().toStdString();
        EXPECT_FALSE(label->geometry().intersects(about.Button1->geometry())) << label->text().toStdString();
    }
    EXPECT_TRUE(about.rect().contains(about.Button1->geometry()));
    EXPECT_EQ(about.Label2->text(), QStringLiteral("Archive compression utility for ZIP and RAR archives"));
}

// How wide a cell must be to show `index` whole, as the view's delegate sees it.
int neededWidth(QTreeView* view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    // initFrom() fills the members of the base class, which do not include the item's font. That
    // is set separately, or the text could be measured in another font than the view draws with.
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features |= QStyleOptionViewItem::HasDisplay;
    // Includes the delegate's margins around the text, so the result can be compared with a column
    // width as it is.
    return view->itemDelegate()->sizeHint(option, index).width();
}

// The last column reaches the right edge of the view, also after the window grew.
void expectLastColumnStretched(TForm1& form, QTreeView* view, const char* which) {
    QHeaderView* header = view->header();
    const int last = header->count() - 1;
    // At the first size the columns may need more room than the view has (it then scrolls).
    QCoreApplication::processEvents();
    // Only "at least" here, but "equal" after the window grew by 500 pixels: with that much room
    // to spare the columns fit, and the last one must end exactly at the edge.
    EXPECT_GE(header->sectionPosition(last) + header->sectionSize(last), view->viewport()->width()) << which;
    const int before = header->sectionSize(last);
    form.resize(form.width() + 500, form.height());
    // The resize reaches the header through the layout, so pending events are handled before its
    // sections are measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionPosition(last) + header->sectionSize(last), view->viewport()->width()) << which;
    // Shows that the last column itself took up the new room.
    EXPECT_GT(header->sectionSize(last), before) << which;
}

TEST_F(WindowTest, ArchiveColumnsShowAGibibyteEntryWholeAndTheLastOneStretches) {
    // An entry of 1 GiB (zeros, compressed by Python's zipfile) beside a small one.
    const QString archive = m_dir.filePath(QStringLiteral("big.zip"));
    // Python writes the 1 GiB in 1024 blocks of 1 << 20 bytes, which makes 1073741824, the size
    // expected below. Only one block is held in memory at a time, and zeros compress to a small
    // archive.
    ASSERT_EQ(
        test::runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, "
                                         "compresslevel=1) as z:\n"
                                         "    with z.open('backup/disk.img', 'w', force_zip64=True) as f:\n"
                                         "        block = bytes(1 << 20)\n"
                                         "        for _ in range(1024): f.write(block)\n"
                                         "    z.writestr('a-rather-long-folder-name/and-a-long-file-name"
                                         "-that-cannot-fit.txt', 'x')\n"),
                          archive}),
        0);
    // Installed before the window starts and, being declared first, removed after it is destroyed,
    // so a message at start-up or shutdown meets the script too.
    test::InstalledScriptedPrompts prompts;
    auto started = test::startForm(m_dir, {archive});
    // Refers into `started`, which owns the window and must stay in scope as long as the reference
    // is used.
    TForm1& form = *started.form;
    ASSERT_TRUE(form.archiveViewShown());
    ASSERT_EQ(form.archiveModel->rowCount(), 2);
    QTreeView* view = form.listview1;
    const QModelIndex size = form.archiveModel->index(0, ArchiveModel::Size);
    ASSERT_EQ(size.data().toString(), QStringLiteral("1073741824"));
    // Row 0 is the 1 GiB entry, the one with the long numbers. The path column is left out,
    // because a path may be cut.
    for (int column : {ArchiveModel::Size, ArchiveModel::Packed, ArchiveModel::Disk}) {
        const QModelIndex cell = form.archiveModel->index(0, column);
        EXPECT_GE(view->columnWidth(column), neededWidth(view, cell)) << column;
    }
    // A name too long for its column is cut visibly, and its tool tip gives it whole.
    const QModelIndex path = form.archiveModel->index(1, ArchiveModel::Path);
    EXPECT_EQ(view->textElideMode(), Qt::ElideRight);
    EXPECT_EQ(path.data(Qt::ToolTipRole).toString(), path.data().toString());
    EXPECT_EQ(size.data(Qt::ToolTipRole).toString(), QStringLiteral("1073741824"));
    expectLastColumnStretched(form, view, "archive view");
    // No message came up on the way, so the archive opened without an error that the checks above
    // would have missed.
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(WindowTest, BrowserColumnsShowAGibibyteFileWholeAndTheLastOneStretches) {
    const QString saved = QDir::currentPath();
    // A folder of its own, since m_dir itself also receives the hive and the program folder of the
    // started window.
    const QString folder = m_dir.mkdir(QStringLiteral("folder"));
    // A sparse file of 1 GiB: nothing is written, only its size is.
    QFile big(folder + QStringLiteral("/disk.img"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(1) << 30));
    big.close();
    // Set before the window starts: without arguments the browser opens in the current folder.
    ASSERT_TRUE(QDir::setCurrent(folder));
    test::InstalledScriptedPrompts prompts;
    auto started = test::startForm(m_dir, {});
    TForm1& form = *started.form;
    ASSERT_TRUE(form.browserViewShown());
    QTreeView* view = form.listview2->detailsView();
    QAbstractItemModel* model = view->model();
    // The row is searched by name, as the view may list other rows beside the file; -1 means it
    // was not found.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == QLatin1String("disk.img"))
            row = r;
    ASSERT_GE(row, 0);
    const QModelIndex size = model->index(row, 1);
    // 1 GiB is 1073741824 bytes, and divided by 1024 that gives 1048576.
    EXPECT_EQ(size.data().toString(), QStringLiteral("1048576 Kb"));
    // Starts at column 1: the name in column 0 is not required to fit.
    for (int column = 1; column < model->columnCount(); ++column)
        EXPECT_GE(view->columnWidth(column), neededWidth(view, model->index(row, column))) << column;
    EXPECT_EQ(size.data(Qt::ToolTipRole).toString(), QStringLiteral("1048576 Kb"));
    expectLastColumnStretched(form, view, "browser view");
    QDir::setCurrent(saved);
}

// ---- Errors that say which file and why -----------------------------------------------------------

QString reason(int error) {
    // Taken from the system at run time, so the tests do not depend on the wording of one C
    // library or on the language of its messages. The text is copied into a QString at once,
    // because a later strerror() call may overwrite its buffer.
    return QString::fromLocal8Bit(std::strerror(error));
}

// The order of the entries matters: backup/notes.txt comes first, and the headless test expects
// the first entry that cannot be written to be the one named.
bool makeArchive(const QString& archive) {
    return test::makeZipWithPython(
        archive, {{QStringLiteral("backup/notes.txt"), 100}, {QStringLiteral("top.txt"), 10}});
}

TEST_F(WindowTest, ExtractionIntoAReadOnlyFolderNamesTheFileAndTheReason) {
    // Permission bits do not hold root back, so the extraction would succeed and there would be no
    // error to look at.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const QString archive = m_dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(makeArchive(archive));
    const QString target = m_dir.mkdir(QStringLiteral("readonly"));
    // Mode 0555 lets the folder be listed and entered but not written to, so creating the "backup"
    // folder in it fails with EACCES.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0555), 0);
    test::InstalledScriptedPrompts prompts;
    // The answer is queued before the operation that raises the message.
    prompts.answerMessage(Button::Ok);
    auto started = test::startForm(m_dir, {});
    TForm1& form = *started.form;
    form.XceedZip1->ZipFilename = archive;
    form.XceedZip1->FilesToProcess = QStringLiteral("backup/notes.txt");
    form.XceedZip1->UnzipToFolder = target;
    // In the foreground the call returns only when the operation is over, so its result and the
    // recorded message are both there to compare.
    form.XceedZip1->BackgroundProcessing = false;
    // An EXPECT, so that the permissions are restored on the next line even if the result is
    // wrong; the temporary folder could not be cleaned up fully otherwise.
    EXPECT_EQ(form.XceedZip1->Extract(), ZipResult::CannotWriteFile);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    // Compared with a list of one: exactly one message, holding the general text, a line break,
    // and then the entry with the system's reason.
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Tarnwick 1.5: A file could not be created or written.\n"
                                         "backup/notes.txt: ") +
                          reason(EACCES)});
    EXPECT_EQ(form.XceedZip1->LastFailure().systemError, EACCES);
}

TEST_F(WindowTest, AMissingSourceToAddNamesTheFileAndTheReason) {
    const QString missing = m_dir.filePath(QStringLiteral("gone.txt"));
    test::InstalledScriptedPrompts prompts;
    prompts.answerMessage(Button::Ok);
    auto started = test::startForm(m_dir, {});
    TForm1& form = *started.form;
    form.XceedZip1->ZipFilename = m_dir.filePath(QStringLiteral("new.zip"));
    form.XceedZip1->FilesToProcess.clear();
    form.XceedZip1->QueueFileExact(missing);
    form.XceedZip1->BackgroundProcessing = false;
    EXPECT_EQ(form.XceedZip1->Compress(), ZipResult::CannotOpenFile);
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Tarnwick 1.5: A file could not be opened for reading.\n") +
                          missing + QStringLiteral(": ") + reason(ENOENT)});
    // A run with nothing to add must not leave an archive behind.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("new.zip"))));

    // The next operation that fails otherwise says nothing of that file.
    prompts.answerMessage(Button::Ok);
    // This archive was never created, and the failure has no single file to name. It runs on the
    // same engine object, which still carries the failure of the first run when the call begins.
    form.XceedZip1->ZipFilename = m_dir.filePath(QStringLiteral("none.zip"));
    form.XceedZip1->FilesToProcess = QStringLiteral("*");
    form.XceedZip1->UnzipToFolder = m_dir.path();
    EXPECT_EQ(form.XceedZip1->Extract(), ZipResult::ArchiveNotFound);
    // Messages accumulate over the test, hence last(). The comparison is exact, so a second line
    // left over from gone.txt would fail it.
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Tarnwick 1.5: The archive was not found."));
    EXPECT_TRUE(form.XceedZip1->LastFailure().isEmpty());
}

TEST_F(WindowTest, AnArchiveThatCannotBeWrittenNamesItAndTheReason) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const QString source = m_dir.filePath(QStringLiteral("one.txt"));
    // The source can be read, so the refusal can come only from the folder that is to hold the
    // archive.
    ASSERT_TRUE(test::writeRawFile(QFile::encodeName(source), QByteArray("one line\n")));
    const QString folder = m_dir.mkdir(QStringLiteral("readonly"));
    const QString archive = folder + QStringLiteral("/new.zip");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    test::InstalledScriptedPrompts prompts;
    prompts.answerMessage(Button::Ok);
    auto started = test::startForm(m_dir, {});
    TForm1& form = *started.form;
    form.XceedZip1->ZipFilename = archive;
    form.XceedZip1->FilesToProcess.clear();
    form.XceedZip1->QueueFileExact(source);
    form.XceedZip1->BackgroundProcessing = false;
    // Kept in a variable so that the permissions are restored before anything is checked; the
    // assertion on the number of messages ends the test when it fails.
    const int16_t result = form.XceedZip1->Compress();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Any failure code will do. This test pins the second line of the message, with the archive's
    // path and the reason, not the general text above it.
    EXPECT_NE(result, ZipResult::Success);
    // Fatal, because first() below must not be called on an empty list.
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts().first().endsWith(QStringLiteral("\n") + archive +
                                                        QStringLiteral(": ") + reason(EACCES)))
        << result << " " << prompts.messageTexts().first().toStdString();
    EXPECT_FALSE(QFile::exists(archive));
}

// The real program without a display: the same two lines on standard error.
struct Headless {
    int status = -1;
    QString errors;
};

// Takes the test's own folder as home and working folder. Apart from the variables changed here
// the child inherits the environment. Without a finished run the status stays -1 and the error
// text empty, which the callers' checks reject.
Headless runHeadless(const test::TempDir& home, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
    Headless run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Decoded from the local encoding, as reason() does with the system's text, so that both sides
    // of the comparison are treated alike.
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Covers both modes that work without a display: -EXT takes the archive and then the target
// folder, -ADD takes the source and then the archive. Each must end with status 1 and print the
// same two lines that the window shows in a message box.
TEST_F(WindowTest, HeadlessRunsNameTheFileAndTheReasonOnStandardError) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads and writes regardless of permissions";
    const QString archive = m_dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(makeArchive(archive));
    const QString target = m_dir.mkdir(QStringLiteral("readonly"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0555), 0);
    const Headless extract = runHeadless(m_dir, {QStringLiteral("-EXT"), archive, target});
    ::chmod(QFile::encodeName(target).constData(), 0755);
    EXPECT_EQ(extract.status, 1);
    // The first entry that cannot be written is the one named.
    EXPECT_TRUE(
        extract.errors.contains(QStringLiteral("Tarnwick 1.5: A file could not be created or written.\n"
                                               "backup/notes.txt: ") +
                                reason(EACCES) + QLatin1Char('\n')))
        << extract.errors.toStdString();

    const QString secret = m_dir.write(QStringLiteral("secret.txt"), "hidden");
    // Mode 0 denies reading even to the owner. The file still exists, so the reason is EACCES and
    // not the ENOENT of a file that is gone.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0), 0);
    const Headless add =
        runHeadless(m_dir, {QStringLiteral("-ADD"), secret, m_dir.filePath(QStringLiteral("out.zip"))});
    EXPECT_EQ(add.status, 1);
    // Searched for within the output, not compared with all of it, so other lines on standard
    // error do no harm. The line break at the end makes sure that the reason is complete and
    // closes its line.
    EXPECT_TRUE(
        add.errors.contains(QStringLiteral("Tarnwick 1.5: A file could not be opened for reading.\n") +
                            secret + QStringLiteral(": ") + reason(EACCES) + QLatin1Char('\n')))
        << add.errors.toStdString();
}

} // namespace
