#pragma once

#include "event_loop/EventLoopBackend.h"

#include <unordered_map>
#include <vector>

struct pollfd;

namespace qtaux_core_event_loop_impl {

// Any POSIX system: poll(2) over the watched set. The kernel looks at every
// descriptor on each wait, but only the ones that fired are reported.
class PollBackend : public EventLoopBackend
{
public:
    PollBackend();
    ~PollBackend() override;

    bool add(int fd, quint32 events, void* data) override;
    bool modify(int fd, quint32 events, void* data) override;
    void remove(int fd) override;
    int wait(int timeoutMillis, Fired* fired, int capacity) override;
    const char* name() const override { return "poll"; }

private:
    struct Watched;
    std::vector<Watched> m_watched;
    std::vector<pollfd> m_pollfds;
    std::unordered_map<int, size_t> m_indexByFd;
    // Where the next wait starts reporting, so that a long list of ready
    // descriptors is served in turn when they do not all fit.
    size_t m_nextStart = 0;
};

} // namespace qtaux_core_event_loop_impl
