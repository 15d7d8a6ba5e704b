/*
 * Turns backend readiness into IoHandler calls on the loop's thread. It owns the backend, a fixed
 * array of fired entries and a wake-up descriptor that is watched through its own handler.
 * waitAndDispatch waits once and calls each fired handler. A handler unwatched mid-dispatch is
 * listed, so later entries of the same batch skip it. wakeUp and drainWakeUp share an atomic
 * pending flag, which allows at most one wake-up write between drains.
 */
#include "event_loop/impl/IoReactor.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/eventfd.h>
#endif

namespace qtaux_core_event_loop_impl {

namespace {

// At most this many descriptors per wait; the backends are level-triggered, so the ones left over
// are still ready on the next wait.
constexpr int FiredCapacity = 512;

} // namespace

// The wake-up descriptor: readable when another thread posted or asked the
// loop to stop waiting.
class IoReactor::WakeUpHandler final : public IoHandler
{
public:
    explicit WakeUpHandler(IoReactor* reactor)
        : m_reactor(reactor)
    {
    }
    // All a wake-up needs is the drain; the work it stands for is done by the rest of the turn.
    void onIoReady(quint32) override { m_reactor->drainWakeUp(); }

private:
    IoReactor* m_reactor;
};

IoReactor::IoReactor(std::unique_ptr<EventLoopBackend> backend)
    : m_backend(std::move(backend))
    , m_fired(FiredCapacity)
    , m_wakeUpHandler(std::make_unique<WakeUpHandler>(this))
{
#ifdef Q_OS_LINUX
    // One eventfd serves as both ends.
    m_wakeUpReadFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_wakeUpWriteFd = m_wakeUpReadFd;
#endif
    // The pipe is used when eventfd is missing or failed; both ends are made non-blocking so that
    // a drain or a write never stalls the loop.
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
    // On failure the reactor still works for descriptors, but wakeUp cannot interrupt a wait.
    if (m_wakeUpReadFd < 0
        || !m_backend->add(m_wakeUpReadFd, EventLoopBackend::Readable, m_wakeUpHandler.get()))
        qCritical() << "Cannot set up the event loop's wake-up descriptor:" << strerror(errno);
}

IoReactor::~IoReactor()
{
    if (m_wakeUpReadFd >= 0) {
        m_backend->remove(m_wakeUpReadFd);
        close(m_wakeUpReadFd);
    }
    // With an eventfd both ends are the same descriptor, so it is closed only once.
    if (m_wakeUpWriteFd >= 0 && m_wakeUpWriteFd != m_wakeUpReadFd)
        close(m_wakeUpWriteFd);
}

bool IoReactor::watch(int fd, quint32 events, IoHandler* handler)
{
    // The backend stores the handler pointer as the data of the fired entry; waitAndDispatch casts
    // it back.
    if (!m_backend->add(fd, events, handler))
        return false;
    // The same address may come back for a new handler within a dispatch.
    m_goneThisDispatch.erase(
        std::remove(m_goneThisDispatch.begin(), m_goneThisDispatch.end(), handler), m_goneThisDispatch.end());
    return true;
}

bool IoReactor::rewatch(int fd, quint32 events, IoHandler* handler)
{
    return m_backend->modify(fd, events, handler);
}

void IoReactor::unwatch(int fd, const IoHandler* handler)
{
    m_backend->remove(fd);
    // Listing only during a dispatch: outside one, no fired entry can still point at the handler.
    if (m_dispatching)
        m_goneThisDispatch.push_back(handler);
}

bool IoReactor::isGoneThisDispatch(const void* handler) const
{
    return std::find(m_goneThisDispatch.begin(), m_goneThisDispatch.end(), handler)
        != m_goneThisDispatch.end();
}

int IoReactor::waitAndDispatch(int timeoutMillis, bool onlyWakeUp)
{
    const int count = m_backend->wait(timeoutMillis, m_fired.data(), int(m_fired.size()));
    m_dispatching = true;
    // The list is cleared before the loop, so it holds only unwatches made by this batch's
    // handlers.
    m_goneThisDispatch.clear();
    for (int i = 0; i < count; ++i) {
        const EventLoopBackend::Fired& fired = m_fired[size_t(i)];
        if (isGoneThisDispatch(fired.data))
            continue;
        auto* handler = static_cast<IoHandler*>(fired.data);
        // Skipped handlers stay ready and fire again on the next wait, once notifiers are no
        // longer excluded.
        if (onlyWakeUp && handler != m_wakeUpHandler.get())
            continue;
        handler->onIoReady(fired.events);
    }
    m_dispatching = false;
    m_goneThisDispatch.clear();
    // The count includes skipped entries and the wake-up entry.
    return count;
}

void IoReactor::drainWakeUp()
{
    char buffer[64];
    // The descriptor is read until it is empty: an eventfd read takes the whole counter, and a
    // pipe may hold more than one write.
    while (read(m_wakeUpReadFd, buffer, sizeof buffer) > 0) { }
    // Wake-ups from here on write again; the posts before are sent at the
    // start of the next turn.
    m_wakeUpPending.storeRelease(0);
}

void IoReactor::wakeUp()
{
    // Only the call that moves the flag from 0 to 1 writes; the others find a write already
    // pending.
    if (!m_wakeUpPending.testAndSetAcquire(0, 1))
        return;
    const quint64 one = 1;
    // An eventfd takes 8 bytes; a pipe takes them as well.
    while (write(m_wakeUpWriteFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

} // namespace qtaux_core_event_loop_impl
