#pragma once

#include "NetworkMessageClass.h"
#include "impl/UserSessionInfoEvent.h"

namespace client_server_protocol {

// Tells a user's clients that one of its sessions was created.
class UserSessionCreatedEvent
    : public client_server_protocol_impl::UserSessionInfoEvent<UserSessionCreatedEvent,
          NetworkMessageType::UserSessionCreatedEvent>
{
public:
    using UserSessionInfoEvent::UserSessionInfoEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSessionCreatedEvent)

} // namespace client_server_protocol
