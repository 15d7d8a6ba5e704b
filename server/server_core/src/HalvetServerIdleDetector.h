#pragma once

#include <QObject>

class GreenTimer;
class TcpConnectionPool;

// Ends the process after a number of seconds in which the server had no
// client-protocol connection at all (cloud mode with an idle time-out). Any
// connection in the pool counts as use, logged in or not; Web API sockets,
// sockets still being routed and UDP traffic do not. The count starts anew,
// from the full interval, whenever the last connection goes. Main thread
// only.
class HalvetServerIdleDetector : public QObject
{
    Q_OBJECT

public:
    HalvetServerIdleDetector(int idleTimeoutInSec, TcpConnectionPool* pool, QObject* parent);

    bool isCounting() const;

public slots:
    // Starts the count when the pool is empty, stops it when it is not.
    void checkConnections();
    // Logs "Quit by idle timeout" and quits the event loop.
    void onIdleTimeout();

private:
    TcpConnectionPool* m_pool;
    GreenTimer* m_idleTimer;
};
