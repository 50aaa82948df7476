/*
 * Hands calls from a worker thread to the receiver's thread through Qt's event queue, then through
 * a queue of its own that raises events one at a time. A count of undelivered events, guarded by
 * the mutex, holds back a poster that runs too far ahead. Closing wakes every waiter and drops
 * what has not been raised.
 */
#include "platform/dispatcher.h"

#include <QMetaObject>

namespace tarnwick {

namespace {
constexpr size_t kMaxPending = 2000;
}

void DispatchState::deliver(std::shared_ptr<Call> call) {
    // The queued call keeps this state alive: a handler may destroy the instance that owns it.
    QMetaObject::invokeMethod(
        m_receiver,
        [self = shared_from_this(), call = std::move(call)] {
            self->m_ready.push_back(call);
            self->drain();
        },
        Qt::QueuedConnection);
}

void DispatchState::drain() {
    while (!m_ready.empty()) {
        if (closed()) {
            m_ready.clear();
            return;
        }
        // The position is advanced, and a finished call removed, before the handler runs. If
        // raise(0) of three events starts a nested loop, a drain() in there goes on with 1 and 2.
        const std::shared_ptr<Call> call = m_ready.front();
        const size_t index = call->next++;
        const bool last = call->next >= call->count;
        if (last)
            m_ready.pop_front();
        call->raise(index);
        if (!last)
            continue;
        // A batch gives back its room only as a whole, after its last event.
        std::lock_guard lock(m_mutex);
        m_pending -= call->count;
        if (call->done)
            *call->done = true;
        m_changed.notify_all();
    }
}

// The limit is tested before adding: with 1999 pending, a batch of 500 still enters.
void DispatchState::waitForRoom(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_closed || m_pending < kMaxPending; });
    if (!m_closed)
        m_pending += count;
}

void DispatchState::post(std::function<void()> fn) {
    postBatch([fn = std::move(fn)](size_t) { fn(); }, 1);
}

void DispatchState::postBatch(std::function<void(size_t)> raise, size_t count) {
    if (count == 0)
        return;
    waitForRoom(count);
    if (closed())
        return;
    auto call = std::make_shared<Call>();
    call->raise = std::move(raise);
    call->count = count;
    deliver(std::move(call));
}

bool DispatchState::postAndWait(std::function<void()> fn) {
    // Shared with the call, which may outlive this wait after a close. Calling from the receiver's
    // thread would block the thread that must run fn.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        ++m_pending;
    }
    auto call = std::make_shared<Call>();
    call->raise = [fn = std::move(fn)](size_t) { fn(); };
    call->done = done;
    deliver(std::move(call));
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || *done; });
    return *done;
}

void DispatchState::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool DispatchState::closed() {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace tarnwick
