#pragma once

// Shows a status text at most once per interval of a monotonic clock. A run of many small files
// raises far more status events than anyone can read, and laying each text out costs more than
// the file itself; the last value offered is always shown, at the latest one interval later.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace tarnwick {

class StatusThrottle {
public:
    explicit StatusThrottle(int intervalMs = 100) : m_interval(intervalMs) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { flush(); });
    }
    StatusThrottle(const StatusThrottle&) = delete;
    StatusThrottle& operator=(const StatusThrottle&) = delete;

    // Runs `show` now when nothing was shown within the interval, else keeps it (in place of what
    // was kept) for the end of the interval.
    void offer(std::function<void()> show) {
        if (!m_shown.isValid() || m_shown.elapsed() >= m_interval) {
            m_timer.stop();
            m_pending = nullptr;
            m_shown.start();
            show();
            return;
        }
        m_pending = std::move(show);
        if (!m_timer.isActive())
            m_timer.start(int(std::max<qint64>(0, m_interval - m_shown.elapsed())));
    }
    // Shows what is kept, if anything.
    void flush() {
        m_timer.stop();
        if (!m_pending)
            return;
        const std::function<void()> show = std::exchange(m_pending, nullptr);
        m_shown.start();
        show();
    }
    // Forgets what is kept; the next offer shows at once.
    void drop() {
        m_timer.stop();
        m_pending = nullptr;
        m_shown.invalidate();
    }

private:
    int m_interval;
    QElapsedTimer m_shown;
    QTimer m_timer;
    std::function<void()> m_pending;
};

} // namespace tarnwick
