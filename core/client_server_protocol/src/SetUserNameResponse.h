/*
 * Declares the reply to a rename by reusing the generic user-id response template, passing this
 * class and its message type and inheriting its constructors.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/UserIdResponse.h"

namespace client_server_protocol {

// Whether the user was renamed.
class SetUserNameResponse : public client_server_protocol_impl::UserIdResponse<SetUserNameResponse,
                                NetworkMessageType::SetUserNameResponse>
{
public:
    using UserIdResponse::UserIdResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserNameResponse)

} // namespace client_server_protocol
