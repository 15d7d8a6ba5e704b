#pragma once

#include <QObject>

class Engine;
class HostPort;

// The control channel of cloud mode: keeps one outgoing TLS connection to the
// control server, pings it every 30 seconds, answers its requests for the
// server's process information and creates or updates an administrator
// account on its command. Reconnects by itself for as long as it lives; the
// rest of the server does not depend on it. Main thread only.
class HalvetServerControlExecutor : public QObject
{
    Q_OBJECT
public:
    // A new executor owned by `parent`, talking to the control server at
    // `controlServerHostPort` and carrying out its commands on `engine` (not
    // owned; must outlive the executor). `listenHostPort` is the address the
    // server's TCP listener is bound to, reported to the control server.
    // Nothing connects before start().
    static HalvetServerControlExecutor* create(Engine* engine, const HostPort& controlServerHostPort,
        const HostPort& listenHostPort, QObject* parent);

    // Begins connecting. An invalid control-server address logs a critical
    // line and leaves the executor idle for good.
    virtual void start() = 0;

protected:
    explicit HalvetServerControlExecutor(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
