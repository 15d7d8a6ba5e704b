#include "green_timer/GreenTimerContext.h"

#include "green_timer/GreenTimer.h"
#include "misc/MonotonicClock.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// One slot per thread; the storage deletes a thread's context on that thread
// when it ends (for the main thread: when the application object goes).
QThreadStorage<GreenTimerContext*>& contextStorage()
{
    static QThreadStorage<GreenTimerContext*> storage;
    return storage;
}

} // namespace

namespace {

// The first grid point strictly after `millis`.
qint64 gridPointAfter(qint64 millis)
{
    qint64 index = millis / GreenTimerContext::TickMillis;
    if (millis % GreenTimerContext::TickMillis < 0)
        --index; // rounds towards minus infinity
    return (index + 1) * GreenTimerContext::TickMillis;
}

// Whether the calling thread's loop is a WorkerEventDispatcher; asked by
// name, so that the scheduler needs nothing of the event loop's code.
bool isWorkerLoop()
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("WorkerEventDispatcher");
}

} // namespace

GreenTimerContext::GreenTimerContext()
    : m_tickTimer(new QTimer(this))
    , m_isTickArmedOnDemand(isWorkerLoop())
{
    connect(m_tickTimer, &QTimer::timeout, this, &GreenTimerContext::onService);
    if (!m_isTickArmedOnDemand) {
        m_tickTimer->start(TickMillis);
        return;
    }
    // Precise: a coarse timer of 20 s or more may be rounded to the second,
    // earlier than the grid point it is armed for.
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    m_tickTimer->setSingleShot(true);
}

GreenTimerContext::~GreenTimerContext()
{
    // Timers that outlive their scheduler must not call back into it.
    for (const auto& entry : m_timers)
        entry.second->m_context = nullptr;
}

GreenTimerContext* GreenTimerContext::current()
{
    QThreadStorage<GreenTimerContext*>& storage = contextStorage();
    if (GreenTimerContext* context = storage.localData())
        return context;
    auto* context = new GreenTimerContext();
    storage.setLocalData(context);
    return context;
}

GreenTimerContext* GreenTimerContext::existing()
{
    QThreadStorage<GreenTimerContext*>& storage = contextStorage();
    return storage.hasLocalData() ? storage.localData() : nullptr;
}

void GreenTimerContext::start(GreenTimer* timer, qint64 interval)
{
    if (timer->m_context && timer->m_context != this) {
        // The other thread owns that entry; touching its map here would race.
        qCritical() << "GreenTimer is armed in another thread;";
        return;
    }
    remove(timer);
    const qint64 due = now() + interval - EarlyMillis;
    // The hint puts the new entry before the equal keys: most recent first.
    m_timers.emplace_hint(m_timers.lower_bound(due), due, timer);
    timer->m_context = this;
    timer->m_dueMillis = due;
    armTick();
}

void GreenTimerContext::armTick()
{
    if (!m_isTickArmedOnDemand)
        return;
    if (m_timers.empty()) {
        // Stopping a timer leaves the tick as it is; one that finds nothing
        // to fire ends here.
        m_tickTimer->stop();
        m_armedTickMillis = NoTick;
        return;
    }
    const qint64 nowMillis = now();
    const qint64 tick = gridPointAfter(std::max(m_timers.begin()->first, nowMillis));
    if (m_tickTimer->isActive() && m_armedTickMillis != NoTick && m_armedTickMillis <= tick)
        return;
    m_armedTickMillis = tick;
    m_tickTimer->start(int(std::min<qint64>(tick - nowMillis, std::numeric_limits<int>::max())));
}

void GreenTimerContext::stop(GreenTimer* timer)
{
    remove(timer);
}

void GreenTimerContext::remove(GreenTimer* timer)
{
    if (timer->m_context != this)
        return;
    auto [it, end] = m_timers.equal_range(timer->m_dueMillis);
    for (; it != end; ++it) {
        if (it->second == timer) {
            m_timers.erase(it);
            break;
        }
    }
    timer->m_context = nullptr;
}

bool GreenTimerContext::contains(const GreenTimer* timer) const
{
    return timer->m_context == this;
}

void GreenTimerContext::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 GreenTimerContext::now() const
{
    return m_clock ? m_clock() : monotonicMillis();
}

void GreenTimerContext::onService()
{
    const qint64 nowMillis = now();
    // Taken out before the first handler runs, so handlers may re-arm or
    // stop freely; held weakly, so a timer that an earlier handler deletes
    // is skipped instead of called.
    QList<QPointer<GreenTimer>> due;
    while (!m_timers.empty() && m_timers.begin()->first < nowMillis) {
        GreenTimer* timer = m_timers.begin()->second;
        m_timers.erase(m_timers.begin());
        timer->m_context = nullptr;
        due.append(timer);
    }
    // The tick that runs the handlers is over, whether it came from the
    // framework timer or was called directly; the next one is armed for
    // what remains, also when a handler throws.
    struct ArmNextTick
    {
        GreenTimerContext* context;
        ~ArmNextTick()
        {
            if (!context->m_isTickArmedOnDemand)
                return;
            context->m_tickTimer->stop();
            context->m_armedTickMillis = NoTick;
            context->armTick();
        }
    } armNextTick { this };
    for (const QPointer<GreenTimer>& timer : std::as_const(due)) {
        if (timer)
            timer->onTimeout();
    }
}
