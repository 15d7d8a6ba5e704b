#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that a text message was deleted.
class TextMessageDeletedEvent
    : public client_server_protocol_impl::DeletedEntityEvent<TextMessageDeletedEvent,
          NetworkMessageType::TextMessageDeletedEvent>
{
public:
    static constexpr const char* kIdLabel = "m_textMessageId";

    using DeletedEntityEvent::DeletedEntityEvent;

    qint64 textMessageId() const { return id(); }
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageDeletedEvent)

} // namespace client_server_protocol
