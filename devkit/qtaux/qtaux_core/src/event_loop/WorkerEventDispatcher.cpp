#include "event_loop/WorkerEventDispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/eventfd.h>
#endif

namespace {

qint64 steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int FiredCapacity = 512;

} // namespace

// The wake-up descriptor: readable when another thread posted or asked the
// loop to stop waiting.
class WorkerEventDispatcher::WakeUpHandler final : public IoHandler
{
public:
    explicit WakeUpHandler(WorkerEventDispatcher* dispatcher)
        : m_dispatcher(dispatcher)
    {
    }
    void onIoReady(quint32) override { m_dispatcher->drainWakeUp(); }

private:
    WorkerEventDispatcher* m_dispatcher;
};

// The framework's socket notifiers of one descriptor.
class WorkerEventDispatcher::NotifierSet final : public IoHandler
{
public:
    NotifierSet(WorkerEventDispatcher* dispatcher, int fd)
        : m_dispatcher(dispatcher)
        , m_fd(fd)
    {
    }

    void onIoReady(quint32 events) override
    {
        // A notifier's slot may delete notifiers of this descriptor, and with
        // the last one this set: look again before each delivery.
        if (events & EventLoopBackend::Readable)
            activate(QSocketNotifier::Read);
        if (events & EventLoopBackend::Writable)
            activate(QSocketNotifier::Write);
    }

    QSocketNotifier* notifiers[3] = { nullptr, nullptr, nullptr };
    bool watched = false;

private:
    void activate(QSocketNotifier::Type type)
    {
        const auto it = m_dispatcher->m_notifiers.find(m_fd);
        if (it == m_dispatcher->m_notifiers.end() || it->second.get() != this)
            return;
        QSocketNotifier* notifier = notifiers[type];
        if (!notifier)
            return;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
    }

    WorkerEventDispatcher* m_dispatcher;
    int m_fd;
};

WorkerEventDispatcher::WorkerEventDispatcher(std::unique_ptr<EventLoopBackend> backend, QObject* parent)
    : QAbstractEventDispatcher(parent)
    , m_backend(std::move(backend))
    , m_fired(FiredCapacity)
    , m_wakeUpHandler(std::make_unique<WakeUpHandler>(this))
{
#ifdef Q_OS_LINUX
    m_wakeUpReadFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_wakeUpWriteFd = m_wakeUpReadFd;
#endif
    if (m_wakeUpReadFd < 0) {
        int fds[2];
        if (pipe(fds) == 0) {
            for (int fd : fds) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            m_wakeUpReadFd = fds[0];
            m_wakeUpWriteFd = fds[1];
        }
    }
    if (m_wakeUpReadFd < 0
        || !m_backend->add(m_wakeUpReadFd, EventLoopBackend::Readable, m_wakeUpHandler.get()))
        qCritical() << "Cannot set up the event loop's wake-up descriptor:" << strerror(errno);
}

WorkerEventDispatcher::~WorkerEventDispatcher()
{
    if (m_wakeUpReadFd >= 0) {
        m_backend->remove(m_wakeUpReadFd);
        close(m_wakeUpReadFd);
    }
    if (m_wakeUpWriteFd >= 0 && m_wakeUpWriteFd != m_wakeUpReadFd)
        close(m_wakeUpWriteFd);
}

WorkerEventDispatcher* WorkerEventDispatcher::current()
{
    return qobject_cast<WorkerEventDispatcher*>(QAbstractEventDispatcher::instance());
}

bool WorkerEventDispatcher::watch(int fd, quint32 events, IoHandler* handler)
{
    if (!m_backend->add(fd, events, handler))
        return false;
    // The same address may come back for a new handler within a turn.
    m_goneThisTurn.erase(
        std::remove(m_goneThisTurn.begin(), m_goneThisTurn.end(), handler), m_goneThisTurn.end());
    return true;
}

bool WorkerEventDispatcher::rewatch(int fd, quint32 events, IoHandler* handler)
{
    return m_backend->modify(fd, events, handler);
}

void WorkerEventDispatcher::unwatch(int fd, IoHandler* handler)
{
    m_backend->remove(fd);
    forgetForThisTurn(handler);
}

void WorkerEventDispatcher::forgetForThisTurn(const void* handler)
{
    if (m_dispatching)
        m_goneThisTurn.push_back(handler);
}

bool WorkerEventDispatcher::isGoneThisTurn(const void* handler) const
{
    return std::find(m_goneThisTurn.begin(), m_goneThisTurn.end(), handler) != m_goneThisTurn.end();
}

int WorkerEventDispatcher::addBeforeSleepHook(std::function<void()> hook)
{
    const int id = m_nextHookId++;
    m_beforeSleepHooks.emplace_back(id, std::move(hook));
    return id;
}

void WorkerEventDispatcher::removeBeforeSleepHook(int id)
{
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
            std::function<void()> hook = m_beforeSleepHooks[i].second;
            hook();
        }
    }
    m_beforeSleepHooks.erase(std::remove_if(m_beforeSleepHooks.begin(), m_beforeSleepHooks.end(),
                                 [](const auto& entry) { return !entry.second; }),
        m_beforeSleepHooks.end());
}

bool WorkerEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupted.storeRelaxed(0);
    emit awake();
    QCoreApplication::sendPostedEvents();
    runBeforeSleepHooks();

    const int timeout = waitMillis(flags);
    if (timeout != 0)
        emit aboutToBlock();
    const int count = m_backend->wait(timeout, m_fired.data(), int(m_fired.size()));
    ++m_waitCount;
    bool didWork = dispatchFired(count, flags);
    if (fireDueTimers())
        didWork = true;
    return didWork;
}

