#pragma once

#include "NetworkMessageClass.h"
#include "impl/EntityIdResponse.h"

namespace client_server_protocol {

// The id of the private room of the requester and the request's user, or -1 with the error.
class CreatePrivateRoomResponse
    : public client_server_protocol_impl::EntityIdResponse<CreatePrivateRoomResponse,
          NetworkMessageType::CreatePrivateRoomResponse, client_server_protocol_impl::EntityIdItem::Optional>
{
public:
    static constexpr const char* kIdLabel = "m_createdRoomId";

    using EntityIdResponse::EntityIdResponse;

    qint64 createdRoomId() const { return entityId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePrivateRoomResponse)

} // namespace client_server_protocol
