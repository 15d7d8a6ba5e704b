/*
 * Builds, parses and prints the request that replaces one user's permission set in one room. On
 * the wire it is the request id, user id, room id and the RoomPermissions bytes, which toArgs
 * writes in the order fromArgs reads them. Both ids are Int64, so swapping them on either side
 * would mix up user and room without any read error.
 */
#include "SetPersonalRoomPermissionsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetPersonalRoomPermissionsRequest::SetPersonalRoomPermissionsRequest()
    : Request(NetworkMessageType::SetPersonalRoomPermissionsRequest)
    , m_userId(0)
    , m_roomId(0)
{
}

SetPersonalRoomPermissionsRequest::SetPersonalRoomPermissionsRequest(
    qint32 requestId, qint64 userId, qint64 roomId, const RoomPermissions& personalRoomPermissions)
    : Request(NetworkMessageType::SetPersonalRoomPermissionsRequest, requestId)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_personalRoomPermissions(personalRoomPermissions)
{
}

SetPersonalRoomPermissionsRequest SetPersonalRoomPermissionsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    const QByteArray bytes = reader.readByteArray();
    RoomPermissions personalRoomPermissions;
    // The byte check runs only when all four reads succeeded. Rejected bytes or any bad item
    // return the null request, whose ids are 0.
    if (reader.hasError() || !RoomPermissions::fromByteArray(bytes, &personalRoomPermissions)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetPersonalRoomPermissionsRequest();
    }
    return SetPersonalRoomPermissionsRequest(requestId, userId, roomId, personalRoomPermissions);
}

ArgList SetPersonalRoomPermissionsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_roomId);
    args.append(m_personalRoomPermissions.toByteArray());
    return args;
}

QString SetPersonalRoomPermissionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetPersonalRoomPermissionsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // Prints the room before the user and leaves out the request id.
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_personalRoomPermissions.toString()"), m_personalRoomPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
