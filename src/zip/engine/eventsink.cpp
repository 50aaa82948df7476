/*
 * Delivers an operation's events to the handlers set on the engine. Without a dispatch state, each
 * handler runs directly in the caller; with one, post queues the call and ask also waits for it to
 * finish. Listed entries gather in m_listing, which both post and ask flush first. Handlers are
 * looked up when the call runs, so an unset one is skipped and a question keeps its default
 * answer. The first failed system call is kept under its own lock until completed hands it over.
 */
#include "zip/engine/eventsink.h"

#include "platform/dispatcher.h"

#include <cmath>

namespace tarnwick::engine {

// 250 bytes out of 1000 give 75. Data that grew, such as 1200 out of 1000, would give -20 and is
// reported as 0.
int16_t compressionRatio(qint64 compressed, qint64 uncompressed) {
    if (uncompressed <= 0)
        return 0;
    const double ratio = std::round(100.0 * (1.0 - double(compressed) / double(uncompressed)));
    return int16_t(std::clamp(ratio, 0.0, 100.0));
}

namespace {
// Integer division rounds down, so 999 of 1000 is 99 and 100 appears only when the whole is
// reached.
int16_t percentOf(qint64 part, qint64 whole) {
    if (whole <= 0)
        return 0;
    return int16_t(std::clamp<qint64>(part * 100 / whole, 0, 100));
}

// Large enough that a queued call per batch costs nothing next to the handlers, small enough that
// the owner thread is never held for long and an abort is seen soon.
constexpr size_t kListingBatch = 256;

void raiseListingFile(ZipEngine& z, const ListedEntry& e) {
    if (z.OnListingFile)
        z.OnListingFile(e.name, e.size, e.compressedSize, compressionRatio(e.compressedSize, e.size),
                        e.attributes, e.crc, e.method, e.encrypted, e.modified, e.accessed, e.created, e.disk,
                        e.comment);
}
} // namespace

// The abort flag is kept as a reference, so it must outlive the sink; aborted() then sees a change
// made during the run.
EventSink::EventSink(ZipEngine* engine, std::shared_ptr<DispatchState> state, const LiveFlag& abort)
    : m_engine(engine), m_state(std::move(state)), m_abort(abort) {}

void EventSink::post(std::function<void(ZipEngine&)> fn) {
    if (!m_state) {
        fn(*m_engine);
        return;
    }
    sendListing();
    // The queued call captures the engine pointer and not the sink, so it does not depend on the
    // sink still existing when it runs.
    ZipEngine* engine = m_engine;
    m_state->post([engine, fn = std::move(fn)] { fn(*engine); });
}

void EventSink::ask(std::function<void(ZipEngine&)> fn) {
    if (!m_state) {
        fn(*m_engine);
        return;
    }
    sendListing();
    ZipEngine* engine = m_engine;
    m_state->postAndWait([engine, fn = std::move(fn)] { fn(*engine); });
}

void EventSink::listingFile(const ListedEntry& e) {
    if (!m_state) {
        raiseListingFile(*m_engine, e);
        return;
    }
    // sendListing leaves an empty vector behind, so room for a full batch is reserved again at the
    // start of each one.
    if (m_listing.empty())
        m_listing.reserve(kListingBatch);
    m_listing.push_back(e);
    if (m_listing.size() >= kListingBatch)
        sendListing();
}

// Needs m_state: the inline paths return before they get here, and never collect entries.
void EventSink::sendListing() {
    if (m_listing.empty())
        return;
    // The queued function must be copyable, and the shared pointer lets its copies use one batch
    // instead of duplicating the entries.
    auto batch = std::make_shared<std::vector<ListedEntry>>(std::move(m_listing));
    m_listing = {};
    ZipEngine* engine = m_engine;
    const size_t count = batch->size();
    m_state->postBatch([engine, batch](size_t i) { raiseListingFile(*engine, (*batch)[i]); }, count);
}

void EventSink::globalStatus(const Totals& t) {
    // Restarted by every status, so a direct one also holds back the next throttled one.
    m_sinceStatus.start();
    // The totals are copied, as the operation goes on counting while the call is queued. Skipped
    // bytes count as progress: 300 processed and 200 skipped of 1000 give 50 percent.
    post([t](ZipEngine& z) {
        if (z.OnGlobalStatus)
            z.OnGlobalStatus(t.filesTotal, t.filesProcessed, t.filesSkipped, t.bytesTotal, t.bytesProcessed,
                             t.bytesSkipped, percentOf(t.bytesProcessed + t.bytesSkipped, t.bytesTotal),
                             t.bytesOutput, compressionRatio(t.bytesOutput, t.bytesProcessed));
    });
}

void EventSink::globalStatusThrottled(const Totals& t) {
    // The timer is invalid before the first status, which is therefore sent at once. A status that
    // comes too early is dropped, not sent later, so final numbers need globalStatus.
    if (m_sinceStatus.isValid() && m_sinceStatus.elapsed() < 100)
        return;
    globalStatus(t);
}

void EventSink::fileStatus(const QString& name, qint64 size, qint64 compressedSize, qint64 processed,
                           bool completed) {
    post([=](ZipEngine& z) {
        if (z.OnFileStatus)
            z.OnFileStatus(name, size, compressedSize, processed, percentOf(processed, size),
                           compressionRatio(compressedSize, size), completed);
    });
}

void EventSink::skippingFile(const QString& name, int reason) {
    post([=](ZipEngine& z) {
        if (z.OnSkippingFile)
            z.OnSkippingFile(name, reason);
    });
}

void EventSink::previewingFile(const PreviewedFile& f) {
    post([f](ZipEngine& z) {
        if (z.OnPreviewingFile)
            z.OnPreviewingFile(f.storedName, f.sourcePath, f.size, f.attributes, f.modified, f.accessed,
                               f.created, false, 0);
    });
}

bool EventSink::insertDisk(int disk) {
    // The closure shares ownership of the answer, so it stays valid for as long as any copy of the
    // closure exists. Without a handler it stays false.
    auto answer = std::make_shared<bool>(false);
    ask([=](ZipEngine& z) {
        if (z.OnInsertDisk)
            z.OnInsertDisk(disk, *answer);
    });
    return *answer;
}

int EventSink::diskNotEmpty(int disk) {
    auto answer = std::make_shared<int32_t>(0);
    ask([=](ZipEngine& z) {
        if (z.OnDiskNotEmpty)
            z.OnDiskNotEmpty(disk, *answer);
    });
    return *answer;
}

namespace {
struct PasswordAnswer {
    QString password;
    bool retry = false;
    ~PasswordAnswer() { wipe(); }
    void wipe() {
        // Writing to a shared QString would first copy it and then clear only the copy. So only a
        // buffer with a single owner is overwritten, and a password already handed to the caller
        // of invalidPassword stays intact.
        if (!password.isEmpty() && password.isDetached())
            std::fill(password.data(), password.data() + password.size(), QChar(u'\0'));
        password.clear();
    }
};
} // namespace

bool EventSink::invalidPassword(const QString& name, QString& password) {
    auto answer = std::make_shared<PasswordAnswer>();
    ask([=](ZipEngine& z) {
        if (z.OnInvalidPassword)
            z.OnInvalidPassword(name, answer->password, answer->retry);
    });
    // Without a retry the caller's password is left as it was.
    if (!answer->retry)
        return false;
    password = answer->password;
    return true;
}

void EventSink::failedOn(const QString& file, int systemError) {
    if (systemError == 0)
        return;
    const std::lock_guard<std::mutex> lock(m_failureLock);
    // Later failures are often consequences of the first, so the first is kept.
    if (m_failure.isEmpty())
        m_failure = ZipFailure{file, systemError};
}

namespace {
// The results that stand for a failed system call on a file, which the failure's file and reason
// explain; any other result (a damaged entry, an abort, a refused name) is its own explanation.
bool systemCallResult(int16_t result) {
    switch (result) {
    case ZipResult::CannotOpenFile:
    case ZipResult::CannotReadFile:
    case ZipResult::CannotWriteFile:
    case ZipResult::DiskFull:
    case ZipResult::CannotWriteArchive:
    case ZipResult::CannotWriteNewArchive:
        return true;
    default:
        return false;
    }
}
} // namespace

void EventSink::completed(const Totals& t, int16_t result, std::function<void()> finished) {
    ZipFailure failure;
    // For other results the failure stays empty even if failedOn recorded one, so an abort is not
    // explained by an unrelated file error.
    if (systemCallResult(result)) {
        const std::lock_guard<std::mutex> lock(m_failureLock);
        failure = m_failure;
    }
    post([t, result, failure, finished = std::move(finished)](ZipEngine& z) {
        // Set before the handler runs, so that the handler can already ask for it; an empty
        // failure also clears that of an earlier run.
        z.m_lastFailure = failure;
        if (z.OnProcessCompleted)
            z.OnProcessCompleted(t.filesTotal, t.filesProcessed, t.filesSkipped, t.bytesTotal,
                                 t.bytesProcessed, t.bytesSkipped, t.bytesOutput,
                                 compressionRatio(t.bytesOutput, t.bytesTotal), result);
        if (finished)
            finished();
    });
}

} // namespace tarnwick::engine
