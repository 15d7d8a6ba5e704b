/*
 * Builds, parses and prints the server's answer to a handshake. fromArgs reads the request id and
 * error, then the required version range and redirect, then the optional server id and type list.
 * It checks the reader once at the end, so any failed read gives the null response. An invalid
 * redirect becomes the null host:port, and the type list is sorted ascending without repeats.
 * toArgs writes all eight items in the order fromArgs reads them.
 */
#include "HandshakeResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/TypeIdLists.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::TypeIdLists;

namespace client_server_protocol {

HandshakeResponse::HandshakeResponse()
    : Response(NetworkMessageType::HandshakeResponse)
    , m_minProtocolVersionSupportedByServer(0)
    , m_maxProtocolVersionSupportedByServer(0)
{
}

HandshakeResponse::HandshakeResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::HandshakeResponse, requestId, error)
    , m_minProtocolVersionSupportedByServer(0)
    , m_maxProtocolVersionSupportedByServer(0)
{
}

HandshakeResponse::HandshakeResponse(qint32 requestId, const ResponseError& error,
    qint16 minProtocolVersionSupportedByServer, qint16 maxProtocolVersionSupportedByServer,
    const HostPort& redirectHostPort, const QByteArray& halvetServerId,
    const QList<qint16>& networkMessageTypesSupportedByServer)
    : Response(NetworkMessageType::HandshakeResponse, requestId, error)
    , m_minProtocolVersionSupportedByServer(minProtocolVersionSupportedByServer)
    , m_maxProtocolVersionSupportedByServer(maxProtocolVersionSupportedByServer)
    , m_redirectHostPort(redirectHostPort)
    , m_halvetServerId(halvetServerId)
    , m_networkMessageTypesSupportedByServer(networkMessageTypesSupportedByServer)
{
}

HandshakeResponse HandshakeResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    // Bad error bytes log their own line and never fail the response.
    const ResponseError error
        = reader.hasError() ? ResponseError() : ResponseError::fromByteArray(errorBytes);
    // These four are read unconditionally, so a body that ends after the error item fails as a
    // whole rather than defaulting the versions.
    const qint16 minVersion = reader.readInt16();
    const qint16 maxVersion = reader.readInt16();
    const QString redirectHost = reader.readString();
    const quint16 redirectPort = reader.readUInt16();
    QByteArray halvetServerId;
    QList<qint16> typeIds;
    // Trace: a body ending after the redirect port gives an empty server id and no types; one
    // ending after the server id gives no types.
    if (reader.hasNext()) {
        halvetServerId = reader.readByteArray();
        if (reader.hasNext()) {
            typeIds = reader.readInt16List();
        }
    }
    if (reader.hasError()) {
        // Unlike HandshakeRequest, this logs the whole argument list.
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return HandshakeResponse();
    }
    const HostPort redirect(redirectHost, redirectPort);
    // Example: types [5, 3, 5] become [3, 5]. A redirect that fails isValid becomes HostPort(),
    // which redirectHostPort() then reports as none.
    return HandshakeResponse(requestId, error, minVersion, maxVersion,
        redirect.isValid() ? redirect : HostPort(), halvetServerId, TypeIdLists::toSortedUnique(typeIds));
}

ArgList HandshakeResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(m_minProtocolVersionSupportedByServer);
    args.append(m_maxProtocolVersionSupportedByServer);
    args.append(m_redirectHostPort.host());
    args.append(m_redirectHostPort.port());
    // The server id is written even when empty, so the identifier item is always present on the
    // wire.
    args.append(m_halvetServerId);
    args.append(m_networkMessageTypesSupportedByServer);
    return args;
}

QString HandshakeResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::HandshakeResponse::toString")),
        Response::toString());
    builder.add(
        QStringLiteral("m_minProtocolVersionSupportedByServer"), m_minProtocolVersionSupportedByServer);
    builder.add(
        QStringLiteral("m_maxProtocolVersionSupportedByServer"), m_maxProtocolVersionSupportedByServer);
    builder.add(QStringLiteral("m_redirectHostPort.toString()"), m_redirectHostPort.toString());
    // The identifier is shown as lower-case hexadecimal, e.g. bytes 0x01 0xAB as 01ab.
    builder.add(
        QStringLiteral("QString(m_halvetServerId.toHex())"), QString::fromLatin1(m_halvetServerId.toHex()));
    builder.add(QStringLiteral("m_networkMessageTypesSupportedByServer"),
        TypeIdLists::toText(m_networkMessageTypesSupportedByServer));
    return builder.toString();
}

} // namespace client_server_protocol
