#include "platform/dispatcher.h"

#include <QMetaObject>

namespace tarnwick {

namespace {
constexpr size_t kMaxPending = 2000;
}

void DispatchState::enqueue(std::unique_lock<std::mutex>& lock, std::shared_ptr<Call> call) {
    m_incoming.push_back(std::move(call));
    const bool schedule = !m_scheduled;
    m_scheduled = true;
    lock.unlock();
    if (!schedule)
        return;
    // One queued call takes everything posted until it runs: a worker that posts faster than the
    // owner thread wakes up costs one wake-up per round, not one per event. The queued call keeps
    // this state alive: a handler may destroy the instance that owns it.
    QMetaObject::invokeMethod(
        m_receiver,
        [self = shared_from_this()] {
            self->takeIncoming();
            self->drain();
        },
        Qt::QueuedConnection);
}

void DispatchState::takeIncoming() {
    std::lock_guard guard(m_mutex);
    for (std::shared_ptr<Call>& c : m_incoming)
        m_ready.push_back(std::move(c));
    m_incoming.clear();
    // From here on a new event is queued again, so that a handler running an event loop of its own
    // still sees it.
    m_scheduled = false;
}

void DispatchState::continueLater() {
    if (m_continueQueued)
        return;
    m_continueQueued = true;
    QMetaObject::invokeMethod(
        m_receiver,
        [self = shared_from_this()] {
            self->m_continueQueued = false;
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
        const std::shared_ptr<Call> call = m_ready.front();
        const size_t index = call->next++;
        const bool last = call->next >= call->count;
        if (last)
            m_ready.pop_front();
        // Events still wait behind this one: should its handler run an event loop of its own (a
        // dialog, a wait), that loop raises them, as it would raise events queued one by one.
        if (!m_ready.empty())
            continueLater();
        call->raise(index);
        if (!last)
            continue;
        std::lock_guard lock(m_mutex);
        m_pending -= call->count;
        if (call->done)
            *call->done = true;
        m_changed.notify_all();
    }
}

void DispatchState::post(std::function<void()> fn) {
    postBatch([fn = std::move(fn)](size_t) { fn(); }, 1);
}

void DispatchState::postBatch(std::function<void(size_t)> raise, size_t count) {
    if (count == 0)
        return;
    auto call = std::make_shared<Call>();
    call->raise = std::move(raise);
    call->count = count;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_closed || m_pending < kMaxPending; });
    if (m_closed)
        return;
    m_pending += count;
    enqueue(lock, std::move(call));
}

bool DispatchState::postAndWait(std::function<void()> fn) {
    auto done = std::make_shared<bool>(false);
    auto call = std::make_shared<Call>();
    call->raise = [fn = std::move(fn)](size_t) { fn(); };
    call->done = done;
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return false;
    ++m_pending;
    enqueue(lock, std::move(call));
    lock.lock();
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
