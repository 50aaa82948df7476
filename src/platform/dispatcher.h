#pragma once

// The bridge from an instance's worker thread to its owner thread: a QObject living on the owner
// thread receives queued calls in posting order. Questions wait on a condition until the owner ran
// them; when the instance is being destroyed, waiting stops and questions keep their starting answers.
//
// A call may carry a batch of events (listed entries): the owner raises them one by one from a queue
// of its own, so a handler that runs a nested event loop still sees every later event after the
// earlier ones, as if each had been queued alone. Calls posted while the owner has not yet woken up
// travel together in one queued call.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarnwick {

class DispatchState : public std::enable_shared_from_this<DispatchState> {
public:
    explicit DispatchState(QObject* receiver) : m_receiver(receiver) {}

    // Queues `fn` to run on the receiver's thread. Waits while too many events are undelivered, so
    // a listing of a million entries does not pile up in memory.
    void post(std::function<void()> fn);
    // Queues `count` events: raise(0) ... raise(count - 1) run on the receiver's thread in order.
    void postBatch(std::function<void(size_t)> raise, size_t count);
    // Queues `fn` and waits until it ran (or the instance closes; then false).
    bool postAndWait(std::function<void()> fn);
    // Called on the owner thread when the instance goes: nothing more runs, nobody waits.
    void close();
    bool closed();

private:
    struct Call {
        std::function<void(size_t)> raise;
        size_t count = 1;
        size_t next = 0;
        std::shared_ptr<bool> done;
    };
    // Adds `call` for the owner thread (lock held, released here).
    void enqueue(std::unique_lock<std::mutex>& lock, std::shared_ptr<Call> call);
    // Owner thread: moves what was posted to m_ready.
    void takeIncoming();
    // Owner thread: raises the queued events in order (also when entered again from a handler).
    void drain();
    // Owner thread: queues a call that drains again (one at a time).
    void continueLater();

    QObject* m_receiver;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    size_t m_pending = 0;
    std::vector<std::shared_ptr<Call>> m_incoming; // posted, not yet taken by the owner thread
    bool m_scheduled = false;                      // a queued call will take m_incoming
    std::deque<std::shared_ptr<Call>> m_ready;     // owner thread only
    bool m_continueQueued = false;                 // owner thread only
};

} // namespace tarnwick
