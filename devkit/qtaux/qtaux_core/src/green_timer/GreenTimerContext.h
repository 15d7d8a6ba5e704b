#pragma once

#include <QObject>

#include <functional>
#include <limits>
#include <map>

class GreenTimer;
class QTimer;

// The per-thread scheduler behind GreenTimer: the armed timers ordered by due
// time and one framework timer for the ticks that fire them, every 50 ms. On
// a thread whose loop is a WorkerEventDispatcher (the socket workers, which
// serve thousands of connections that are mostly idle) the ticks fall on the
// same 50 ms grid of the clock but only on the grid points that have
// something to fire: the framework timer is armed for the first grid point
// after the earliest due time (and after now), so such a thread whose timers
// are all far off sleeps until then instead of waking 20 times a second, and
// one without armed timers does not wake at all. (Elsewhere the tick stays
// periodic: tests there move a replaced clock and count on the next tick
// seeing it.) Each thread gets its own context on first use; it is kept in
// thread-local storage and deleted on that thread when the thread ends, so no
// table is shared between threads and a later thread can never be handed a
// context of a finished one. Timers still armed when the context goes never
// fire.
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

    // Where the tick is armed on demand: the grid point the next tick is
    // armed for; NoTick when none is (always, where the tick is periodic).
    static constexpr qint64 NoTick = std::numeric_limits<qint64>::min();
    qint64 armedTickMillis() const { return m_armedTickMillis; }

public slots:
    // One tick: fires, in ascending due order, every timer due strictly before
    // now, then arms the tick for what remains. A timer that an earlier
    // handler of the same tick destroys is skipped; one that is only stopped
    // or restarted still fires.
    void onService();

private:
    GreenTimerContext();
    // Where the tick is armed on demand: arms the framework timer for the
    // first grid point after both the earliest due time and now, unless it
    // is armed for that point or an earlier one already; stops it when
    // nothing is armed.
    void armTick();

    std::multimap<qint64, GreenTimer*> m_timers;
    Clock m_clock;
    QTimer* m_tickTimer = nullptr;
    qint64 m_armedTickMillis = NoTick;
    const bool m_isTickArmedOnDemand;
};
