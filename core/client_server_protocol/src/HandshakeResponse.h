#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "prime/HostPort.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol {

// The server's answer to a handshake: the protocol versions it accepts, an
// optional address to use instead, its identifier and the message types it
// knows. A refused version still gets every member, with the error set.
class HandshakeResponse : public Response
{
public:
    // The null response: versions 0, null redirect, no identifier, no types.
    HandshakeResponse();
    // An error response with the members of the null response.
    HandshakeResponse(qint32 requestId, const ResponseError& error);
    // The type list is kept as given.
    HandshakeResponse(qint32 requestId, const ResponseError& error,
        qint16 minProtocolVersionSupportedByServer, qint16 maxProtocolVersionSupportedByServer,
        const HostPort& redirectHostPort, const QByteArray& halvetServerId,
        const QList<qint16>& networkMessageTypesSupportedByServer);

    qint16 minProtocolVersionSupportedByServer() const { return m_minProtocolVersionSupportedByServer; }
    qint16 maxProtocolVersionSupportedByServer() const { return m_maxProtocolVersionSupportedByServer; }
    // Null when there is none.
    const HostPort& redirectHostPort() const { return m_redirectHostPort; }
    const QByteArray& halvetServerId() const { return m_halvetServerId; }
    const QList<qint16>& networkMessageTypesSupportedByServer() const
    {
        return m_networkMessageTypesSupportedByServer;
    }

    // [Int32 request id, ByteArray error, Int16 min, Int16 max, String
    // redirect host, UInt16 redirect port, ByteArray server id, Int16List
    // types]; the identifier is optional, the types optional after it. A
    // redirect that is not a valid host:port reads as the null one; the type
    // list is sorted ascending without repeats. The null object after a
    // "Wrong args:" line when an item that is read is missing or of another
    // type.
    static HandshakeResponse fromArgs(const ArgList& args);
    // Always all eight items; the null redirect as an empty host and port 0.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint16 m_minProtocolVersionSupportedByServer;
    qint16 m_maxProtocolVersionSupportedByServer;
    HostPort m_redirectHostPort;
    QByteArray m_halvetServerId;
    QList<qint16> m_networkMessageTypesSupportedByServer;
};

HALVET_NETWORK_MESSAGE_CLASS(HandshakeResponse)

} // namespace client_server_protocol
