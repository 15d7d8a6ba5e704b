#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the ping scores of the connected sessions of the users who share a room with the requester;
// answered by PingScoresResponse.
class PingScoresRequest : public client_server_protocol_impl::RequestIdOnlyRequest<PingScoresRequest,
                              NetworkMessageType::PingScoresRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(PingScoresRequest)

} // namespace client_server_protocol
