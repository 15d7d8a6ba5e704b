#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that an attachment was created.
class AttachmentCreatedEvent : public client_server_protocol_impl::AttachmentEvent<AttachmentCreatedEvent,
                                   NetworkMessageType::AttachmentCreatedEvent>
{
public:
    using AttachmentEvent::AttachmentEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentCreatedEvent)

} // namespace client_server_protocol
