#include "HandshakeRequestHandler.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "HandshakeResponse.h"
#include "ProtocolVersion.h"
#include "ServerPropertyEngine.h"
#include "TcpConnection.h"

namespace network_message_processor_impl {

using namespace client_server_protocol;

Response* HandshakeRequestHandler::handle()
{
    if (TcpConnection* connection = tcpConnection())
        connection->setClientProtocolVersion(m_request.clientProtocolVersion());

    const qint32 version = m_request.clientProtocolVersion();
    ResponseError error;
    if (version < kMinProtocolVersion || version > kMaxProtocolVersion) {
        error = ResponseError(QStringLiteral("Unsupported protocol version provided by client: ")
            + QString::number(version) + QStringLiteral("; while server expects protocol version from ")
            + QString::number(kMinProtocolVersion) + QStringLiteral(" to ")
            + QString::number(kMaxProtocolVersion));
    }
    // Stored on first use and the same ever after: a client tells by it
    // whether it reconnected to the same server.
    const QByteArray serverId = server()->engine()->serverPropertyEngine()->halvetServerId();
    return new HandshakeResponse(m_request.requestId(), error, kMinProtocolVersion, kMaxProtocolVersion,
        HostPort(), serverId, NetworkMessageType::values());
}

} // namespace network_message_processor_impl
