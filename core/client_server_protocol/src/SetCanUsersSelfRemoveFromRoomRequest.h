/*
 * Declares the request that sets whether users may remove themselves from a room, and its reply.
 * Like the other room-flag requests, it only names its message types, passes Required for the flag
 * item, and gives a label and an accessor.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Sets whether the room's users may leave it by themselves.
class SetCanUsersSelfRemoveFromRoomRequest
    : public client_server_protocol_impl::RoomFlagRequest<SetCanUsersSelfRemoveFromRoomRequest,
          NetworkMessageType::SetCanUsersSelfRemoveFromRoomRequest,
          client_server_protocol_impl::RoomFlagItem::Required>
{
public:
    // This class is the template's first argument, so the template can read this label from it.
    static constexpr const char* kFlagLabel = "m_canUsersSelfRemoveFromRoom";

    using RoomFlagRequest::RoomFlagRequest;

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
