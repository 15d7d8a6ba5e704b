/*
 * Declares the request that replaces the basic global permissions, and its reply. Templates supply
 * parsing and serialising; this file sets the message types, the GlobalPermissions payload, a
 * label and an accessor.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/GlobalPermissions.h"

namespace client_server_protocol {

// Replaces the server-wide permissions outside rooms.
class SetBasicGlobalPermissionsRequest
    : public client_server_protocol_impl::PermissionSetRequest<SetBasicGlobalPermissionsRequest,
          NetworkMessageType::SetBasicGlobalPermissionsRequest, GlobalPermissions>
{
public:
    // This class is passed to the template as its first argument, so the template can read this
    // label.
    static constexpr const char* kPermissionsLabel = "m_basicGlobalPermissions.toString()";

    using PermissionSetRequest::PermissionSetRequest;

    const GlobalPermissions& basicGlobalPermissions() const { return permissions(); }
};

// PlainResponse supplies every member; this class only fixes the message type.
class SetBasicGlobalPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetBasicGlobalPermissionsResponse,
          NetworkMessageType::SetBasicGlobalPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetBasicGlobalPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetBasicGlobalPermissionsResponse)

} // namespace client_server_protocol
