/*
 * Declares the attachment-deleted event as a DeletedEntityEvent parameterised by itself and its
 * message type. It inherits the base's constructors and exposes the base's id as the attachment
 * id.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/ContentEvents.h"

namespace client_server_protocol {

// Tells the users concerned that an attachment was deleted.
class AttachmentDeletedEvent : public client_server_protocol_impl::DeletedEntityEvent<AttachmentDeletedEvent,
                                   NetworkMessageType::AttachmentDeletedEvent>
{
public:
    static constexpr const char* kIdLabel = "m_attachmentId";

    using DeletedEntityEvent::DeletedEntityEvent;

    qint64 attachmentId() const { return id(); }
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentDeletedEvent)

} // namespace client_server_protocol
