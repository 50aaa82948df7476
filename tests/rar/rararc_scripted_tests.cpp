// The adapter against a scripted stand-in library (see fakeunrar.cpp): every code path, independent of
// real RAR data.

#include "rartrace.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using tarnwick::TRAR;
using tarnwick::test::RarTrace;
using tarnwick::test::readFile;
using tarnwick::test::TempDir;

namespace {

class ScriptedRar : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = m_dir.filePath(QStringLiteral("calls.log"));
        // Set before an adapter exists, so that the log is in place from the first library call;
        // calls() reads the same file back.
        qputenv("FAKE_UNRAR_LOG", QFile::encodeName(m_log));
        m_target = m_dir.mkdir(QStringLiteral("out"));
    }
    void TearDown() override { qunsetenv("FAKE_UNRAR_LOG"); }

    // Each call overwrites the same script.rar, so a later adapter replaces the script of an
    // earlier one. The handlers hold the address of m_trace, which has two consequences: the
    // adapter must not outlive the fixture, and assigning a fresh RarTrace to m_trace clears the
    // record without a new bind.
    std::unique_ptr<TRAR> adapter(const QString& script) {
        auto rar = std::make_unique<TRAR>(QStringLiteral(FAKE_UNRAR), nullptr);
        rar->ArchiveName = m_dir.write(QStringLiteral("script.rar"), script.toUtf8());
        rar->TargetDir = m_target;
        // Bound without data events; a test that wants the "data" lines binds again with true.
        m_trace.bind(*rar);
        return rar;
    }
    // Empty parts are dropped so that a trailing newline does not become the last call, which the
    // checks on calls().last() depend on.
    QStringList calls() const {
        return QString::fromUtf8(readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Looks at the top level alone: an extracted sub/b.txt would show up as "sub". That is enough
    // for the tests that expect nothing at all.
    QStringList extractedFiles() const {
        QStringList files;
        QDir root(m_target);
        for (const QFileInfo& info : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            files << info.fileName();
        return files;
    }

    TempDir m_dir;
    QString m_log;
    QString m_target;
    RarTrace m_trace;
};

TEST(RarAdapter, WithoutTheLibraryEveryOperationReportsCode50) {
    TempDir empty;
    TRAR rar(empty.filePath(QStringLiteral("libunrar.so")), nullptr);
    RarTrace trace;
    trace.bind(rar);
    // The archive does exist, so the code 50 below can come from the library alone. ListFiles
    // gives no result to check, which leaves its error event as the sign of failure.
    rar.ArchiveName = empty.write(QStringLiteral("a.rar"), "entry a 0 x\n");
    EXPECT_FALSE(rar.LoadedDLL());
    EXPECT_FALSE(rar.ExtractFiles());
    rar.ListFiles();
    EXPECT_EQ(trace.errors, (QList<int>{50, 50}));
    EXPECT_EQ(TRAR::ErrorText(50), QStringLiteral("UNRAR.dll not found"));
}

TEST(RarAdapter, ALibraryLackingAnEntryPointCountsAsMissing) {
    TRAR rar(QStringLiteral(FAKE_UNRAR_NOPASSWORD), nullptr);
    EXPECT_FALSE(rar.LoadedDLL());
}

TEST(RarAdapter, ErrorTexts) {
    const std::pair<int, const char*> table[] = {
        {10, "End of archive"},
        {11, "Not enough memory to initialize data structures"},
        {12, "CRC error, data damaged"},
        {13, "File is not valid RAR archive"},
        {14, "Unknown comment format"},
        {15, "File open error"},
        {16, "File create error"},
        {17, "File close error"},
        {18, "Read error"},
        {19, "Write error"},
        {20, "Buffer is too small for comment"},
        {50, "UNRAR.dll not found"},
        {21, "Unknown error"},
        {22, "Unknown error"}, // missing password
        {24, "Unknown error"}, // bad password
        {0, "Unknown error"},
    };
    // The code is appended to the failure message, as the loop would otherwise not tell which row
    // differed.
    for (const auto& [code, text] : table)
        EXPECT_EQ(TRAR::ErrorText(code), QString::fromUtf8(text)) << code;
}

TEST_F(ScriptedRar, OneInstanceFailingToLoadLeavesAnotherWorking) {
    auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\n"));
    {
        // The inner block destroys the broken adapter before the working one runs, so its clean-up
        // is covered as well as its failed load.
        TempDir empty;
        TRAR broken(empty.filePath(QStringLiteral("libunrar.so")), nullptr);
        EXPECT_FALSE(broken.LoadedDLL());
    }
    EXPECT_TRUE(rar->LoadedDLL());
    EXPECT_TRUE(rar->ExtractFiles());
    EXPECT_EQ(readFile(m_target + "/a.txt"), QByteArray("alpha"));
}

TEST_F(ScriptedRar, AnEmptyArchiveNameIsCode13WithoutCallingTheLibrary) {
    auto rar = adapter(QString());
    rar->ArchiveName.clear();
    EXPECT_FALSE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.errors, QList<int>{13});
    // The empty log shows that the 13 comes from the adapter itself and not from an attempt to
    // open the file.
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ScriptedRar, AnArchiveThatCannotBeOpenedIsReportedOnceAndNoHandleIsClosed) {
    auto rar = adapter(QStringLiteral("open 13\nentry a.txt 0 alpha\n"));
    EXPECT_FALSE(rar->ExtractFiles());
    // The whole event list is compared, so a second error or a stray "extracting" line would fail
    // here too.
    EXPECT_EQ(m_trace.events, QStringList{"error 13"});
    rar->ListFiles();
    // The trace was not reset, so this holds one 13 from the extraction and one from the listing.
    EXPECT_EQ(m_trace.errors, (QList<int>{13, 13}));
    EXPECT_FALSE(calls().contains(QStringLiteral("close-null"))) << calls().join('\n').toStdString();
    EXPECT_TRUE(extractedFiles().isEmpty());
}

TEST_F(ScriptedRar, ExtractsEveryEntryWithItsEventsInOrder) {
    auto rar = adapter(QStringLiteral("comment Made for tests\n"
                                      "entry a.txt 0 alpha\n"
                                      "entry sub/b.txt 0 beta\n"));
    EXPECT_TRUE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.events, (QStringList{"comment Made for tests", "extracting a.txt", "extract a.txt ok",
                                           "extracting sub/b.txt", "extract sub/b.txt ok"}));
    EXPECT_EQ(readFile(m_target + "/sub/b.txt"), QByteArray("beta"));
    EXPECT_EQ(calls().last(), QStringLiteral("close"));
}

