#include "event_loop/impl/SocketNotifierAdapter.h"

#include "event_loop/impl/IoReactor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

namespace qtaux_core_event_loop_impl {

// The framework's socket notifiers of one descriptor.
class SocketNotifierAdapter::NotifierSet final : public IoReactor::IoHandler
{
public:
    NotifierSet(SocketNotifierAdapter* adapter, int fd)
        : m_adapter(adapter)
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
        const auto it = m_adapter->m_notifiers.find(m_fd);
        if (it == m_adapter->m_notifiers.end() || it->second.get() != this)
            return;
        QSocketNotifier* notifier = notifiers[type];
        if (!notifier)
            return;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
    }

    SocketNotifierAdapter* m_adapter;
    int m_fd;
};

SocketNotifierAdapter::SocketNotifierAdapter(IoReactor* reactor)
    : m_reactor(reactor)
{
}

SocketNotifierAdapter::~SocketNotifierAdapter() = default;

void SocketNotifierAdapter::registerNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    auto& set = m_notifiers[fd];
    if (!set)
        set = std::make_unique<NotifierSet>(this, fd);
    set->notifiers[notifier->type()] = notifier;
    updateInterest(fd, set.get());
}

void SocketNotifierAdapter::unregisterNotifier(QSocketNotifier* notifier)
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
            m_reactor->unwatch(fd, set);
        m_notifiers.erase(it);
        return;
    }
    updateInterest(fd, set);
}

void SocketNotifierAdapter::updateInterest(int fd, NotifierSet* set)
{
    // Exception notifiers (out-of-band data) are heard as readable.
    const quint32 events
        = ((set->notifiers[QSocketNotifier::Read] || set->notifiers[QSocketNotifier::Exception])
                  ? quint32(EventLoopBackend::Readable)
                  : 0u)
        | (set->notifiers[QSocketNotifier::Write] ? quint32(EventLoopBackend::Writable) : 0u);
    if (!set->watched) {
        set->watched = m_reactor->watch(fd, events, set);
        if (!set->watched)
            qWarning() << "Cannot watch descriptor" << fd << ":" << strerror(errno);
    } else {
        m_reactor->rewatch(fd, events, set);
    }
}

} // namespace qtaux_core_event_loop_impl
