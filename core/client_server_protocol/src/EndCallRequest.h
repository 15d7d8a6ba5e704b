#pragma once

#include "NetworkMessageClass.h"
#include "impl/CallIdRequest.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Ends a call, or refuses or withdraws a ringing one; the call manager tells
// the sessions concerned why.
class EndCallRequest
    : public client_server_protocol_impl::CallIdRequest<EndCallRequest, NetworkMessageType::EndCallRequest>
{
public:
    using CallIdRequest::CallIdRequest;
};

class EndCallResponse
    : public client_server_protocol_impl::PlainResponse<EndCallResponse, NetworkMessageType::EndCallResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(EndCallRequest)
HALVET_NETWORK_MESSAGE_CLASS(EndCallResponse)

} // namespace client_server_protocol
