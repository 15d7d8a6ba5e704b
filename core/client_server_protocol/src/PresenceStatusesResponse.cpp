/*
 * Answers a presence request with the request id and the user-to-status map, packed by
 * NetworkMessageUtil into one ByteArray item. The constructor always passes a default
 * ResponseError. toString puts the map in braces after the Response fields.
 */
#include "PresenceStatusesResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QStringList>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::NetworkMessageUtil;

namespace client_server_protocol {

PresenceStatusesResponse::PresenceStatusesResponse()
    : Response(NetworkMessageType::PresenceStatusesResponse)
{
}

// The error is always the default ResponseError(); no error item exists in the body to carry any
// other.
PresenceStatusesResponse::PresenceStatusesResponse(
    qint32 requestId, const QMap<qint64, PresenceStatus>& presenceStatuses)
    : Response(NetworkMessageType::PresenceStatusesResponse, requestId, ResponseError())
    , m_presenceStatuses(presenceStatuses)
{
}

PresenceStatusesResponse PresenceStatusesResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray mapBytes;
    QMap<qint64, PresenceStatus> presenceStatuses;
    // The three checks run in order and stop at the first failure, so the map is decoded only when
    // both items were read.
    if (!args.get(0, &requestId) || !args.get(1, &mapBytes)
        || !NetworkMessageUtil::fromByteArray(mapBytes, &presenceStatuses)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PresenceStatusesResponse();
    }
    return PresenceStatusesResponse(requestId, presenceStatuses);
}

ArgList PresenceStatusesResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Follows the request id items from requestIdArgs, matching index 1 in fromArgs.
    args.append(NetworkMessageUtil::toByteArray(m_presenceStatuses));
    return args;
}

QString PresenceStatusesResponse::toString() const
{
    // The entries are joined before the builder is made, so the whole map becomes one labelled
    // value rather than one pair per user.
    QStringList entries;
    for (auto it = m_presenceStatuses.cbegin(); it != m_presenceStatuses.cend(); ++it) {
        entries.append(QString::number(it.key()) + QLatin1Char(':') + it.value().name());
    }
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PresenceStatusesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_presenceStatuses"),
        QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}'));
    return builder.toString();
}

} // namespace client_server_protocol
