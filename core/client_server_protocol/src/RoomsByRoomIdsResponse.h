#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/RoomSet.h"
#include "sets/UserToRoomRelationSet.h"

namespace client_server_protocol {

// The rooms asked for with their memberships. Carries no error item.
class RoomsByRoomIdsResponse : public Response
{
public:
    // The null response: no rooms, no memberships.
    RoomsByRoomIdsResponse();
    RoomsByRoomIdsResponse(
        qint32 requestId, const RoomSet& rooms, const UserToRoomRelationSet& userToRoomRelations);

    const RoomSet& rooms() const { return m_rooms; }
    const UserToRoomRelationSet& userToRoomRelations() const { return m_userToRoomRelations; }

    // [Int32 request id, ByteArray room list, ByteArray relation list]; later
    // items are ignored. Rooms read back one per id, ascending; relations one
    // per (user, room) pair. Always NoError. The null object after a "Wrong
    // args:" line when an item is missing or of another type, or a list does
    // not read (after that list's own line).
    static RoomsByRoomIdsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    RoomSet m_rooms;
    UserToRoomRelationSet m_userToRoomRelations;
};

HALVET_NETWORK_MESSAGE_CLASS(RoomsByRoomIdsResponse)

} // namespace client_server_protocol
