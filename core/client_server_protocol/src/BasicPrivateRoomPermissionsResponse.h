/*
 * Names the permission-set response for server-wide permissions inside private rooms. It takes its
 * behaviour from PermissionSetResponse, keyed by its own message type and by RoomPermissions.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// The server-wide permissions inside private rooms.
class BasicPrivateRoomPermissionsResponse
    : public client_server_protocol_impl::PermissionSetResponse<BasicPrivateRoomPermissionsResponse,
          NetworkMessageType::BasicPrivateRoomPermissionsResponse, RoomPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicPrivateRoomPermissions.toString()";

    using PermissionSetResponse::PermissionSetResponse;

    // Another name for permissions(), the set that the base class holds.
    const RoomPermissions& basicPrivateRoomPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPrivateRoomPermissionsResponse)

} // namespace client_server_protocol
