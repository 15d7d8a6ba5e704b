#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionChangedEvents.h"
#include "permissions/GlobalPermissions.h"

namespace client_server_protocol {

// Tells every session the new the server-wide basic permissions outside rooms
// after a change.
class BasicGlobalPermissionsChangedEvent
    : public client_server_protocol_impl::PermissionSetChangedEvent<BasicGlobalPermissionsChangedEvent,
          NetworkMessageType::BasicGlobalPermissionsChangedEvent, GlobalPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicGlobalPermissions.toString()";

    using PermissionSetChangedEvent::PermissionSetChangedEvent;

    const GlobalPermissions& basicGlobalPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicGlobalPermissionsChangedEvent)

} // namespace client_server_protocol
