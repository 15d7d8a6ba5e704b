/*
 * Picks the readiness backend: epoll on Linux when its kernel object could be created, and the
 * poll(2) backend otherwise and on every other system.
 */
#include "event_loop/EventLoopBackend.h"

#include "event_loop/impl/PollBackend.h"

#ifdef Q_OS_LINUX
#include "event_loop/impl/EpollBackend.h"
#endif

std::unique_ptr<EventLoopBackend> EventLoopBackend::create()
{
#ifdef Q_OS_LINUX
    auto epoll = std::make_unique<qtaux_core_event_loop_impl::EpollBackend>();
    // isValid is false when epoll_create1 failed; the loop then falls back to poll instead of
    // running without a backend.
    if (epoll->isValid())
        return epoll;
#endif
    return createPortable();
}

std::unique_ptr<EventLoopBackend> EventLoopBackend::createPortable()
{
    return std::make_unique<qtaux_core_event_loop_impl::PollBackend>();
}
