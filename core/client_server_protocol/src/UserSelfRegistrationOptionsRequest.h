#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the server's self-registration options; answered by
// UserSelfRegistrationOptionsResponse. Needs a session and the permission.
class UserSelfRegistrationOptionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<UserSelfRegistrationOptionsRequest,
          NetworkMessageType::UserSelfRegistrationOptionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationOptionsRequest)

} // namespace client_server_protocol
