/*
 * Converts the rooms-by-ids response to and from [request id, room bytes, relation bytes] and
 * builds its log text. Rooms and memberships are each stored in one nested byte array:
 * RoomSerializer handles the rooms, and NetworkMessageUtil handles the user-to-room relations.
 * fromArgs checks the three items first and then decodes both arrays. A failure at any step gives
 * the null response with an empty room set and an empty relation set. The message carries no error
 * item, so every response built here is NoError.
 */
#include "RoomsByRoomIdsResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/RoomSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::NetworkMessageUtil;
using client_server_protocol_impl::RoomSerializer;

namespace client_server_protocol {

RoomsByRoomIdsResponse::RoomsByRoomIdsResponse()
    : Response(NetworkMessageType::RoomsByRoomIdsResponse)
{
}

// The empty ResponseError is NoError. The list has no error slot, so no other outcome can be sent.
RoomsByRoomIdsResponse::RoomsByRoomIdsResponse(
    qint32 requestId, const RoomSet& rooms, const UserToRoomRelationSet& userToRoomRelations)
    : Response(NetworkMessageType::RoomsByRoomIdsResponse, requestId, ResponseError())
    , m_rooms(rooms)
    , m_userToRoomRelations(userToRoomRelations)
{
}

RoomsByRoomIdsResponse RoomsByRoomIdsResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray roomBytes;
    QByteArray relationBytes;
    RoomSet rooms;
    QList<UserToRoomRelation> relations;
    // The || stops at the first failure. The byte arrays are decoded only after all three items
    // have been read, and the relations are decoded only if the rooms decoded.
    if (!args.get(0, &requestId) || !args.get(1, &roomBytes) || !args.get(2, &relationBytes)
        || !RoomSerializer::fromByteArray(roomBytes, &rooms)
        || !NetworkMessageUtil::fromByteArray(relationBytes, &relations)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RoomsByRoomIdsResponse();
    }
    // The relations are decoded as a plain list and then turned into a set. The set is then what
    // userToRoomRelations returns.
    return RoomsByRoomIdsResponse(requestId, rooms, UserToRoomRelationSet(relations));
}

ArgList RoomsByRoomIdsResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Each collection becomes a single byte-array item, so the outer list has three items however
    // many rooms or memberships there are.
    args.append(RoomSerializer::toByteArray(m_rooms));
    args.append(NetworkMessageUtil::toByteArray(m_userToRoomRelations.userToRoomRelations()));
    return args;
}

QString RoomsByRoomIdsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomsByRoomIdsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_rooms.toString()"), m_rooms.toString());
    builder.add(QStringLiteral("m_userToRoomRelations.toString()"), m_userToRoomRelations.toString());
    return builder.toString();
}

} // namespace client_server_protocol
