/*
 * Declares the logout request and response on the shared shapes for a bare request id and a plain
 * response. It binds each class to its type id so the factory, clone and error-response builder
 * reach them.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Ends the sender's user session.
class LogoutRequest : public client_server_protocol_impl::RequestIdOnlyRequest<LogoutRequest,
                          NetworkMessageType::LogoutRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

class LogoutResponse
    : public client_server_protocol_impl::PlainResponse<LogoutResponse, NetworkMessageType::LogoutResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(LogoutRequest)
HALVET_NETWORK_MESSAGE_CLASS(LogoutResponse)

} // namespace client_server_protocol
