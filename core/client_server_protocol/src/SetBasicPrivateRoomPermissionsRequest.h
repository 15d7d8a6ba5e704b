/*
 * Declares the request that replaces the basic private-room permissions, and its reply. Templates
 * do the parsing and serialising; this file chooses the message types, the RoomPermissions
 * payload, a label and an accessor name.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Replaces the server-wide permissions inside private rooms.
class SetBasicPrivateRoomPermissionsRequest
    : public client_server_protocol_impl::PermissionSetRequest<SetBasicPrivateRoomPermissionsRequest,
          NetworkMessageType::SetBasicPrivateRoomPermissionsRequest, RoomPermissions>
{
public:
    // This class is the template's first argument, so the template can read this label through it.
    static constexpr const char* kPermissionsLabel = "m_basicPrivateRoomPermissions.toString()";

    using PermissionSetRequest::PermissionSetRequest;

    // This is the template's permissions() under this message's own name.
    const RoomPermissions& basicPrivateRoomPermissions() const { return permissions(); }
};

class SetBasicPrivateRoomPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetBasicPrivateRoomPermissionsResponse,
          NetworkMessageType::SetBasicPrivateRoomPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetBasicPrivateRoomPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetBasicPrivateRoomPermissionsResponse)

} // namespace client_server_protocol
