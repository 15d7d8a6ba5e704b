#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the server-wide permissions outside rooms; answered by BasicGlobalPermissionsResponse.
class BasicGlobalPermissionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<BasicGlobalPermissionsRequest,
          NetworkMessageType::BasicGlobalPermissionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(BasicGlobalPermissionsRequest)

} // namespace client_server_protocol
