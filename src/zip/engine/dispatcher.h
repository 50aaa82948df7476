#pragma once

// The bridge from an instance's worker thread to its owner thread: a QObject living on the owner
// thread receives queued calls in posting order. Questions wait on a condition until the owner ran
// them; when the instance is being destroyed, waiting stops and questions keep their starting answers.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tarnwick::engine {

class DispatchState {
public:
    explicit DispatchState(QObject* receiver) : m_receiver(receiver) {}

    // Queues `fn` to run on the receiver's thread. Waits while too many calls are undelivered, so a
    // listing of a million entries does not pile up in memory.
    void post(std::function<void()> fn);
    // Queues `fn` and waits until it ran (or the instance closes; then false).
    bool postAndWait(std::function<void()> fn);
    // Called on the owner thread when the instance goes: nothing more runs, nobody waits.
    void close();
    bool closed();

private:
    void deliver(std::function<void()> fn, std::shared_ptr<bool> done);

    QObject* m_receiver;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_pending = 0;
};

} // namespace tarnwick::engine
