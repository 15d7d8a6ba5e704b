#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Declines the invite of a sender into a room. This server has no handler for it.
class DeclineInviteRequest : public client_server_protocol_impl::InviteRequest<DeclineInviteRequest,
                                 NetworkMessageType::DeclineInviteRequest>
{
public:
    static constexpr const char* kUserLabel = "m_senderUserId";

    using InviteRequest::InviteRequest;

    qint64 senderUserId() const { return userId(); }
};

class DeclineInviteResponse : public client_server_protocol_impl::PlainResponse<DeclineInviteResponse,
                                  NetworkMessageType::DeclineInviteResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeclineInviteRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeclineInviteResponse)

} // namespace client_server_protocol
