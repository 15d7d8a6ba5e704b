#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionChangedEvents.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Tells every session the new the basic permissions of private rooms after a
// change.
class BasicPrivateRoomPermissionsChangedEvent
    : public client_server_protocol_impl::PermissionSetChangedEvent<BasicPrivateRoomPermissionsChangedEvent,
          NetworkMessageType::BasicPrivateRoomPermissionsChangedEvent, RoomPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicPrivateRoomPermissions.toString()";

    using PermissionSetChangedEvent::PermissionSetChangedEvent;

    const RoomPermissions& basicPrivateRoomPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPrivateRoomPermissionsChangedEvent)

} // namespace client_server_protocol
