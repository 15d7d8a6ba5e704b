/*
 * Converts the rename-public-room request to and from an argument list of request id, room id and
 * new name, and builds its log text. fromArgs takes the three items by position. On any failure it
 * logs the list and returns the null request, with room 0 and an empty name. The order toArgs
 * writes in must stay the same as the order fromArgs reads in.
 */
#include "RenamePublicRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

RenamePublicRoomRequest::RenamePublicRoomRequest()
    : Request(NetworkMessageType::RenamePublicRoomRequest)
    , m_roomId(0)
{
}

RenamePublicRoomRequest::RenamePublicRoomRequest(qint32 requestId, qint64 roomId, const QString& roomName)
    : Request(NetworkMessageType::RenamePublicRoomRequest, requestId)
    , m_roomId(roomId)
    , m_roomName(roomName)
{
}

RenamePublicRoomRequest RenamePublicRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QString roomName;
    // Any missing or wrongly typed item sends the whole message to the null request. An empty name
    // that reads correctly still counts as valid.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &roomName)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RenamePublicRoomRequest();
    }
    return RenamePublicRoomRequest(requestId, roomId, roomName);
}

ArgList RenamePublicRoomRequest::toArgs() const
{
    // This appends after the request-id body, so the room id lands at position 1 and the name at
    // position 2, which is what fromArgs expects.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_roomName);
    return args;
}

QString RenamePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RenamePublicRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_roomName"), m_roomName);
    return builder.toString();
}

} // namespace client_server_protocol
