/*
 * Declares the invite request and its reply as thin subclasses of shared templates. Each template
 * takes the class itself and its message type, so reading, writing and logging come from those
 * templates, not from code here.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Invites a user into a room. This server has no handler for it.
class SendInviteRequest : public client_server_protocol_impl::InviteRequest<SendInviteRequest,
                              NetworkMessageType::SendInviteRequest>
{
public:
    static constexpr const char* kUserLabel = "m_recipientUserId";

    using InviteRequest::InviteRequest;

    // Another name for the template's userId().
    qint64 recipientUserId() const { return userId(); }
};

// Adds nothing to PlainResponse but its own message type.
class SendInviteResponse : public client_server_protocol_impl::PlainResponse<SendInviteResponse,
                               NetworkMessageType::SendInviteResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SendInviteRequest)
HALVET_NETWORK_MESSAGE_CLASS(SendInviteResponse)

} // namespace client_server_protocol