// Codes 12 (damaged) and 16 (cannot be created) cost one entry; every other code ends the run.
TEST_F(ScriptedRar, AFailedEntryEndsTheRunUnlessItsCodeIs12Or16) {
    const struct {
        int code;
        bool goesOn;
    } table[] = {{12, true},  {16, true},  {14, false}, {15, false}, {18, false},
                 {19, false}, {21, false}, {22, false}, {24, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        // Log, trace and target folder are cleared for each row. Otherwise the c.txt left by the
        // rows for 12 and 16 would still be there when the row for 14 expects it to be missing.
        QFile::remove(m_log);
        m_trace = RarTrace();
        QDir(m_target).removeRecursively();
        auto rar = adapter(
            QStringLiteral("entry a.txt 0 alpha\nentry b.txt %1 beta\nentry c.txt 0 gamma\n").arg(row.code));
        // False even for 12 and 16: going on to c.txt does not turn a run with a damaged entry
        // into a success.
        EXPECT_FALSE(rar->ExtractFiles());
        EXPECT_EQ(m_trace.errors, QList<int>{row.code});
        EXPECT_TRUE(m_trace.events.contains(QStringLiteral("extract b.txt failed")));
        EXPECT_EQ(QFileInfo::exists(m_target + "/c.txt"), row.goesOn);
        EXPECT_TRUE(QFileInfo::exists(m_target + "/a.txt"));
        EXPECT_EQ(calls().last(), QStringLiteral("close"));
    }
}

TEST_F(ScriptedRar, StopDuringExtractingEndsAfterThatEntryWithTrue) {
    // One stop in the middle and one at the last entry, where no further entry is left to notice
    // the request.
    for (const QString& stopAt : {QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
        SCOPED_TRACE(stopAt.toStdString());
        QDir(m_target).removeRecursively();
        auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\nentry b.txt 0 beta\nentry c.txt 0 gamma\n"));
        // Stop is set before the entry's data is written, yet the entry is still finished:
        // stopping at b.txt leaves a.txt and b.txt, but no c.txt.
        rar->OnExtracting = [&](TRAR* sender, const RARHeaderData& h) {
            if (TRAR::EntryName(h) == stopAt)
                sender->Stop = true;
        };
        EXPECT_TRUE(rar->ExtractFiles());
        EXPECT_TRUE(QFileInfo::exists(m_target + "/" + stopAt));
        EXPECT_EQ(QFileInfo::exists(m_target + "/c.txt"), stopAt == QStringLiteral("c.txt"));
        // Even a request made during the last entry is used up, so the next run is not stopped at once.
        EXPECT_FALSE(rar->Stop);
    }
}

TEST_F(ScriptedRar, FilesToExtractSelectsWithoutRegardToCaseOrSeparator) {
    const char* script = "entry docs/readme.txt 0 wanted\n"
                         "entry docs/other.txt 0 other\n"
                         "entry readme.txt 0 top\n"
                         "entry Ärger/Öl.txt 0 umlaut\n";
    const struct {
        QStringList names;
        QStringList extracted;
    } table[] = {
        {{"DOCS\\README.TXT"}, {"extracting docs/readme.txt"}},
        {{"docs/README.txt", "ärger\\öL.TXT"}, {"extracting docs/readme.txt", "extracting Ärger/Öl.txt"}},
        {{"readme"}, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.names.join(' ').toStdString());
        m_trace = RarTrace();
        auto rar = adapter(QString::fromUtf8(script));
        // With this handler removed, the trace holds just the "extracting" lines, which name the
        // selected entries.
        rar->OnExtract = nullptr;
        rar->FilesToExtract = row.names;
        // A selection that matches nothing, as in the last row, is still a success.
        EXPECT_TRUE(rar->ExtractFiles());
        EXPECT_EQ(m_trace.events, row.extracted);
    }
    EXPECT_EQ(readFile(m_target + "/docs/readme.txt"), QByteArray("wanted"));
    // The target is not emptied between rows, so this covers all three: neither "docs/readme.txt"
    // nor the bare "readme" may select the top-level readme.txt.
    EXPECT_FALSE(QFileInfo::exists(m_target + "/readme.txt"));
}

// A walk that ends short of the archive's end is a failure the user is told about.
TEST_F(ScriptedRar, AWalkEndingInAReadErrorIsReportedAndFails) {
    const struct {
        int endCode;
        QList<int> errors;
        bool result;
    } table[] = {{10, {}, true}, {12, {12}, false}, {18, {18}, false}, {15, {15}, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.endCode);
        m_trace = RarTrace();
        // Code 10 is the normal end of the archive and the one row without an error. The entry
        // itself succeeds each time, so a failure can come from the end code alone.
        auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\nend %1\n").arg(row.endCode));
        EXPECT_EQ(rar->ExtractFiles(), row.result);
        EXPECT_EQ(m_trace.errors, row.errors);
        m_trace = RarTrace();
        rar->ListFiles();
        EXPECT_EQ(m_trace.errors, row.errors);
    }
}

TEST_F(ScriptedRar, AMissingVolumeIsAskedForUntilSuppliedOrRefused) {
    const char* script =
        "entry a.txt 0 alpha\nvolume set.part2.rar 2\nentry b.txt 0 beta\nentry c.txt 0 gamma\n";
    // Answered "go on" while it is still missing, then it turns up: the library moves on.
    auto rar = adapter(QString::fromUtf8(script));
    EXPECT_TRUE(rar->ExtractFiles());
    // With no answers queued the recorder replies GoOn. The script's 2 gives two questions (mode
    // 0) before the volume is announced as found (mode 1).
    EXPECT_EQ(m_trace.events.filter(QStringLiteral("volume")),
              (QStringList{"volume set.part2.rar 0", "volume set.part2.rar 0", "volume set.part2.rar 1"}));
    EXPECT_TRUE(QFileInfo::exists(m_target + "/c.txt"));

    // Refused at the first question: the run ends with the library's missing-volume code.
    QDir(m_target).removeRecursively();
    m_trace = RarTrace();
    rar = adapter(QString::fromUtf8(script));
    // Must follow the reset above, which would discard the queued answer.
    m_trace.volumeAnswers = {TRAR::StopAnswer};
    EXPECT_FALSE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.events.filter(QStringLiteral("volume")), QStringList{"volume set.part2.rar 0"});
    EXPECT_EQ(m_trace.errors, QList<int>{ERAR_EOPEN});
    EXPECT_EQ(TRAR::ErrorText(m_trace.errors.value(0)), QStringLiteral("File open error"));
    EXPECT_TRUE(QFileInfo::exists(m_target + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_target + "/c.txt"));
}

TEST_F(ScriptedRar, ProgressCountsTheBytesOfEachEntryFromZero) {
    auto rar = adapter(QStringLiteral("entry a.txt 0 abcdefg\nentry b.txt 0 xyz\n"));
    m_trace.bind(*rar, true);
    QList<qint64> positions;
    QList<int> percents;
    RARHeaderData current{};
    // The data callback receives a position but no header, so the current one is kept here for
    // working out the percentage.
    rar->OnExtracting = [&](TRAR*, const RARHeaderData& h) { current = h; };
    rar->OnProcessData = [&](TRAR*, const unsigned char*, int, qint64 position) {
        positions << position;
        percents << TRAR::ProgressPercent(position, current);
        return TRAR::GoOn;
    };
    EXPECT_TRUE(rar->ExtractFiles());
    // The data arrives in pieces of at most 3 bytes: 7 bytes give 3, 6, 7, and the next entry
    // starts again at 3. Percentages are cut, not rounded: 3 of 7 is 42 and 6 of 7 is 85.
    EXPECT_EQ(positions, (QList<qint64>{3, 6, 7, 3}));
    EXPECT_EQ(percents, (QList<int>{42, 85, 100, 100}));

    m_trace = RarTrace();
    rar = adapter(QStringLiteral("entry a.txt 0 abcdefg\n"));
    m_trace.bind(*rar, true);
    EXPECT_TRUE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.events.filter(QStringLiteral("data")),
              (QStringList{"data 3 3", "data 3 6", "data 1 7"}));
}

