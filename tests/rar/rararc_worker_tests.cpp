// The adapter's worker: the library runs off the owner thread, every event reaches its handler on the
// owner thread in order, questions hold the worker until they are answered, and Abort ends a run with
// its own outcome. Against the scripted stand-in library (see fakeunrar.cpp).

#include "rartrace.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <pthread.h>

using tarnwick::TRAR;
using tarnwick::test::RarTrace;
using tarnwick::test::readFile;
using tarnwick::test::TempDir;

namespace {

class RarWorker : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = m_dir.filePath(QStringLiteral("calls.log"));
        m_threads = m_dir.filePath(QStringLiteral("threads.log"));
        qputenv("FAKE_UNRAR_LOG", QFile::encodeName(m_log));
        qputenv("FAKE_UNRAR_THREAD_LOG", QFile::encodeName(m_threads));
        m_target = m_dir.mkdir(QStringLiteral("out"));
    }
    void TearDown() override {
        qunsetenv("FAKE_UNRAR_LOG");
        qunsetenv("FAKE_UNRAR_THREAD_LOG");
    }

    // An adapter on `script` with every event traced, the completion as the line "completed N".
    std::unique_ptr<TRAR> adapter(const QString& script, bool withData = false) {
        m_trace = RarTrace();
        auto rar = std::make_unique<TRAR>(QStringLiteral(FAKE_UNRAR), nullptr);
        rar->ArchiveName = m_dir.write(QStringLiteral("script.rar"), script.toUtf8());
        rar->TargetDir = m_target;
        m_trace.bind(*rar, withData);
        rar->OnCompleted = [this](TRAR*, int result) {
            m_trace.note(QStringLiteral("completed %1").arg(result));
        };
        return rar;
    }
    QStringList lines(const QString& path) const {
        return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList calls() const { return lines(m_log); }

    TempDir m_dir;
    QString m_log;
    QString m_threads;
    QString m_target;
    RarTrace m_trace;
};

TEST_F(RarWorker, TheLibraryRunsOffTheOwnerThreadAndEveryEventArrivesOnItInOrder) {
    auto rar = adapter(QStringLiteral("comment Made for tests\n"
                                      "entry a.txt 0 abcdefg\n"
                                      "entry b.txt 12 beta\n"
                                      "volume set.part2.rar 1\n"
                                      "entry c.txt 0 xyz\n"),
                       true);
    EXPECT_FALSE(rar->ExtractFiles());
    EXPECT_EQ(m_trace.events,
              (QStringList{"comment Made for tests", "extracting a.txt", "data 3 3", "data 3 6", "data 1 7",
                           "extract a.txt ok", "extracting b.txt", "extract b.txt failed", "error 12",
                           "extracting c.txt", "volume set.part2.rar 0", "volume set.part2.rar 1", "data 3 3",
                           "extract c.txt ok", "completed 12"}));
    EXPECT_EQ(m_trace.offOwnerThread, 0);
    EXPECT_FALSE(rar->Busy());

    // Every call into the library came on one thread, and not on this one.
    const QStringList threads = lines(m_threads);
    ASSERT_EQ(threads.size(), 4); // the open and the three entries
    const QString owner = QString::number(static_cast<unsigned long>(pthread_self()));
    for (const QString& line : threads) {
        EXPECT_EQ(line.section(QLatin1Char(' '), 1), threads[0].section(QLatin1Char(' '), 1));
        EXPECT_NE(line.section(QLatin1Char(' '), 1), owner) << line.toStdString();
    }
    EXPECT_EQ(readFile(m_target + "/c.txt"), QByteArray("xyz"));
}

TEST_F(RarWorker, APasswordQuestionIsAnsweredOnTheOwnerThreadWhileTheWorkerWaits) {
    auto rar = adapter(QStringLiteral("entry a.txt 0 alpha 4\nentry b.txt 0 beta\n"));
    bool onOwnerThread = false;
    QStringList callsWhenAsked;
    bool nestedRun = true;
    rar->OnReqPassword = [&](TRAR* sender, const RARHeaderData&, QString& password) {
        onOwnerThread = QThread::currentThread() == m_trace.owner;
        callsWhenAsked = calls();
        // One operation at a time: a run asked for from a handler is refused without an event.
        const int eventsBefore = int(m_trace.events.size());
        nestedRun = sender->ExtractFiles();
        EXPECT_EQ(m_trace.events.size(), eventsBefore);
        password = QStringLiteral("geheim");
    };
    EXPECT_TRUE(rar->ExtractFiles());
    EXPECT_TRUE(onOwnerThread);
    EXPECT_FALSE(nestedRun);
    // The library had not gone on to the entry while the question was open.
    EXPECT_FALSE(callsWhenAsked.contains(QStringLiteral("extract a.txt")));
    const QStringList all = calls();
    EXPECT_LT(all.indexOf(QStringLiteral("password geheim")), all.indexOf(QStringLiteral("extract a.txt")));
    EXPECT_EQ(m_trace.events, (QStringList{"extracting a.txt", "extract a.txt ok", "extracting b.txt",
                                           "extract b.txt ok", "completed 0"}));
    EXPECT_EQ(m_trace.offOwnerThread, 0);
}

