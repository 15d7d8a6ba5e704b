/*
 * Names the permission-set response for server-wide permissions outside rooms. It takes its
 * behaviour from PermissionSetResponse, keyed by its own message type and by GlobalPermissions.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionSetMessages.h"
#include "permissions/GlobalPermissions.h"

namespace client_server_protocol {

// The server-wide permissions outside rooms.
class BasicGlobalPermissionsResponse
    : public client_server_protocol_impl::PermissionSetResponse<BasicGlobalPermissionsResponse,
          NetworkMessageType::BasicGlobalPermissionsResponse, GlobalPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicGlobalPermissions.toString()";

    using PermissionSetResponse::PermissionSetResponse;

    // Another name for permissions(), the set that the base class holds.
    const GlobalPermissions& basicGlobalPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicGlobalPermissionsResponse)

} // namespace client_server_protocol
