#pragma once

#include <QObject>

#include <functional>
#include <map>

class GreenTimer;
class QTimer;

// The per-thread scheduler behind GreenTimer: one 50 ms framework timer and
// the armed timers ordered by due time. Each thread gets its own context on
// first use; it is kept in thread-local storage and deleted on that thread when
// the thread ends, so no table is shared between threads and a later thread
// can never be handed a context of a finished one. Timers still armed when the
// context goes never fire.
//
// Due times are on a monotonic clock, so a step of the wall clock neither
// stalls the timers nor fires them all at once.
class GreenTimerContext : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 TickMillis = 50;
    // Timers are filed half a tick early so that a timer fires on the tick
    // nearest to its nominal time.
    static constexpr qint64 EarlyMillis = 25;

    ~GreenTimerContext() override;

    // The calling thread's context, created on the first call in that thread.
    static GreenTimerContext* current();
    // The calling thread's context, or null when it has none (no creation).
    static GreenTimerContext* existing();

    // Arms the timer at now + interval - 25, replacing an earlier arming;
    // among equal due times the most recently armed fires first.
    void start(GreenTimer* timer, qint64 interval);
    void stop(GreenTimer* timer);
    void remove(GreenTimer* timer);
    bool contains(const GreenTimer* timer) const;

    // Replaces the clock (tests drive the scheduler with a fake one); an empty
    // clock restores the monotonic system clock.
    void setClock(Clock clock);
    qint64 now() const;

public slots:
    // One tick: fires, in ascending due order, every timer due strictly before
    // now. A timer that an earlier handler of the same tick destroys is
    // skipped; one that is only stopped or restarted still fires.
    void onService();

private:
    GreenTimerContext();

    std::multimap<qint64, GreenTimer*> m_timers;
    Clock m_clock;
    QTimer* m_tickTimer = nullptr;
};
