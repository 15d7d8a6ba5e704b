#pragma once

#include <memory>
#include <unordered_map>

class QSocketNotifier;

namespace qtaux_core_event_loop_impl {

class IoReactor;

// The framework's socket notifiers on a worker loop: the notifiers of one
// descriptor (read, write, exception) share one watch in the reactor, and
// what fires is delivered to them as the framework's socket-activation
// events. Loop thread only.
class SocketNotifierAdapter
{
public:
    explicit SocketNotifierAdapter(IoReactor* reactor);
    ~SocketNotifierAdapter();

    void registerNotifier(QSocketNotifier* notifier);
    void unregisterNotifier(QSocketNotifier* notifier);

private:
    class NotifierSet;

    void updateInterest(int fd, NotifierSet* set);

    IoReactor* m_reactor;
    std::unordered_map<int, std::unique_ptr<NotifierSet>> m_notifiers;
};

} // namespace qtaux_core_event_loop_impl
