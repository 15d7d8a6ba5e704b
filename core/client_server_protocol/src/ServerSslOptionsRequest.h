#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the CA certificate the server uses for TLS instead of its
// self-signed one, with its private key; answered by ServerSslOptionsResponse.
class ServerSslOptionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<ServerSslOptionsRequest,
          NetworkMessageType::ServerSslOptionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerSslOptionsRequest)

} // namespace client_server_protocol