int WorkerEventDispatcher::waitMillis(QEventLoop::ProcessEventsFlags flags) const
{
    if (!(flags & QEventLoop::WaitForMoreEvents) || m_interrupted.loadRelaxed())
        return 0;
    if (m_timers.empty())
        return -1;
    qint64 next = LLONG_MAX;
    for (const Timer& timer : m_timers) {
        if (!timer.activating)
            next = std::min(next, timer.dueMillis);
    }
    if (next == LLONG_MAX)
        return -1;
    const qint64 remaining = next - steadyMillis();
    return int(std::clamp<qint64>(remaining, 0, INT_MAX));
}

bool WorkerEventDispatcher::dispatchFired(int count, QEventLoop::ProcessEventsFlags flags)
{
    m_dispatching = true;
    m_goneThisTurn.clear();
    for (int i = 0; i < count; ++i) {
        const EventLoopBackend::Fired& fired = m_fired[size_t(i)];
        if (isGoneThisTurn(fired.data))
            continue;
        auto* handler = static_cast<IoHandler*>(fired.data);
        // The framework's notifiers wait while it excludes them; the owner's
        // own descriptors too, as a nested loop may run inside one of them.
        if ((flags & QEventLoop::ExcludeSocketNotifiers) && handler != m_wakeUpHandler.get())
            continue;
        handler->onIoReady(fired.events);
    }
    m_dispatching = false;
    m_goneThisTurn.clear();
    return count > 0;
}

void WorkerEventDispatcher::drainWakeUp()
{
    char buffer[64];
    while (read(m_wakeUpReadFd, buffer, sizeof buffer) > 0) { }
    // Posts from here on write again; the ones before are sent at the start
    // of the next turn.
    m_wakeUpPending.storeRelease(0);
}

void WorkerEventDispatcher::wakeUp()
{
    if (!m_wakeUpPending.testAndSetAcquire(0, 1))
        return;
    const quint64 one = 1;
    // An eventfd takes 8 bytes; a pipe takes them as well.
    while (write(m_wakeUpWriteFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void WorkerEventDispatcher::interrupt()
{
    m_interrupted.storeRelaxed(1);
    wakeUp();
}

// ---------------------------------------------------------------- notifiers

void WorkerEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    auto& set = m_notifiers[fd];
    if (!set)
        set = std::make_unique<NotifierSet>(this, fd);
    set->notifiers[notifier->type()] = notifier;
    updateNotifierInterest(fd, set.get());
}

void WorkerEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const auto it = m_notifiers.find(fd);
    if (it == m_notifiers.end())
        return;
    NotifierSet* set = it->second.get();
    if (set->notifiers[notifier->type()] == notifier)
        set->notifiers[notifier->type()] = nullptr;
    if (!set->notifiers[0] && !set->notifiers[1] && !set->notifiers[2]) {
        if (set->watched)
            m_backend->remove(fd);
        forgetForThisTurn(set);
        m_notifiers.erase(it);
        return;
    }
    updateNotifierInterest(fd, set);
}

void WorkerEventDispatcher::updateNotifierInterest(int fd, NotifierSet* set)
{
    // Exception notifiers (out-of-band data) are heard as readable.
    const quint32 events
        = ((set->notifiers[QSocketNotifier::Read] || set->notifiers[QSocketNotifier::Exception])
                  ? quint32(EventLoopBackend::Readable)
                  : 0u)
        | (set->notifiers[QSocketNotifier::Write] ? quint32(EventLoopBackend::Writable) : 0u);
    if (!set->watched) {
        set->watched = m_backend->add(fd, events, set);
        if (!set->watched)
            qWarning() << "Cannot watch descriptor" << fd << ":" << strerror(errno);
    } else {
        m_backend->modify(fd, events, set);
    }
}

// ---------------------------------------------------------------- timers

void WorkerEventDispatcher::registerTimer(
    int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    m_timers.push_back(Timer { timerId, interval, timerType, object, steadyMillis() + interval, false });
}

bool WorkerEventDispatcher::unregisterTimer(int timerId)
{
    const auto it
        = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == timerId; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

bool WorkerEventDispatcher::unregisterTimers(QObject* object)
{
    const auto end = std::remove_if(
        m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.object == object; });
    const bool any = end != m_timers.end();
    m_timers.erase(end, m_timers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> WorkerEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> list;
    for (const Timer& t : m_timers) {
        if (t.object == object)
            list.append(TimerInfo(t.id, int(t.interval), t.type));
    }
    return list;
}

int WorkerEventDispatcher::remainingTime(int timerId)
{
    for (const Timer& t : m_timers) {
        if (t.id == timerId)
            return int(std::clamp<qint64>(t.dueMillis - steadyMillis(), 0, INT_MAX));
    }
    return -1;
}

bool WorkerEventDispatcher::fireDueTimers()
{
    if (m_timers.empty())
        return false;
    const qint64 now = steadyMillis();
    std::vector<std::pair<qint64, int>> due;
    for (const Timer& t : m_timers) {
        if (t.dueMillis <= now && !t.activating)
            due.emplace_back(t.dueMillis, t.id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        const int id = entry.second;
        // A handler before this one may have stopped or restarted it.
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
        if (it == m_timers.end() || it->dueMillis > now || it->activating)
            continue;
        // The next period counts from the due time while the loop keeps up,
        // from now when it fell behind.
        it->dueMillis += std::max<qint64>(it->interval, 1);
        if (it->dueMillis <= now)
            it->dueMillis = now + it->interval;
        it->activating = true;
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
        if (it != m_timers.end())
            it->activating = false;
    }
    return !due.empty();
}