// Abort set while an entry is being extracted: the data callback stops the library, the entry's file
// goes when the entry created it, nothing further is extracted and no error is reported.
TEST_F(RarWorker, AbortEndsTheRunWithTheAbortOutcomeAndLeavesNoPartialFile) {
    const struct {
        const char* name;
        const char* data;   // of b.txt, where Abort is set
        const char* before; // b.txt on disk before the run, or null
        const char* left;   // b.txt on disk after the run, or null
    } table[] = {
        {"interrupted in its data", "bbbbbbbbbb", nullptr, nullptr},
        {"an empty entry is whole: the run ends before the next", "-", nullptr, ""},
        {"a file that was there stays", "bbbbbbbbbb", "old", "bbb"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        QDir(m_target).removeRecursively();
        QDir().mkpath(m_target);
        QFile::remove(m_log);
        if (row.before)
            m_dir.write(QStringLiteral("out/b.txt"), row.before);
        auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\nentry b.txt 0 %1\nentry c.txt 0 gamma\n")
                               .arg(QString::fromUtf8(row.data)));
        auto extracting = rar->OnExtracting;
        rar->OnExtracting = [&](TRAR* sender, const RARHeaderData& h) {
            extracting(sender, h);
            if (TRAR::EntryName(h) == QStringLiteral("b.txt"))
                sender->Abort = true;
        };
        EXPECT_FALSE(rar->ExtractFiles());
        EXPECT_EQ(m_trace.errors, QList<int>{});
        EXPECT_EQ(m_trace.events.last(), QStringLiteral("completed %1").arg(TRAR::Aborted));
        EXPECT_EQ(QFileInfo::exists(m_target + "/b.txt"), row.left != nullptr);
        if (row.left) {
            EXPECT_EQ(readFile(m_target + "/b.txt"), QByteArray(row.left));
        }
        EXPECT_EQ(readFile(m_target + "/a.txt"), QByteArray("alpha"));
        EXPECT_FALSE(QFileInfo::exists(m_target + "/c.txt"));
        EXPECT_FALSE(calls().contains(QStringLiteral("extract c.txt")));
        EXPECT_EQ(calls().last(), QStringLiteral("close"));
        // Cleared once the run has ended, so the next one is not aborted at once.
        EXPECT_FALSE(rar->Abort);
    }
    EXPECT_EQ(TRAR::ErrorText(TRAR::Aborted), QStringLiteral("The operation was aborted."));
}

TEST_F(RarWorker, AbortEndsAListingBeforeTheNextEntry) {
    auto rar = adapter(QStringLiteral("entry a.txt 0 alpha\nentry b.txt 0 beta\nentry c.txt 0 gamma\n"));
    auto listed = rar->OnListFile;
    rar->OnListFile = [&](TRAR* sender, const RARHeaderData& h) {
        listed(sender, h);
        sender->Abort = true;
    };
    rar->ListFiles();
    EXPECT_EQ(m_trace.events, (QStringList{"list a.txt", QStringLiteral("completed %1").arg(TRAR::Aborted)}));
    EXPECT_EQ(calls(), (QStringList{"open 0 " + rar->ArchiveName, "skip a.txt", "close"}));
}

// A handler may make the owner destroy the adapter while its run goes on: the run is aborted and
// the waiting call returns instead of waiting for a completion that will not come.
TEST_F(RarWorker, AnAdapterDestroyedDuringItsRunEndsTheWaitingCall) {
    TRAR* rar = adapter(QStringLiteral("entry a.txt 0 alpha\nentry b.txt 0 beta\n")).release();
    QPointer<TRAR> alive(rar);
    rar->OnExtracting = [rar](TRAR*, const RARHeaderData&) {
        QMetaObject::invokeMethod(
            qApp, [rar] { delete rar; }, Qt::QueuedConnection);
    };
    EXPECT_FALSE(rar->ExtractFiles());
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(QFileInfo::exists(m_target + "/b.txt"));
}

} // namespace