TEST_F(ScriptedRar, APasswordAskedForOnceIsKeptForTheFollowingEncryptedEntries) {
    auto rar = adapter(QStringLiteral("entry plain.txt 0 p\nentry a.txt 0 a 4\nentry b.txt 0 b 4\n"));
    QStringList seen;
    rar->OnReqPassword = [&](TRAR*, const RARHeaderData& h, QString& password) {
        seen << TRAR::EntryName(h) + "=" + password;
        if (password.isEmpty())
            password = QStringLiteral("geheim");
    };
    EXPECT_TRUE(rar->ExtractFiles());
    // plain.txt raises no question. For b.txt the handler is called again, but finds the earlier
    // password already filled in and leaves it.
    EXPECT_EQ(seen, (QStringList{"a.txt=", "b.txt=geheim"}));
    EXPECT_EQ(calls().filter(QStringLiteral("password")),
              (QStringList{"password geheim", "password geheim"}));

    // A new run starts without the password; with no handler none is set and the code is reported.
    QFile::remove(m_log);
    m_trace = RarTrace();
    rar = adapter(QStringLiteral("entry a.txt 22 a 4\n"));
    EXPECT_FALSE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.errors, QList<int>{22});
    EXPECT_TRUE(calls().filter(QStringLiteral("password")).isEmpty());
}

TEST_F(ScriptedRar, ListFilesReportsEachHeaderAndSkipsItsData) {
    auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\nentry b.txt 0 beta\nentry c.txt 0 gamma\n"));
    rar->ListFiles();
    EXPECT_EQ(m_trace.events, (QStringList{"list a.txt", "list b.txt", "list c.txt"}));
    EXPECT_EQ(calls().filter(QStringLiteral("skip")).size(), 3);
    EXPECT_TRUE(extractedFiles().isEmpty());

    m_trace = RarTrace();
    m_trace.bind(*rar);
    rar->OnListFile = [](TRAR* sender, const RARHeaderData& h) {
        if (TRAR::EntryName(h) == QStringLiteral("b.txt"))
            sender->Stop = true;
    };
    QFile::remove(m_log);
    rar->ListFiles();
    // Stop is set while b.txt is being reported, so the run closes before b.txt is skipped and
    // c.txt is never reached. The exact comparison needs the log removed above.
    EXPECT_EQ(calls(), (QStringList{"open 0 " + rar->ArchiveName, "skip a.txt", "close"}));
    EXPECT_FALSE(rar->Stop);
}

} // namespace
