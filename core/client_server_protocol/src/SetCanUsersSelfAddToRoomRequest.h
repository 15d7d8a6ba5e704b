/*
 * Declares the request that sets whether users may add themselves to a room, and its reply. Both
 * come from shared templates; this file picks the message types, the Required flag item, a label
 * and an accessor name.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Sets whether users may join the room by themselves.
class SetCanUsersSelfAddToRoomRequest
    : public client_server_protocol_impl::RoomFlagRequest<SetCanUsersSelfAddToRoomRequest,
          NetworkMessageType::SetCanUsersSelfAddToRoomRequest,
          client_server_protocol_impl::RoomFlagItem::Required>
{
public:
    static constexpr const char* kFlagLabel = "m_canUsersSelfAddToRoom";

    using RoomFlagRequest::RoomFlagRequest;

    // This exposes the template's flag() under this message's own name.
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
