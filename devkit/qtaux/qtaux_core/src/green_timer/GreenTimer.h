#pragma once

#include <QObject>

class GreenTimerContext;

// A light timer for long, coarse time-outs. The timers of a thread share one
// scheduler (GreenTimerContext) that ticks every 50 ms (on a socket worker
// thread only when something is due), so thousands of connection time-outs
// cost one framework timer per thread. A timer started at t with interval i
// is due at t + i - 25 ms and fires on the first tick strictly after that:
// up to 25 ms early or about 25 ms late.
//
// A timer belongs to the thread that starts it: start, stop, isActive and the
// destructor must run on that thread.
class GreenTimer : public QObject
{
    Q_OBJECT

public:
    explicit GreenTimer(QObject* parent = nullptr);
    ~GreenTimer() override;

    qint64 interval() const { return m_interval; }
    // Stores the interval; an armed timer keeps its due time until it is
    // started again.
    void setInterval(qint64 ms) { m_interval = ms; }
    bool isSingleShot() const { return m_singleShot; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }

    // Arms (or re-arms, replacing the due time) in the calling thread's
    // scheduler.
    void start();
    void start(qint64 ms);
    // Disarms; a no-op on an inactive timer.
    void stop();
    bool isActive() const;

    // Called by the scheduler when the timer is due: a repeating timer is
    // armed again first (counted from this tick), then timeout() is emitted.
    void onTimeout();

signals:
    void timeout();

private:
    friend class GreenTimerContext;

    qint64 m_interval = 0;
    bool m_singleShot = false;

    // Scheduler bookkeeping, touched only by the owning thread's context:
    // the context holding the timer (null when inactive) and the due time it
    // was filed under, so disarming finds the entry without a scan.
    GreenTimerContext* m_context = nullptr;
    qint64 m_dueMillis = 0;
};
