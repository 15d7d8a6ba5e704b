/*
 * Declares the request that pins or unpins a room in the requester's list, and its reply. Both are
 * thin specialisations of shared templates that hold the room id and a boolean, and each is passed
 * to the registration macro.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Pins the room in the requester's room list (true) or unpins it (false).
class SetRoomPinnedRequest : public client_server_protocol_impl::RoomFlagRequest<SetRoomPinnedRequest,
                                 NetworkMessageType::SetRoomPinnedRequest>
{
public:
    static constexpr const char* kFlagLabel = "m_isRoomPinned";

    using RoomFlagRequest::RoomFlagRequest;

    // Returns the base's boolean: true pins the room and false unpins it.
    bool isRoomPinned() const { return flag(); }
};

class SetRoomPinnedResponse : public client_server_protocol_impl::PlainResponse<SetRoomPinnedResponse,
                                  NetworkMessageType::SetRoomPinnedResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetRoomPinnedRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetRoomPinnedResponse)

} // namespace client_server_protocol
