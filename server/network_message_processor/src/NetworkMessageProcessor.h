#pragma once

#include "Permission.h"
#include "RequestResult.h"

#include <QByteArray>
#include <QObject>

class HalvetServer;
class RequestHandler;
class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
class Request;
} // namespace client_server_protocol

namespace network_message_processor_impl {
class NetworkMessageProcessorImpl;
}

// What becomes of every message a client-protocol connection delivers: the
// login-free requests are served at once, everything else needs the
// connection's user session and the permission of its user; granted requests
// go to their handler, six client-to-client messages are relayed, the rest is
// answered with an error. The Web API shares the permission check and the
// handler factories, so both protocols obey one rule set. Built by the
// application after the server, fed by the server's networkMessage signal;
// main thread only.
class NetworkMessageProcessor : public QObject
{
    Q_OBJECT

public:
    // Connects to nothing; the application connects the server's
    // networkMessage to onNetworkMessage.
    NetworkMessageProcessor(HalvetServer* server, QObject* parent);
    ~NetworkMessageProcessor() override;

    HalvetServer* server() const;

    // The decision for a user; a refusal is logged as a warning.
    Permission checkPermission(const client_server_protocol::NetworkMessage& message, qint64 userId) const;
    // The handler of a login-free request (user id -1, no connection, no
    // session), or null for any other type. Neither connected nor started:
    // the caller connects responseCreated, then calls start.
    RequestHandler* createLoginFreeRequestHandler(const client_server_protocol::Request& request) const;
    // The handler of a session request for that user and session (no
    // connection), or null for any other type. Neither connected nor started.
    RequestHandler* createUserRequestHandler(
        const client_server_protocol::Request& request, qint64 userId, const QByteArray& userSessionId) const;

public slots:
    // Admits one message; every answer goes to the connection. The message
    // stays the caller's.
    void onNetworkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection);
    // Reserved: answers every call with no response and "Unsupported".
    RequestResult handleStatelessRequest(const client_server_protocol::Request& request, qint64 userId);

private:
    network_message_processor_impl::NetworkMessageProcessorImpl* m_impl;
};
