#pragma once

// Test helper: the longest event-loop turn of the thread it lives on.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <time.h>

namespace halvet_test {

// Ticks every millisecond and keeps the longest time between two ticks: how
// long the loop went without coming back to its timers, which is what a
// turn that holds the thread costs everything else on it. (A ping would not
// show it where a socket worker answers pings.) It keeps that in the
// thread's own CPU time too: what the turn did, without the time a busy
// machine's scheduler kept the thread waiting, which the wall clock counts.
// Runs from construction.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMillis = std::max(m_longestMillis, m_sinceTick.restart());
            const qint64 cpu = threadCpuNanos();
            m_longestCpuNanos = std::max(m_longestCpuNanos, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
        });
        m_timer.start(1);
        reset();
    }
    // Forgets what was measured; the next gap counts from now.
    void reset()
    {
        m_sinceTick.start();
        m_longestMillis = 0;
        m_cpuAtTick = threadCpuNanos();
        m_longestCpuNanos = 0;
    }
    qint64 longestMillis() const { return m_longestMillis; }
    qint64 longestCpuMillis() const { return m_longestCpuNanos / 1000000; }

private:
    static qint64 threadCpuNanos()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMillis = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_longestCpuNanos = 0;
};

} // namespace halvet_test
