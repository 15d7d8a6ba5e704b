#pragma once

#include "event_loop/EventLoopBackend.h"
#include "event_loop/WorkerEventDispatcher.h"

#include <QAtomicInt>

#include <memory>
#include <vector>

namespace qtaux_core_event_loop_impl {

// The descriptor half of a worker loop: which descriptors are watched for
// what and by whom, one wait on the backend, and a call to the handler of
// each descriptor that fired, and only those. It also owns the wake-up
// descriptor through which other threads end a wait. Everything but wakeUp
// runs on the loop's thread.
class IoReactor
{
public:
    using IoHandler = WorkerEventDispatcher::IoHandler;

    explicit IoReactor(std::unique_ptr<EventLoopBackend> backend);
    ~IoReactor();

    // Returns false when the backend refuses (errno tells why). A handler
    // unwatched while the fired descriptors are being dispatched is not
    // called again in that dispatch.
    bool watch(int fd, quint32 events, IoHandler* handler);
    bool rewatch(int fd, quint32 events, IoHandler* handler);
    void unwatch(int fd, const IoHandler* handler);

    // Waits at most timeoutMillis (-1: without limit) and calls the handlers
    // of what fired; with onlyWakeUp, the owners' handlers wait for a later
    // turn (a nested loop that excludes socket notifiers). Returns how many
    // descriptors fired.
    int waitAndDispatch(int timeoutMillis, bool onlyWakeUp);

    // Thread-safe: ends the current or the next wait; at most one write is
    // pending at a time.
    void wakeUp();

    const char* backendName() const { return m_backend->name(); }

private:
    class WakeUpHandler;

    void drainWakeUp();
    bool isGoneThisDispatch(const void* handler) const;

    std::unique_ptr<EventLoopBackend> m_backend;
    std::vector<EventLoopBackend::Fired> m_fired;
    // Handlers unwatched while a batch of fired descriptors is dispatched:
    // their entries further on in the batch are skipped.
    std::vector<const void*> m_goneThisDispatch;
    bool m_dispatching = false;

    int m_wakeUpReadFd = -1;
    int m_wakeUpWriteFd = -1;
    std::unique_ptr<WakeUpHandler> m_wakeUpHandler;
    QAtomicInt m_wakeUpPending;
};

} // namespace qtaux_core_event_loop_impl
