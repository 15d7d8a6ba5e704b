#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the server's health figures, version and load; answered by ServerHealthResponse.
class ServerHealthRequest : public client_server_protocol_impl::RequestIdOnlyRequest<ServerHealthRequest,
                                NetworkMessageType::ServerHealthRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerHealthRequest)

} // namespace client_server_protocol
