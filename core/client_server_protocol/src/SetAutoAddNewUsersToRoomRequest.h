/*
 * Declares the request that sets a room's auto-add flag and its reply. Shared templates supply
 * both, and this file only picks the message types, the Required flag item, a label and an
 * accessor name.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Sets whether users created from now on join the room.
class SetAutoAddNewUsersToRoomRequest
    : public client_server_protocol_impl::RoomFlagRequest<SetAutoAddNewUsersToRoomRequest,
          NetworkMessageType::SetAutoAddNewUsersToRoomRequest,
          client_server_protocol_impl::RoomFlagItem::Required>
{
public:
    // This class is the template's first argument, so the template can read this label from it.
    static constexpr const char* kFlagLabel = "m_autoAddNewUsersToRoom";

    using RoomFlagRequest::RoomFlagRequest;

    bool autoAddNewUsersToRoom() const { return flag(); }
};

class SetAutoAddNewUsersToRoomResponse
    : public client_server_protocol_impl::PlainResponse<SetAutoAddNewUsersToRoomResponse,
          NetworkMessageType::SetAutoAddNewUsersToRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetAutoAddNewUsersToRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetAutoAddNewUsersToRoomResponse)

} // namespace client_server_protocol
