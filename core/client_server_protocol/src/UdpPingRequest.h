#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// A round-trip probe on the UDP media channel; answered at once with
// UdpPingResponse of the same request id.
class UdpPingRequest : public client_server_protocol_impl::RequestIdOnlyRequest<UdpPingRequest,
                           NetworkMessageType::UdpPingRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

class UdpPingResponse
    : public client_server_protocol_impl::PlainResponse<UdpPingResponse, NetworkMessageType::UdpPingResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(UdpPingRequest)
HALVET_NETWORK_MESSAGE_CLASS(UdpPingResponse)

} // namespace client_server_protocol
