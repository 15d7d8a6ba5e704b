#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the server-wide permissions inside public rooms; answered by BasicPublicRoomPermissionsResponse.
class BasicPublicRoomPermissionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<BasicPublicRoomPermissionsRequest,
          NetworkMessageType::BasicPublicRoomPermissionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPublicRoomPermissionsRequest)

} // namespace client_server_protocol
