#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomSettingFlagRequest.h"

namespace client_server_protocol {

// Sets whether the room's users may leave it by themselves.
class SetCanUsersSelfRemoveFromRoomRequest
    : public client_server_protocol_impl::RoomSettingFlagRequest<SetCanUsersSelfRemoveFromRoomRequest,
          NetworkMessageType::SetCanUsersSelfRemoveFromRoomRequest>
{
public:
    static constexpr const char* kFlagLabel = "m_canUsersSelfRemoveFromRoom";

    using RoomSettingFlagRequest::RoomSettingFlagRequest;

    bool canUsersSelfRemoveFromRoom() const { return flag(); }
};

class SetCanUsersSelfRemoveFromRoomResponse
    : public client_server_protocol_impl::PlainResponse<SetCanUsersSelfRemoveFromRoomResponse,
          NetworkMessageType::SetCanUsersSelfRemoveFromRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetCanUsersSelfRemoveFromRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetCanUsersSelfRemoveFromRoomResponse)

} // namespace client_server_protocol
