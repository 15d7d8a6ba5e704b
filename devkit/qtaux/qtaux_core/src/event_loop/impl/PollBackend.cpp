#include "event_loop/impl/PollBackend.h"

#include <cerrno>
#include <poll.h>

namespace qtaux_core_event_loop_impl {

struct PollBackend::Watched
{
    void* data;
};

PollBackend::PollBackend() = default;
PollBackend::~PollBackend() = default;

namespace {

short pollEvents(quint32 events)
{
    return short(((events & EventLoopBackend::Readable) ? POLLIN : 0)
        | ((events & EventLoopBackend::Writable) ? POLLOUT : 0));
}

} // namespace

bool PollBackend::add(int fd, quint32 events, void* data)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_indexByFd.count(fd)) {
        errno = EEXIST;
        return false;
    }
    m_indexByFd.emplace(fd, m_pollfds.size());
    m_pollfds.push_back(pollfd { fd, pollEvents(events), 0 });
    m_watched.push_back(Watched { data });
    return true;
}

bool PollBackend::modify(int fd, quint32 events, void* data)
{
    const auto it = m_indexByFd.find(fd);
    if (it == m_indexByFd.end()) {
        errno = ENOENT;
        return false;
    }
    m_pollfds[it->second].events = pollEvents(events);
    m_watched[it->second].data = data;
    return true;
}

void PollBackend::remove(int fd)
{
    const auto it = m_indexByFd.find(fd);
    if (it == m_indexByFd.end())
        return;
    const size_t index = it->second;
    const size_t last = m_pollfds.size() - 1;
    if (index != last) {
        m_pollfds[index] = m_pollfds[last];
        m_watched[index] = m_watched[last];
        m_indexByFd[m_pollfds[index].fd] = index;
    }
    m_pollfds.pop_back();
    m_watched.pop_back();
    m_indexByFd.erase(it);
}

int PollBackend::wait(int timeoutMillis, Fired* fired, int capacity)
{
    if (capacity <= 0)
        return 0;
    const int ready = ::poll(m_pollfds.data(), nfds_t(m_pollfds.size()), timeoutMillis);
    if (ready <= 0)
        return 0;
    int count = 0;
    const size_t size = m_pollfds.size();
    const size_t start = size ? m_nextStart % size : 0;
    for (size_t k = 0; k < size && count < capacity; ++k) {
        const size_t i = (start + k) % size;
        const short revents = m_pollfds[i].revents;
        if (!revents)
            continue;
        quint32 events = 0;
        if (revents & (POLLIN | POLLPRI))
            events |= Readable;
        if (revents & POLLOUT)
            events |= Writable;
        if (revents & (POLLERR | POLLHUP | POLLNVAL))
            events |= HangUp | Readable | Writable;
        fired[count++] = Fired { events, m_watched[i].data };
        m_nextStart = i + 1;
    }
    return count;
}

} // namespace qtaux_core_event_loop_impl
