/*
 * Declares the request that replaces the basic public-room permissions, and its reply. It carries
 * the same RoomPermissions payload as the private-room request; only the message types, the label
 * and the accessor name tell the two apart.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Replaces the server-wide permissions inside public rooms.
class SetBasicPublicRoomPermissionsRequest
    : public client_server_protocol_impl::PermissionSetRequest<SetBasicPublicRoomPermissionsRequest,
          NetworkMessageType::SetBasicPublicRoomPermissionsRequest, RoomPermissions>
{
public:
    // The template reads this label through this class, which is its first argument.
    static constexpr const char* kPermissionsLabel = "m_basicPublicRoomPermissions.toString()";

    using PermissionSetRequest::PermissionSetRequest;

    const RoomPermissions& basicPublicRoomPermissions() const { return permissions(); }
};

class SetBasicPublicRoomPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetBasicPublicRoomPermissionsResponse,
          NetworkMessageType::SetBasicPublicRoomPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetBasicPublicRoomPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetBasicPublicRoomPermissionsResponse)

} // namespace client_server_protocol
