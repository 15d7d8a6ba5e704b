/*
 * Detects stalls of the owning thread's event loop. A precise timer ticks every 100 ms, and each
 * tick compares the clock with the time of the previous tick, so only the lateness beyond the
 * interval is measured.
 */
#include "prime/EventLoopFreezeLogger.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

namespace {
constexpr int kIntervalMillis = 100;
// Ticks are never exact; only a delay beyond this much counts as a freeze.
constexpr qint64 kToleranceMillis = 100;
} // namespace

EventLoopFreezeLogger::EventLoopFreezeLogger(QObject* parent)
    : EventLoopFreezeLogger(MillisClock::Source(), parent)
{
}

EventLoopFreezeLogger::EventLoopFreezeLogger(MillisClock::Source utcMillisClock, QObject* parent)
    : QObject(parent)
    , m_clock(MillisClock::Utc, std::move(utcMillisClock))
    , m_lastTickUtcMillis(m_clock.nowMillis())
    , m_timer(new QTimer(this))
{
    // A precise timer keeps ordinary jitter well under the 100 ms tolerance, so normal ticks stay
    // silent.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &EventLoopFreezeLogger::onService);
    m_timer->setInterval(kIntervalMillis);
    m_timer->start();
}

void EventLoopFreezeLogger::onService()
{
    const qint64 now = m_clock.nowMillis();
    // For example, a previous tick at 1000 and this one at 1350 give 350 - 100 = 250, which is
    // over the tolerance and is logged as 250.
    const qint64 delay = now - m_lastTickUtcMillis - kIntervalMillis;
    m_lastTickUtcMillis = now;
    if (delay > kToleranceMillis) {
        qWarning() << "Freeze for" << delay << "millis in" << QThread::currentThread()->objectName();
    }
}
