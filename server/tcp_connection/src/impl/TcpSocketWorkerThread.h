#pragma once

#include "MonitoredThread.h"

namespace tcp_connection_impl {

class TcpSocketWorker;

// One of the threads that serve client sockets. Their set is process-wide:
// one thread per processor, built on first use and stopped at process exit.
// Each runs its event loop under the execution monitor.
class TcpSocketWorkerThread : public MonitoredThread
{
    Q_OBJECT

public:
    TcpSocketWorkerThread();
    // Asks the event loop to quit and waits for it.
    ~TcpSocketWorkerThread() override;

    // Moves a new worker (with its socket) to a thread of the set chosen at
    // random and queues its start-up there. The worker stays on that thread
    // for its life. Main thread only.
    static void assignWorker(TcpSocketWorker* worker);

    // The number of threads in the set (built on the first call).
    static int threadCount();
};

} // namespace tcp_connection_impl
