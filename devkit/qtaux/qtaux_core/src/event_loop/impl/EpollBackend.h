#pragma once

#include "event_loop/EventLoopBackend.h"

#ifdef Q_OS_LINUX

#include <vector>

struct epoll_event;

namespace qtaux_core_event_loop_impl {

// Linux: the kernel keeps the interest list, a wait costs in proportion to
// what fired. Level-triggered, like the portable backend.
class EpollBackend : public EventLoopBackend
{
public:
    EpollBackend();
    ~EpollBackend() override;

    bool isValid() const { return m_epoll >= 0; }
    bool add(int fd, quint32 events, void* data) override;
    bool modify(int fd, quint32 events, void* data) override;
    void remove(int fd) override;
    int wait(int timeoutMillis, Fired* fired, int capacity) override;
    const char* name() const override { return "epoll"; }

private:
    bool control(int operation, int fd, quint32 events, void* data);

    int m_epoll = -1;
    std::vector<epoll_event> m_events;
};

} // namespace qtaux_core_event_loop_impl

#endif // Q_OS_LINUX
