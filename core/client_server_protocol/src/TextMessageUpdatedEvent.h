#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that a text message changed.
class TextMessageUpdatedEvent : public client_server_protocol_impl::TextMessageEvent<TextMessageUpdatedEvent,
                                    NetworkMessageType::TextMessageUpdatedEvent>
{
public:
    using TextMessageEvent::TextMessageEvent;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageUpdatedEvent)

} // namespace client_server_protocol
