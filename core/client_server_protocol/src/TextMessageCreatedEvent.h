#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that a text message was posted.
class TextMessageCreatedEvent : public client_server_protocol_impl::TextMessageEvent<TextMessageCreatedEvent,
                                    NetworkMessageType::TextMessageCreatedEvent>
{
public:
    using TextMessageEvent::TextMessageEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageCreatedEvent)

} // namespace client_server_protocol
