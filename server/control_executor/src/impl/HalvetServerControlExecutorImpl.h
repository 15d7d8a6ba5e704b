#pragma once

#include "HalvetServerControlExecutor.h"
#include "prime/HostPort.h"

#include <QByteArray>

class QTimer;

namespace halvet_server_control_protocol {
class NetworkMessage;
}

namespace halvet_server_control_executor_impl {

class ClientConnection;
class NetworkMessageProcessor;

// The executor: its connection to the control server, a ping on every
// connection and every 30 seconds, and each message received handed to the
// processor. Main thread only.
class HalvetServerControlExecutorImpl : public HalvetServerControlExecutor
{
    Q_OBJECT
public:
    static constexpr int PingIntervalMillis = 30000;

    HalvetServerControlExecutorImpl(Engine* engine, const HostPort& controlServerHostPort,
        const HostPort& listenHostPort, QObject* parent = nullptr);
    // As above over a connection made by the caller, which the executor
    // takes over (it becomes the executor's child).
    HalvetServerControlExecutorImpl(Engine* engine, ClientConnection* clientConnection,
        const HostPort& listenHostPort, QObject* parent = nullptr);

    void start() override;

    Engine* engine() const { return m_engine; }
    const HostPort& listenHostPort() const { return m_listenHostPort; }
    ClientConnection* clientConnection() const { return m_clientConnection; }

    // Sends the message's byte form; while not connected it is dropped with
    // a critical line.
    void sendMessageToServer(const halvet_server_control_protocol::NetworkMessage& message);

signals:
    // One message received, alive during the emission only. Delivered
    // directly (it cannot be queued).
    void incomingMessage(const halvet_server_control_protocol::NetworkMessage& message);

public slots:
    // Bytes of one frame: the message they make is emitted as
    // incomingMessage; bytes that make none are logged and dropped.
    void onIncomingMessage(const QByteArray& message);
    void onConnectedToServer();
    // A PingRequest with the next request id, now and this process's id.
    void sendPingRequestToServer();

private:
    Engine* m_engine;
    ClientConnection* m_clientConnection;
    HostPort m_listenHostPort;
    NetworkMessageProcessor* m_processor = nullptr;
    QTimer* m_pingTimer = nullptr;
};

} // namespace halvet_server_control_executor_impl
