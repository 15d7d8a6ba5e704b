/*
 * Declares the message pair for deleting the server's crash reports, both built from shared
 * templates: the request carries only its request id, the reply only what PlainResponse holds.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks the server to delete every crash report it wrote.
class DeleteServerCrashReportsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<DeleteServerCrashReportsRequest,
          NetworkMessageType::DeleteServerCrashReportsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

// No members of its own; its constructors come from PlainResponse, given this class and its
// message type.
class DeleteServerCrashReportsResponse
    : public client_server_protocol_impl::PlainResponse<DeleteServerCrashReportsResponse,
          NetworkMessageType::DeleteServerCrashReportsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeleteServerCrashReportsRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeleteServerCrashReportsResponse)

} // namespace client_server_protocol
