/*
 * Builds, reads and writes the request that nudges users in a room. fromArgs reads the request id,
 * room id and an Int64 list through an ArgReader, then passes the list through
 * QListUtil::toSortedUnique before building the request. The constructor and toArgs keep whatever
 * order they are given.
 */
#include "SendNudgeRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendNudgeRequest::SendNudgeRequest()
    : Request(NetworkMessageType::SendNudgeRequest)
    , m_roomId(0)
{
}

SendNudgeRequest::SendNudgeRequest(qint32 requestId, qint64 roomId, const QList<qint64>& userIds)
    : Request(NetworkMessageType::SendNudgeRequest, requestId)
    , m_roomId(roomId)
    , m_userIds(userIds)
{
}

SendNudgeRequest SendNudgeRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const QList<qint64> userIds = reader.readInt64List();
    // A single check after all three reads. Any failure drops the partial values and returns the
    // null request, with room 0.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendNudgeRequest();
    }
    // Only requests read from the wire pass through toSortedUnique. A request built directly with
    // [7, 3, 7] keeps that list as given, and toArgs sends it so.
    return SendNudgeRequest(requestId, roomId, QListUtil::toSortedUnique(userIds));
}

ArgList SendNudgeRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_userIds);
    return args;
}

QString SendNudgeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SendNudgeRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_userIds"), m_userIds);
    return builder.toString();
}

} // namespace client_server_protocol
