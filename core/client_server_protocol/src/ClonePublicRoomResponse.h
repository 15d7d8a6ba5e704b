#pragma once

#include "NetworkMessageClass.h"
#include "impl/EntityIdResponse.h"

namespace client_server_protocol {

// The id of the room a ClonePublicRoomRequest created, or -1 with the error.
class ClonePublicRoomResponse
    : public client_server_protocol_impl::EntityIdResponse<ClonePublicRoomResponse,
          NetworkMessageType::ClonePublicRoomResponse, client_server_protocol_impl::EntityIdItem::Required>
{
public:
    static constexpr const char* kIdLabel = "m_createdRoomId";

    using EntityIdResponse::EntityIdResponse;

    qint64 createdRoomId() const { return entityId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(ClonePublicRoomResponse)

} // namespace client_server_protocol
