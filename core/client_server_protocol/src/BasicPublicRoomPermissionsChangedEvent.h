#pragma once

#include "NetworkMessageClass.h"
#include "impl/PermissionChangedEvents.h"
#include "permissions/RoomPermissions.h"

namespace client_server_protocol {

// Tells every session the new the basic permissions of public rooms after a
// change.
class BasicPublicRoomPermissionsChangedEvent
    : public client_server_protocol_impl::PermissionSetChangedEvent<BasicPublicRoomPermissionsChangedEvent,
          NetworkMessageType::BasicPublicRoomPermissionsChangedEvent, RoomPermissions>
{
public:
    static constexpr const char* kPermissionsLabel = "m_basicPublicRoomPermissions.toString()";

    using PermissionSetChangedEvent::PermissionSetChangedEvent;

    const RoomPermissions& basicPublicRoomPermissions() const { return permissions(); }
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPublicRoomPermissionsChangedEvent)

} // namespace client_server_protocol
