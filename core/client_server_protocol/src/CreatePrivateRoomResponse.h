#pragma once

#include "NetworkMessageClass.h"
#include "impl/CreatedRoomResponse.h"

namespace client_server_protocol {

// The id of the private room of the requester and the request's user, or -1 with the error.
class CreatePrivateRoomResponse
    : public client_server_protocol_impl::CreatedRoomResponse<CreatePrivateRoomResponse,
          NetworkMessageType::CreatePrivateRoomResponse, client_server_protocol_impl::CreatedRoomId::Optional>
{
public:
    using CreatedRoomResponse::CreatedRoomResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePrivateRoomResponse)

} // namespace client_server_protocol
