#pragma once

#include "DeleteUserSessionRequest.h"
#include "RequestHandlerOf.h"
#include "UserSessionInfosRequest.h"

// The sessions a user is logged in with, named towards clients only by the
// hash of their id: listing them, and ending one.
namespace network_message_processor_impl {

// The user's sessions in the pool's order, newest first: id hash, creation
// time, client type and the IPv4 address of the newest connection (0 for
// none). The permission step lets only the user himself and the
// administrators ask.
class UserSessionInfosRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserSessionInfosRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Ends the session with the hash when it is the requester's own or the
// requester is an administrator (its deletion follows on the next event-loop
// turn, after the reply); another user's session is refused with
// "Permission denied.", and an unknown hash answered without error.
class DeleteUserSessionRequestHandler
    : public RequestHandlerOf<client_server_protocol::DeleteUserSessionRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
