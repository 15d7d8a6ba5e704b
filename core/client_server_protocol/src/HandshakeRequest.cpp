/*
 * Builds, parses and prints the client's opening message. fromArgs reads the two required
 * integers, then the optional host and port pair and the optional type list, each only if items
 * remain. It sorts the type list so isCompressionSupportedByClient can search it. toArgs always
 * writes all five items, so a request it produced parses back with every field present.
 */
#include "HandshakeRequest.h"

#include "impl/TypeIdLists.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::TypeIdLists;

namespace client_server_protocol {

HandshakeRequest::HandshakeRequest()
    : Request(NetworkMessageType::HandshakeRequest)
    , m_clientProtocolVersion(0)
{
}

HandshakeRequest::HandshakeRequest(qint32 requestId, qint32 clientProtocolVersion,
    const HostPort& halvetServerHostPort, const QList<qint16>& networkMessageTypesSupportedByClient)
    : Request(NetworkMessageType::HandshakeRequest, requestId)
    , m_clientProtocolVersion(clientProtocolVersion)
    , m_halvetServerHostPort(halvetServerHostPort)
    , m_networkMessageTypesSupportedByClient(networkMessageTypesSupportedByClient)
{
}

bool HandshakeRequest::isCompressionSupportedByClient() const
{
    return TypeIdLists::contains(
        m_networkMessageTypesSupportedByClient, NetworkMessageType::NetworkMessageWithCompressedArgsDataMark);
}

HandshakeRequest HandshakeRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint32 clientProtocolVersion = reader.readInt32();
    QString host;
    quint16 port = 0;
    QList<qint16> typeIds;
    // Trace: [7, 3] stops here with an empty host, port 0 and no types. [7, 3, "h"] reads the host
    // but fails on the missing port, giving the null request.
    if (reader.hasNext()) {
        host = reader.readString();
        port = reader.readUInt16();
        if (reader.hasNext()) {
            typeIds = reader.readInt16List();
        }
    }
    if (reader.hasError()) {
        // Unlike the other messages, the log line is the reader's error text alone, without a dump
        // of the arguments.
        qCritical() << reader.errorText();
        return HandshakeRequest();
    }
    // Sorted once here: the socket worker looks for the compression mark in
    // every handshake it reads.
    return HandshakeRequest(
        requestId, clientProtocolVersion, HostPort(host, port), TypeIdLists::toSortedUnique(typeIds));
}

ArgList HandshakeRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_clientProtocolVersion);
    args.append(m_halvetServerHostPort.host());
    args.append(m_halvetServerHostPort.port());
    // The type list goes out as stored, unsorted if it was given that way.
    args.append(m_networkMessageTypesSupportedByClient);
    return args;
}

QString HandshakeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::HandshakeRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // Prints the request id alongside the null flag.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_clientProtocolVersion"), m_clientProtocolVersion);
    builder.add(QStringLiteral("m_halvetServerHostPort.toString()"), m_halvetServerHostPort.toString());
    builder.add(QStringLiteral("m_networkMessageTypesSupportedByClient"),
        TypeIdLists::toText(m_networkMessageTypesSupportedByClient));
    return builder.toString();
}

} // namespace client_server_protocol
