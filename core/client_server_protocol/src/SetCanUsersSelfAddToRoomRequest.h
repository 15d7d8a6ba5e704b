#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomSettingFlagRequest.h"

namespace client_server_protocol {

// Sets whether users may join the room by themselves.
class SetCanUsersSelfAddToRoomRequest
    : public client_server_protocol_impl::RoomSettingFlagRequest<SetCanUsersSelfAddToRoomRequest,
          NetworkMessageType::SetCanUsersSelfAddToRoomRequest>
{
public:
    static constexpr const char* kFlagLabel = "m_canUsersSelfAddToRoom";

    using RoomSettingFlagRequest::RoomSettingFlagRequest;

    bool canUsersSelfAddToRoom() const { return flag(); }
};

class SetCanUsersSelfAddToRoomResponse
    : public client_server_protocol_impl::PlainResponse<SetCanUsersSelfAddToRoomResponse,
          NetworkMessageType::SetCanUsersSelfAddToRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetCanUsersSelfAddToRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetCanUsersSelfAddToRoomResponse)

} // namespace client_server_protocol
