#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Replaces one user's personal permissions in one room.
class SetPersonalRoomPermissionsRequest : public Request
{
public:
    // The null request: ids 0, every entry Inherited.
    SetPersonalRoomPermissionsRequest();
    SetPersonalRoomPermissionsRequest(
        qint32 requestId, qint64 userId, qint64 roomId, const RoomPermissions& personalRoomPermissions);

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    const RoomPermissions& personalRoomPermissions() const { return m_personalRoomPermissions; }

    // [Int32 request id, Int64 user id, Int64 room id, ByteArray set]; later
    // items are ignored. Empty set bytes give every entry Inherited. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type, or the bytes are no permission set (after the set's own line).
    static SetPersonalRoomPermissionsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_roomId;
    RoomPermissions m_personalRoomPermissions;
};

class SetPersonalRoomPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetPersonalRoomPermissionsResponse,
          NetworkMessageType::SetPersonalRoomPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPersonalRoomPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPersonalRoomPermissionsResponse)

} // namespace client_server_protocol
