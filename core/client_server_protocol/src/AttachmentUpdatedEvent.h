#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that an attachment changed (state, name, file).
class AttachmentUpdatedEvent : public client_server_protocol_impl::AttachmentEvent<AttachmentUpdatedEvent,
                                   NetworkMessageType::AttachmentUpdatedEvent>
{
public:
    using AttachmentEvent::AttachmentEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentUpdatedEvent)

} // namespace client_server_protocol
