#pragma once

#include "NetworkMessageClass.h"
#include "impl/CallIdRequest.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Accepts a ringing call on one of the callee's sessions; the caller's
// session is told.
class AcceptCallRequest : public client_server_protocol_impl::CallIdRequest<AcceptCallRequest,
                              NetworkMessageType::AcceptCallRequest>
{
public:
    using CallIdRequest::CallIdRequest;
};

class AcceptCallResponse : public client_server_protocol_impl::PlainResponse<AcceptCallResponse,
                               NetworkMessageType::AcceptCallResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(AcceptCallRequest)
HALVET_NETWORK_MESSAGE_CLASS(AcceptCallResponse)

} // namespace client_server_protocol
