#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the server-wide permissions inside private rooms; answered by BasicPrivateRoomPermissionsResponse.
class BasicPrivateRoomPermissionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<BasicPrivateRoomPermissionsRequest,
          NetworkMessageType::BasicPrivateRoomPermissionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(BasicPrivateRoomPermissionsRequest)

} // namespace client_server_protocol
