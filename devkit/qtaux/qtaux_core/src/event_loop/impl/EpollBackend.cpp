/*
 * Implements the backend on Linux epoll. Readable and Writable map to EPOLLIN and EPOLLOUT when a
 * descriptor is added or changed. A wait maps the kernel's bits back into Fired entries, which
 * carry the pointer the descriptor was added with. The event array is kept between waits and only
 * grows.
 */
#include "event_loop/impl/EpollBackend.h"

#ifdef Q_OS_LINUX

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace qtaux_core_event_loop_impl {

// epoll_create1 gives -1 on failure, which isValid reports; EPOLL_CLOEXEC keeps the descriptor out
// of child processes.
EpollBackend::EpollBackend()
    : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
}

EpollBackend::~EpollBackend()
{
    if (m_epoll >= 0)
        close(m_epoll);
}

bool EpollBackend::control(int operation, int fd, quint32 events, void* data)
{
    epoll_event event {};
    // With events 0 neither bit is set, yet epoll still reports EPOLLERR and EPOLLHUP, which is
    // how a descriptor watched for nothing learns of a hang-up.
    event.events = ((events & Readable) ? EPOLLIN : 0u) | ((events & Writable) ? EPOLLOUT : 0u);
    event.data.ptr = data;
    return epoll_ctl(m_epoll, operation, fd, &event) == 0;
}

bool EpollBackend::add(int fd, quint32 events, void* data)
{
    return control(EPOLL_CTL_ADD, fd, events, data);
}

bool EpollBackend::modify(int fd, quint32 events, void* data)
{
    return control(EPOLL_CTL_MOD, fd, events, data);
}

void EpollBackend::remove(int fd)
{
    epoll_event unused {};
    // A non-null event is passed to EPOLL_CTL_DEL; the result is ignored, so removing an unwatched
    // descriptor does nothing.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &unused);
}

int EpollBackend::wait(int timeoutMillis, Fired* fired, int capacity)
{
    // A non-positive capacity never reaches epoll_wait, which rejects maxevents below 1.
    if (capacity <= 0)
        return 0;
    if (m_events.size() < size_t(capacity))
        m_events.resize(size_t(capacity));
    const int count = epoll_wait(m_epoll, m_events.data(), capacity, timeoutMillis);
    // An error, EINTR from a signal included, reads as 0 fired, the same as a time-out.
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const quint32 flags = m_events[size_t(i)].events;
        quint32 events = 0;
        // Urgent data (EPOLLPRI) is reported as readable.
        if (flags & (EPOLLIN | EPOLLPRI))
            events |= Readable;
        if (flags & EPOLLOUT)
            events |= Writable;
        // An error or hang-up sets all three bits, so whoever reads or writes next meets the
        // failure.
        if (flags & (EPOLLERR | EPOLLHUP))
            events |= HangUp | Readable | Writable;
        fired[i] = Fired { events, m_events[size_t(i)].data.ptr };
    }
    return count;
}

} // namespace qtaux_core_event_loop_impl

#endif // Q_OS_LINUX
