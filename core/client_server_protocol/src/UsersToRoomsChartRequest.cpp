/*
 * Builds, reads and prints the request for the users-to-rooms chart. It names the checksum of the
 * chart the client holds. The body is the request id followed by that checksum as one ByteArray
 * item. fromArgs returns the null request when either item is missing or of another type.
 */
#include "UsersToRoomsChartRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UsersToRoomsChartRequest::UsersToRoomsChartRequest()
    : Request(NetworkMessageType::UsersToRoomsChartRequest)
{
}

UsersToRoomsChartRequest::UsersToRoomsChartRequest(qint32 requestId, const QByteArray& slaveChartChecksum)
    : Request(NetworkMessageType::UsersToRoomsChartRequest, requestId)
    , m_slaveChartChecksum(slaveChartChecksum)
{
}

UsersToRoomsChartRequest UsersToRoomsChartRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray slaveChartChecksum;
    // An empty ByteArray item still reads successfully, so a client that holds no chart is
    // accepted here and not rejected as malformed.
    if (!args.get(0, &requestId) || !args.get(1, &slaveChartChecksum)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UsersToRoomsChartRequest();
    }
    // The checksum is passed on unchanged; nothing here checks its length.
    return UsersToRoomsChartRequest(requestId, slaveChartChecksum);
}

ArgList UsersToRoomsChartRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The checksum must follow the request id items, because fromArgs looks for it at index 1.
    args.append(m_slaveChartChecksum);
    return args;
}

QString UsersToRoomsChartRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UsersToRoomsChartRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // Raw bytes are printed as hex, so bytes 0x0a 0xff show as "0aff".
    builder.add(QStringLiteral("m_slaveChartChecksum"), QString::fromLatin1(m_slaveChartChecksum.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
