#pragma once

#include "NetworkMessageClass.h"
#include "impl/CreatedRoomResponse.h"

namespace client_server_protocol {

// The id of a public room named by the request, or -1 with the error.
class CreatePublicRoomResponse
    : public client_server_protocol_impl::CreatedRoomResponse<CreatePublicRoomResponse,
          NetworkMessageType::CreatePublicRoomResponse, client_server_protocol_impl::CreatedRoomId::Required>
{
public:
    using CreatedRoomResponse::CreatedRoomResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePublicRoomResponse)

} // namespace client_server_protocol
