#pragma once

// How an operation raises its events. The operation runs on the worker (or inline without an event
// loop); the sink hands each event to the owner thread in order, and waits for the handler when the
// event carries answers. Operations never touch the engine's handlers themselves.

#include "zip/engine/zipengine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarnwick {
class DispatchState;
}

namespace tarnwick::engine {

struct Totals {
    qint64 filesTotal = 0;
    qint64 filesProcessed = 0;
    qint64 filesSkipped = 0;
    qint64 bytesTotal = 0;
    qint64 bytesProcessed = 0;
    qint64 bytesSkipped = 0;
    qint64 bytesOutput = 0;
};

struct ListedEntry {
    QString name;
    qint64 size = 0;
    qint64 compressedSize = 0;
    int attributes = 0;
    quint32 crc = 0;
    int method = 0;
    bool encrypted = false;
    QDateTime modified;
    QDateTime accessed;
    QDateTime created;
    int disk = 1;
    QString comment;
};

struct PreviewedFile {
    QString storedName;
    QString sourcePath;
    qint64 size = 0;
    int attributes = 0;
    QDateTime modified;
    QDateTime accessed;
    QDateTime created;
};

// round(100 * (1 - compressed / uncompressed)), 0 when nothing, clamped to 0..100.
int16_t compressionRatio(qint64 compressed, qint64 uncompressed);

class EventSink {
public:
    // `state` null: deliver inline on the calling thread (no event loop).
    EventSink(ZipEngine* engine, std::shared_ptr<DispatchState> state, const LiveFlag& abort);

    bool aborted() const { return m_abort; }

    // Listed entries travel to the owner thread in batches (one queued call raises many events, in
    // order); any other event first sends what is collected, so the order of all events holds.
    void listingFile(const ListedEntry& entry);
    void globalStatus(const Totals& totals);
    // The same, but at most about ten times a second (inside long items).
    void globalStatusThrottled(const Totals& totals);
    void fileStatus(const QString& name, qint64 size, qint64 compressedSize, qint64 processed,
                    bool completed);
    void skippingFile(const QString& name, int reason);
    void previewingFile(const PreviewedFile& file);
    // Answers: true = the disk is in; the action chosen; true = retry with `password`.
    bool insertDisk(int disk);
    int diskNotEmpty(int disk);
    bool invalidPassword(const QString& name, QString& password);
    // A system call failed on `file` (an entry's name, or a path on disk) with `systemError` (errno;
    // 0 is ignored). The first one of the run travels with the completion when the run ends with
    // the code of such a failure (ZipEngine::LastFailure). Safe from any thread of the run.
    void failedOn(const QString& file, int systemError);
    // The last event. `finished` runs on the owner thread right after the handler returned.
    void completed(const Totals& totals, int16_t result, std::function<void()> finished);

private:
    void post(std::function<void(ZipEngine&)> fn);
    void ask(std::function<void(ZipEngine&)> fn);
    void sendListing();

    ZipEngine* m_engine;
    std::shared_ptr<DispatchState> m_state;
    const LiveFlag& m_abort;
    QElapsedTimer m_sinceStatus;
    std::vector<ListedEntry> m_listing; // collected, not yet sent
    std::mutex m_failureLock;
    ZipFailure m_failure; // the run's first failed system call
};

} // namespace tarnwick::engine
