#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks, before any login, whether people may register themselves and whether
// they must verify an e-mail address; answered by
// UserSelfRegistrationRequirementsResponse.
class UserSelfRegistrationRequirementsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<UserSelfRegistrationRequirementsRequest,
          NetworkMessageType::UserSelfRegistrationRequirementsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationRequirementsRequest)

} // namespace client_server_protocol
