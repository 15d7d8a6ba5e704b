#pragma once

#include "Permission.h"

#include <QObject>

class HalvetServer;
class NetworkMessageStatistician;
class RequestHandler;
class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// The admission of each message (see NetworkMessageProcessor) and the
// permission check with its log line. Holds the server and the statistician
// that times every message; no other state. Main thread only.
class NetworkMessageProcessorImpl : public QObject
{
    Q_OBJECT

public:
    NetworkMessageProcessorImpl(HalvetServer* server, QObject* parent);

    HalvetServer* server() const { return m_server; }
    NetworkMessageStatistician* statistician() const { return m_statistician; }

    void onNetworkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection);
    // The checker's decision; a refusal logs a warning naming the operation,
    // the user and the reason.
    Permission checkPermission(const client_server_protocol::NetworkMessage& message, qint64 userId) const;

private:
    void admit(const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection);
    // Connects the handler's response to the connection and starts it.
    static void startHandler(RequestHandler* handler, TcpConnection* connection);

    HalvetServer* m_server;
    NetworkMessageStatistician* m_statistician;
};

} // namespace network_message_processor_impl
