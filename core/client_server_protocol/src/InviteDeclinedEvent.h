#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"

namespace client_server_protocol {

// Tells the sender of an invite that its recipient declined. This server sends none.
class InviteDeclinedEvent : public client_server_protocol_impl::InviteEvent<InviteDeclinedEvent,
                                NetworkMessageType::InviteDeclinedEvent>
{
public:
    static constexpr const char* kUserLabel = "m_recipientUserId";

    using InviteEvent::InviteEvent;

    qint64 recipientUserId() const { return userId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(InviteDeclinedEvent)

} // namespace client_server_protocol
