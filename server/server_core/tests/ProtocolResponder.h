#pragma once

// Stands in for the request side until it exists: answers handshakes and
// pings the way their handlers will (version 21 only, every type id, the
// stored server id; the ping's timestamps), so that the transport can be
// driven end to end. For tests and the load benchmark only.
#include "Engine.h"
#include "HalvetServer.h"
#include "HandshakeRequest.h"
#include "HandshakeResponse.h"
#include "ServerPropertyEngine.h"
#include "TcpConnection.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"

#include <QDateTime>
#include <QObject>

class ProtocolResponder : public QObject
{
public:
    explicit ProtocolResponder(HalvetServer* server)
        : QObject(server)
        , m_serverId(server->engine()->serverPropertyEngine()->halvetServerId())
    {
        connect(server, &HalvetServer::networkMessage, this, &ProtocolResponder::onNetworkMessage);
    }

    int handledCount() const { return m_handledCount; }

private:
    void onNetworkMessage(const client_server_protocol::NetworkMessage& message, TcpConnection* connection)
    {
        using namespace client_server_protocol;
        ++m_handledCount;
        if (message.type() == NetworkMessageType::HandshakeRequest) {
            const auto& request = static_cast<const HandshakeRequest&>(message);
            connection->setClientProtocolVersion(request.clientProtocolVersion());
            const ResponseError error = request.clientProtocolVersion() == 21
                ? ResponseError()
                : ResponseError(QStringLiteral("Unsupported protocol version"));
            connection->sendToClient(HandshakeResponse(
                request.requestId(), error, 21, 21, HostPort(), m_serverId, NetworkMessageType::values()));
        } else if (message.type() == NetworkMessageType::TcpPingRequest) {
            const auto& request = static_cast<const TcpPingRequest&>(message);
            connection->sendToClient(TcpPingResponse(request.requestId(),
                request.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
        }
    }

    QByteArray m_serverId;
    int m_handledCount = 0;
};
