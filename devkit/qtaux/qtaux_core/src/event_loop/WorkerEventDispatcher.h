#pragma once

#include "event_loop/EventLoopBackend.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QAtomicInteger>

#include <functional>
#include <memory>
#include <vector>

namespace qtaux_core_event_loop_impl {
class IoReactor;
class SocketNotifierAdapter;
class TimerTable;
} // namespace qtaux_core_event_loop_impl

// The event loop of a thread that serves many descriptors, in the manner of
// a small reactor. Each turn sends the thread's posted events, runs the
// before-sleep hooks (where owners write what the turn queued, once per
// descriptor), then waits on the backend no longer than until the earliest
// timer, visits only the descriptors that fired, and fires the due timers. A
// wake-up costs in proportion to what is ready, not to what is watched, and
// a thread with nothing ready and nothing due does not wake at all.
//
// It is made of three parts: the reactor (descriptors, the wait, the
// wake-up from other threads), the adapter that serves the framework's
// socket notifiers through the reactor, and the table of the framework's
// timers. So it serves the framework's own users of the loop too (queued
// calls, deferred deletion, timers, socket notifiers) and can be set on a
// QThread before the thread starts (QThread::setEventDispatcher); the
// owner's own descriptors are watched directly with an IoHandler, without a
// framework object per descriptor.
//
// Everything but wakeUp, interrupt and waitCount runs on the dispatcher's
// thread.
class WorkerEventDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT

public:
    // Told what a watched descriptor is ready for (EventLoopBackend::Event
    // bits; an error or hang-up reports HangUp with both others).
    class IoHandler
    {
    public:
        virtual void onIoReady(quint32 events) = 0;

    protected:
        ~IoHandler() = default;
    };

    explicit WorkerEventDispatcher(
        std::unique_ptr<EventLoopBackend> backend = EventLoopBackend::create(), QObject* parent = nullptr);
    ~WorkerEventDispatcher() override;

    // The calling thread's dispatcher when it is one of these; null
    // otherwise.
    static WorkerEventDispatcher* current();

    // Watches `fd` for `events` on behalf of `handler` (not owned; it must be
    // unwatched before it goes). A handler unwatched during a turn is not
    // called again in that turn. Returns false when the backend refuses.
    bool watch(int fd, quint32 events, IoHandler* handler);
    bool rewatch(int fd, quint32 events, IoHandler* handler);
    void unwatch(int fd, IoHandler* handler);

    // Runs `hook` on every turn after the turn's events, before the loop
    // waits again. Returns the id for removeBeforeSleepHook.
    int addBeforeSleepHook(std::function<void()> hook);
    void removeBeforeSleepHook(int id);

    const char* backendName() const;
    // Turns that waited on the backend, for tests and statistics; any thread
    // may ask.
    quint64 waitCount() const { return m_waitCount.loadRelaxed(); }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    // Thread-safe: a write to the wake-up descriptor, at most one pending.
    void wakeUp() override;
    void interrupt() override;

private:
    void runBeforeSleepHooks();

    std::unique_ptr<qtaux_core_event_loop_impl::IoReactor> m_reactor;
    std::unique_ptr<qtaux_core_event_loop_impl::SocketNotifierAdapter> m_notifiers;
    std::unique_ptr<qtaux_core_event_loop_impl::TimerTable> m_timers;
    QAtomicInt m_interrupted;
    std::vector<std::pair<int, std::function<void()>>> m_beforeSleepHooks;
    int m_nextHookId = 1;
    QAtomicInteger<quint64> m_waitCount;
};
