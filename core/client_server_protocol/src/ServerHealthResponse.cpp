/*
 * Builds, parses and logs the reply with the server's health sample, version, protocol range,
 * uptime, and connection and session counts. The sample travels as one byte array made by
 * ServerHealthSerializer. fromArgs therefore first reads the items and then decodes that array,
 * and a failure at either step gives the null response. toArgs always writes eight items, but
 * fromArgs needs only five, so it also reads bodies that stop after the protocol range.
 */
#include "ServerHealthResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/ServerHealthSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::ServerHealthSerializer;

namespace client_server_protocol {

namespace {

// Bodies longer than this carry the uptime and the two counts.
constexpr qsizetype kItemsWithoutLoad = 7;

} // namespace

// Every number starts at 0; the sample and the version take their own defaults.
ServerHealthResponse::ServerHealthResponse()
    : Response(NetworkMessageType::ServerHealthResponse)
    , m_halvetServerMinProtocolVersion(0)
    , m_halvetServerMaxProtocolVersion(0)
    , m_halvetServerUptimeInMillis(0)
    , m_numberOfTcpConnections(0)
    , m_numberOfUserSessions(0)
{
}

ServerHealthResponse::ServerHealthResponse(qint32 requestId, const HalvetServerHealth& halvetServerHealth,
    const QString& halvetServerVersion, qint16 halvetServerMinProtocolVersion,
    qint16 halvetServerMaxProtocolVersion, qint64 halvetServerUptimeInMillis, qint32 numberOfTcpConnections,
    qint32 numberOfUserSessions)
    : Response(NetworkMessageType::ServerHealthResponse, requestId, ResponseError())
    , m_halvetServerHealth(halvetServerHealth)
    , m_halvetServerVersion(halvetServerVersion)
    , m_halvetServerMinProtocolVersion(halvetServerMinProtocolVersion)
    , m_halvetServerMaxProtocolVersion(halvetServerMaxProtocolVersion)
    , m_halvetServerUptimeInMillis(halvetServerUptimeInMillis)
    , m_numberOfTcpConnections(numberOfTcpConnections)
    , m_numberOfUserSessions(numberOfUserSessions)
{
}

ServerHealthResponse ServerHealthResponse::fromArgs(const ArgList& args)
{
    // These zeros are what a short body leaves in the uptime and both counts, because those reads
    // are skipped.
    qint32 requestId = 0;
    QByteArray healthBytes;
    QString version;
    qint16 minProtocolVersion = 0;
    qint16 maxProtocolVersion = 0;
    qint64 uptimeInMillis = 0;
    qint32 numberOfTcpConnections = 0;
    qint32 numberOfUserSessions = 0;
    // Items 0 to 4 are always required. The last three are read only when the size is above seven.
    // A body of 8 items reads all of them. A body of 5 leaves them at 0, and a body of 6 or 7 also
    // leaves them at 0 and ignores its extra items.
    if (!args.get(0, &requestId) || !args.get(1, &healthBytes) || !args.get(2, &version)
        || !args.get(3, &minProtocolVersion) || !args.get(4, &maxProtocolVersion)
        || (args.size() > kItemsWithoutLoad
            && (!args.get(5, &uptimeInMillis) || !args.get(6, &numberOfTcpConnections)
                || !args.get(7, &numberOfUserSessions)))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ServerHealthResponse();
    }
    HalvetServerHealth health;
    // The items have all read, but the byte array is decoded on its own. If the sample does not
    // decode, everything else that was read is discarded.
    if (!ServerHealthSerializer::fromByteArray(healthBytes, &health)) {
        qCritical() << "Cannot create ChatServerHealth from QByteArray";
        return ServerHealthResponse();
    }
    return ServerHealthResponse(requestId, health, version, minProtocolVersion, maxProtocolVersion,
        uptimeInMillis, numberOfTcpConnections, numberOfUserSessions);
}

ArgList ServerHealthResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The sample is encoded with ServerHealthSerializer, and fromArgs reads it back with that
    // serializer's fromByteArray.
    args.append(ServerHealthSerializer::toByteArray(m_halvetServerHealth));
    args.append(m_halvetServerVersion);
    args.append(m_halvetServerMinProtocolVersion);
    args.append(m_halvetServerMaxProtocolVersion);
    args.append(m_halvetServerUptimeInMillis);
    args.append(m_numberOfTcpConnections);
    args.append(m_numberOfUserSessions);
    return args;
}

QString ServerHealthResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ServerHealthResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_halvetServerHealth.toString()"), m_halvetServerHealth.toString());
    builder.add(QStringLiteral("m_halvetServerVersion"), m_halvetServerVersion);
    builder.add(QStringLiteral("m_halvetServerMinProtocolVersion"), m_halvetServerMinProtocolVersion);
    builder.add(QStringLiteral("m_halvetServerMaxProtocolVersion"), m_halvetServerMaxProtocolVersion);
    builder.add(QStringLiteral("m_halvetServerUptimeInMillis"), m_halvetServerUptimeInMillis);
    builder.add(QStringLiteral("m_numberOfTcpConnections"), m_numberOfTcpConnections);
    builder.add(QStringLiteral("m_numberOfUserSessions"), m_numberOfUserSessions);
    return builder.toString();
}

} // namespace client_server_protocol
