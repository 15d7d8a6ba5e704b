#pragma once

// Test helper: the longest event-loop turn of the thread it lives on.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace halvet_test {

// Ticks every millisecond and keeps the longest time between two ticks: how
// long the loop went without coming back to its timers, which is what a
// turn that holds the thread costs everything else on it. (A ping would not
// show it where a socket worker answers pings.) Runs from construction.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMillis = std::max(m_longestMillis, m_sinceTick.restart());
        });
        m_timer.start(1);
        reset();
    }
    // Forgets what was measured; the next gap counts from now.
    void reset()
    {
        m_sinceTick.start();
        m_longestMillis = 0;
    }
    qint64 longestMillis() const { return m_longestMillis; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMillis = 0;
};

} // namespace halvet_test
