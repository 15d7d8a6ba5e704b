#pragma once

#include "NetworkMessageClass.h"
#include "impl/InviteMessageShapes.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Accepts the invite of a sender into a room. This server has no handler for it.
class AcceptInviteRequest : public client_server_protocol_impl::InviteRequest<AcceptInviteRequest,
                                NetworkMessageType::AcceptInviteRequest>
{
public:
    static constexpr const char* kUserLabel = "m_senderUserId";

    using InviteRequest::InviteRequest;

    qint64 senderUserId() const { return userId(); }
};

class AcceptInviteResponse : public client_server_protocol_impl::PlainResponse<AcceptInviteResponse,
                                 NetworkMessageType::AcceptInviteResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(AcceptInviteRequest)
HALVET_NETWORK_MESSAGE_CLASS(AcceptInviteResponse)

} // namespace client_server_protocol
