/*
 * A QAbstractEventDispatcher that hands each concern to one part. Descriptors, the wait and
 * cross-thread wake-ups go to IoReactor. Framework socket notifiers go to SocketNotifierAdapter,
 * which is built over the same reactor. Timers go to TimerTable. processEvents drives a turn. It
 * sends posted events, runs the before-sleep hooks and waits on the reactor until the earliest
 * timer. Then it fires the due timers. interrupt and wakeUp reach the turn from other threads
 * through an atomic flag and the reactor's wake-up descriptor.
 */
#include "event_loop/WorkerEventDispatcher.h"

#include "event_loop/impl/IoReactor.h"
#include "event_loop/impl/SocketNotifierAdapter.h"
#include "event_loop/impl/TimerTable.h"

#include <QCoreApplication>

#include <algorithm>

using qtaux_core_event_loop_impl::IoReactor;
using qtaux_core_event_loop_impl::SocketNotifierAdapter;
using qtaux_core_event_loop_impl::TimerTable;

// Members are built in declaration order, and the adapter takes the reactor's raw pointer, so the
// reactor must be declared, and therefore built, before it.
WorkerEventDispatcher::WorkerEventDispatcher(std::unique_ptr<EventLoopBackend> backend, QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_reactor(std::make_unique<IoReactor>(std::move(backend)))
    , m_notifiers(std::make_unique<SocketNotifierAdapter>(m_reactor.get()))
    , m_timers(std::make_unique<TimerTable>())
{
}

WorkerEventDispatcher::~WorkerEventDispatcher() = default;

WorkerEventDispatcher* WorkerEventDispatcher::current()
{
    // qobject_cast gives null when the calling thread uses another kind of dispatcher or none.
    return qobject_cast<WorkerEventDispatcher*>(QAbstractEventDispatcher::instance());
}

bool WorkerEventDispatcher::watch(int fd, quint32 events, IoHandler* handler)
{
    return m_reactor->watch(fd, events, handler);
}

bool WorkerEventDispatcher::rewatch(int fd, quint32 events, IoHandler* handler)
{
    return m_reactor->rewatch(fd, events, handler);
}

void WorkerEventDispatcher::unwatch(int fd, IoHandler* handler)
{
    m_reactor->unwatch(fd, handler);
}

const char* WorkerEventDispatcher::backendName() const
{
    return m_reactor->backendName();
}

int WorkerEventDispatcher::addBeforeSleepHook(std::function<void()> hook)
{
    // Ids only grow from 1, so an id is never handed out twice and a removed one cannot match a
    // later hook.
    const int id = m_nextHookId++;
    m_beforeSleepHooks.emplace_back(id, std::move(hook));
    return id;
}

void WorkerEventDispatcher::removeBeforeSleepHook(int id)
{
    // The entry is emptied, not erased, so a hook that removes itself or another one mid-run does
    // not shift the indices that runBeforeSleepHooks is walking.
    for (auto& entry : m_beforeSleepHooks) {
        if (entry.first == id)
            entry.second = nullptr; // dropped after the current run of the hooks
    }
}

void WorkerEventDispatcher::runBeforeSleepHooks()
{
    // By index: a hook may add another one.
    for (size_t i = 0; i < m_beforeSleepHooks.size(); ++i) {
        if (m_beforeSleepHooks[i].second) {
            // A copy is called, not the element: a hook that adds another can reallocate the
            // vector, and a hook that removes itself empties its own entry while it is running.
            std::function<void()> hook = m_beforeSleepHooks[i].second;
            hook();
        }
    }
    // Emptied entries are erased only now, after the whole run.
    m_beforeSleepHooks.erase(std::remove_if(m_beforeSleepHooks.begin(), m_beforeSleepHooks.end(),
                                 [](const auto& entry) { return !entry.second; }),
        m_beforeSleepHooks.end());
}

bool WorkerEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // It is cleared at the start of the turn, so an interrupt that arrives during this turn's
    // posted events or hooks still keeps this turn from blocking.
    m_interrupted.storeRelaxed(0);
    emit awake();
    QCoreApplication::sendPostedEvents();
    runBeforeSleepHooks();

    int timeout = 0;
    // The wait is only as long as the timer table allows when the caller wants to block and nobody
    // has interrupted; otherwise the backend is polled without waiting.
    if ((flags & QEventLoop::WaitForMoreEvents) && !m_interrupted.loadRelaxed())
        timeout = m_timers->waitMillis();
    // -1 (no limit) also counts as blocking here; only a zero wait skips the signal.
    if (timeout != 0)
        emit aboutToBlock();
    // The framework's notifiers wait while it excludes them; the owner's own
    // descriptors too, as a nested loop may run inside one of them.
    const int fired = m_reactor->waitAndDispatch(timeout, flags & QEventLoop::ExcludeSocketNotifiers);
    // It is counted after each wait, including zero-length polls.
    m_waitCount.fetchAndAddRelaxed(1);
    const bool timersFired = m_timers->fireDue();
    // The wake-up descriptor counts among the fired ones, so a turn woken only from another thread
    // still reports that it did something.
    return fired > 0 || timersFired;
}

void WorkerEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    m_notifiers->registerNotifier(notifier);
}

void WorkerEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    m_notifiers->unregisterNotifier(notifier);
}

void WorkerEventDispatcher::registerTimer(
    int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    m_timers->registerTimer(timerId, interval, timerType, object);
}

bool WorkerEventDispatcher::unregisterTimer(int timerId)
{
    return m_timers->unregisterTimer(timerId);
}

bool WorkerEventDispatcher::unregisterTimers(QObject* object)
{
    return m_timers->unregisterTimers(object);
}

QList<QAbstractEventDispatcher::TimerInfo> WorkerEventDispatcher::registeredTimers(QObject* object) const
{
    return m_timers->registeredTimers(object);
}

int WorkerEventDispatcher::remainingTime(int timerId)
{
    return m_timers->remainingTime(timerId);
}

void WorkerEventDispatcher::wakeUp()
{
    m_reactor->wakeUp();
}

void WorkerEventDispatcher::interrupt()
{
    // The flag is set before the wake-up, so the woken turn, or the next one, sees it when
    // choosing its time-out.
    m_interrupted.storeRelaxed(1);
    wakeUp();
}
