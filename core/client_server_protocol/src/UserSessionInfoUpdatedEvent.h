#pragma once

#include "NetworkMessageClass.h"
#include "impl/UserSessionInfoEvent.h"

namespace client_server_protocol {

// Tells a user's clients that the info of one of its sessions changed.
class UserSessionInfoUpdatedEvent
    : public client_server_protocol_impl::UserSessionInfoEvent<UserSessionInfoUpdatedEvent,
          NetworkMessageType::UserSessionInfoUpdatedEvent>
{
public:
    using UserSessionInfoEvent::UserSessionInfoEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSessionInfoUpdatedEvent)

} // namespace client_server_protocol
