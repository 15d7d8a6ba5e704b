/*
 * Names the permission-set response for server-wide permissions inside public rooms. It takes its
 * behaviour from PermissionSetResponse, keyed by its own message type and by RoomPermissions.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// The server-wide permissions inside public rooms.
class BasicPublicRoomPermissionsResponse
    : public client_server_protocol_impl::PermissionSetResponse<BasicPublicRoomPermissionsResponse,
          NetworkMessageType::BasicPublicRoomPermissionsResponse, RoomPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicPublicRoomPermissions.toString()";

    using PermissionSetResponse::PermissionSetResponse;

    // Another name for permissions(), the set that the base class holds.
    const RoomPermissions& basicPublicRoomPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPublicRoomPermissionsResponse)

} // namespace client_server_protocol
