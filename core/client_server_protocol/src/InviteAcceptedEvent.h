#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"

namespace client_server_protocol {

// Tells the sender of an invite that its recipient accepted. This server sends none.
class InviteAcceptedEvent : public client_server_protocol_impl::InviteEvent<InviteAcceptedEvent,
                                NetworkMessageType::InviteAcceptedEvent>
{
public:
    static constexpr const char* kUserLabel = "m_recipientUserId";

    using InviteEvent::InviteEvent;

    qint64 recipientUserId() const { return userId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(InviteAcceptedEvent)

} // namespace client_server_protocol
