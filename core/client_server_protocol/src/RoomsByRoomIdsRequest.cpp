/*
 * Converts the rooms-by-ids request to and from [request id, Int64List of room ids] and builds its
 * log text. Only fromArgs normalizes the ids: a list that is read back is sorted and has its
 * repeats removed. The public constructor keeps the caller's order. So toArgs sends ids in
 * whatever order they were given, and the receiving side puts them in order.
 */
#include "RoomsByRoomIdsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

RoomsByRoomIdsRequest::RoomsByRoomIdsRequest()
    : Request(NetworkMessageType::RoomsByRoomIdsRequest)
{
}

RoomsByRoomIdsRequest::RoomsByRoomIdsRequest(qint32 requestId, const QList<qint64>& roomIds)
    : Request(NetworkMessageType::RoomsByRoomIdsRequest, requestId)
    , m_roomIds(roomIds)
{
}

RoomsByRoomIdsRequest RoomsByRoomIdsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // Both items are read before the error is checked. hasError then covers a failure in either of
    // them.
    const qint32 requestId = reader.readInt32();
    const QList<qint64> roomIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RoomsByRoomIdsRequest();
    }
    // For example, ids read as [9, 3, 9, 1] are stored as [1, 3, 9]. An empty list stays empty and
    // is still a valid, non-null request.
    return RoomsByRoomIdsRequest(requestId, QListUtil::toSortedUnique(roomIds));
}

ArgList RoomsByRoomIdsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The whole id list goes in as one Int64List item, which matches readInt64List in fromArgs.
    args.append(m_roomIds);
    return args;
}

QString RoomsByRoomIdsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RoomsByRoomIdsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomIds"), m_roomIds);
    return builder.toString();
}

} // namespace client_server_protocol
