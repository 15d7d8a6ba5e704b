#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Replaces the permissions specific to one room.
class SetSpecificRoomPermissionsRequest : public Request
{
public:
    // The null request: ids 0, every entry Inherited.
    SetSpecificRoomPermissionsRequest();
    SetSpecificRoomPermissionsRequest(
        qint32 requestId, qint64 roomId, const RoomPermissions& specificRoomPermissions);

    qint64 roomId() const { return m_roomId; }
    const RoomPermissions& specificRoomPermissions() const { return m_specificRoomPermissions; }

    // [Int32 request id, Int64 room id, ByteArray set]; later items are
    // ignored. Empty set bytes give every entry Inherited. The null object
    // after a "Wrong args:" line when an item is missing or of another type,
    // or the bytes are no permission set (after the set's own line).
    static SetSpecificRoomPermissionsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    RoomPermissions m_specificRoomPermissions;
};

class SetSpecificRoomPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetSpecificRoomPermissionsResponse,
          NetworkMessageType::SetSpecificRoomPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetSpecificRoomPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetSpecificRoomPermissionsResponse)

} // namespace client_server_protocol
