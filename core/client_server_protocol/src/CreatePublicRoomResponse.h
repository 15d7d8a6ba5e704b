#pragma once

#include "NetworkMessageClass.h"
#include "impl/EntityIdResponse.h"

namespace client_server_protocol {

// The id of a public room named by the request, or -1 with the error.
class CreatePublicRoomResponse
    : public client_server_protocol_impl::EntityIdResponse<CreatePublicRoomResponse,
          NetworkMessageType::CreatePublicRoomResponse, client_server_protocol_impl::EntityIdItem::Required>
{
public:
    static constexpr const char* kIdLabel = "m_createdRoomId";

    using EntityIdResponse::EntityIdResponse;

    qint64 createdRoomId() const { return entityId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePublicRoomResponse)

} // namespace client_server_protocol
