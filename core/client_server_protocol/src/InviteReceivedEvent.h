#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"

namespace client_server_protocol {

// Tells a user it was invited into a room. This server sends none.
class InviteReceivedEvent : public client_server_protocol_impl::InviteEvent<InviteReceivedEvent,
                                NetworkMessageType::InviteReceivedEvent>
{
public:
    static constexpr const char* kUserLabel = "m_senderUserId";

    using InviteEvent::InviteEvent;

    qint64 senderUserId() const { return userId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(InviteReceivedEvent)

} // namespace client_server_protocol
