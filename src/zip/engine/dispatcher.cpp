/*
 * Carries calls from a worker thread to the receiver's thread, counting undelivered ones in
 * m_pending under one mutex, with a single condition waking both throttled posters and waiting
 * questions.
 */
#include "zip/engine/dispatcher.h"

#include <QMetaObject>

namespace tarnwick::engine {

namespace {
constexpr int kMaxPending = 2000;
}

void DispatchState::deliver(std::function<void()> fn, std::shared_ptr<bool> done) {
    QMetaObject::invokeMethod(
        m_receiver,
        [this, fn = std::move(fn), done] {
            {
                std::lock_guard lock(m_mutex);
                if (m_closed)
                    return;
            }
            // Runs without the lock, so `fn` may itself call closed() or close() without blocking
            // on the mutex.
            fn();
            std::lock_guard lock(m_mutex);
            --m_pending;
            if (done)
                *done = true;
            m_changed.notify_all();
        },
        Qt::QueuedConnection);
}

void DispatchState::post(std::function<void()> fn) {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || m_pending < kMaxPending; });
        if (m_closed)
            return;
        ++m_pending;
    }
    deliver(std::move(fn), nullptr);
}

// Must not be called on the receiver's thread, which would then wait for a call only it can run.
// Unlike post(), it does not wait for room.
bool DispatchState::postAndWait(std::function<void()> fn) {
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        ++m_pending;
    }
    deliver(std::move(fn), done);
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

} // namespace tarnwick::engine
