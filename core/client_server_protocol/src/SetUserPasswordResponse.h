/*
 * Declares the reply to a password change as the generic user-id response instantiated for this
 * class and its message type, inheriting its constructors unchanged.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/UserIdResponse.h"

namespace client_server_protocol {

// Whether the user's password was changed.
class SetUserPasswordResponse : public client_server_protocol_impl::UserIdResponse<SetUserPasswordResponse,
                                    NetworkMessageType::SetUserPasswordResponse>
{
public:
    using UserIdResponse::UserIdResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserPasswordResponse)

} // namespace client_server_protocol
