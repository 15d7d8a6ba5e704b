/*
 * Reads and writes the request naming one room to delete, as a request id and a 64-bit room id.
 * Decoding is all or nothing: any bad item gives the null request with room 0.
 */
#include "DeleteRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

DeleteRoomRequest::DeleteRoomRequest()
    : Request(NetworkMessageType::DeleteRoomRequest)
    , m_roomId(0)
{
}

DeleteRoomRequest::DeleteRoomRequest(qint32 requestId, qint64 roomId)
    : Request(NetworkMessageType::DeleteRoomRequest, requestId)
    , m_roomId(roomId)
{
}

DeleteRoomRequest DeleteRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    // get fails on a missing or mistyped item; the short-circuit means a bad request id skips the
    // room read.
    if (!args.get(0, &requestId) || !args.get(1, &roomId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return DeleteRoomRequest();
    }
    return DeleteRoomRequest(requestId, roomId);
}

ArgList DeleteRoomRequest::toArgs() const
{
    // Appends the room id after the request id, the order fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    return args;
}

QString DeleteRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::DeleteRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

} // namespace client_server_protocol
