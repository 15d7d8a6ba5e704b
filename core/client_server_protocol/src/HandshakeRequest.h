#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "prime/HostPort.h"

#include <QList>

namespace client_server_protocol {

// The first message of every client connection: the client's protocol
// version, the host:port it dialled and the message types it understands.
// Answered by HandshakeResponse.
class HandshakeRequest : public Request
{
public:
    // The null request: version 0, the null host:port, no types.
    HandshakeRequest();
    // The type list is kept as given; a parsed one is sorted.
    HandshakeRequest(qint32 requestId, qint32 clientProtocolVersion, const HostPort& halvetServerHostPort,
        const QList<qint16>& networkMessageTypesSupportedByClient);

    qint32 clientProtocolVersion() const { return m_clientProtocolVersion; }
    // Carried and printed; the server answers without it.
    const HostPort& halvetServerHostPort() const { return m_halvetServerHostPort; }
    // Ascending without repeats when parsed.
    const QList<qint16>& networkMessageTypesSupportedByClient() const
    {
        return m_networkMessageTypesSupportedByClient;
    }
    // Whether the client listed the compression mark, i.e. accepts compressed
    // messages. A binary search: valid on a parsed request.
    bool isCompressionSupportedByClient() const;

    // [Int32 request id, Int32 version, String host, UInt16 port, Int16List
    // types]; host and port are optional together, the types optional after
    // them. Absent, the host:port is a non-null value with an empty host and
    // port 0, and the list is empty. The list is sorted ascending without
    // repeats. The null object after a critical line of the reader's error
    // text alone when an item that is read is missing or of another type.
    static HandshakeRequest fromArgs(const ArgList& args);
    // Always all five items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint32 m_clientProtocolVersion;
    HostPort m_halvetServerHostPort;
    QList<qint16> m_networkMessageTypesSupportedByClient;
};

HALVET_NETWORK_MESSAGE_CLASS(HandshakeRequest)

} // namespace client_server_protocol
