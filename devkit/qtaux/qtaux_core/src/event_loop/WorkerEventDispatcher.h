#pragma once

#include "event_loop/EventLoopBackend.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInt>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The event loop of a thread that serves many descriptors, in the manner of
// a small reactor: each turn sends the thread's posted events, runs the
// before-sleep hooks (where owners write what the turn queued, once per
// descriptor), then waits on the backend and visits only the descriptors
// that fired, then the due timers. A wake-up costs in proportion to what is
// ready, not to what is watched.
//
// It serves the framework's own users of the loop too (queued calls,
// deferred deletion, timers, socket notifiers), so it can be set on a QThread
// before the thread starts (QThread::setEventDispatcher). Descriptors of the
// owner's own are watched directly with an IoHandler, without a framework
// object per descriptor.
//
// Everything but wakeUp and interrupt runs on the dispatcher's thread.
class WorkerEventDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT

public:
    // Told what a watched descriptor is ready for (EventLoopBackend::Event
    // bits; an error or hang-up reports both).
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

    const char* backendName() const { return m_backend->name(); }
    // Turns that waited on the backend, for tests and statistics.
    quint64 waitCount() const { return m_waitCount; }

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
    class WakeUpHandler;
    class NotifierSet;
    struct Timer
    {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        qint64 dueMillis;
        bool activating;
    };

    void drainWakeUp();
    void runBeforeSleepHooks();
    int waitMillis(QEventLoop::ProcessEventsFlags flags) const;
    bool dispatchFired(int count, QEventLoop::ProcessEventsFlags flags);
    bool fireDueTimers();
    bool isGoneThisTurn(const void* handler) const;
    void forgetForThisTurn(const void* handler);
    void updateNotifierInterest(int fd, NotifierSet* set);

    std::unique_ptr<EventLoopBackend> m_backend;
    std::vector<EventLoopBackend::Fired> m_fired;
    // Handlers unwatched while a batch of fired descriptors is dispatched:
    // their entries further on in the batch are skipped.
    std::vector<const void*> m_goneThisTurn;
    bool m_dispatching = false;

    int m_wakeUpReadFd = -1;
    int m_wakeUpWriteFd = -1;
    std::unique_ptr<WakeUpHandler> m_wakeUpHandler;
    QAtomicInt m_wakeUpPending;
    QAtomicInt m_interrupted;

    std::unordered_map<int, std::unique_ptr<NotifierSet>> m_notifiers;
    std::vector<Timer> m_timers;
    std::vector<std::pair<int, std::function<void()>>> m_beforeSleepHooks;
    int m_nextHookId = 1;
    quint64 m_waitCount = 0;
};
