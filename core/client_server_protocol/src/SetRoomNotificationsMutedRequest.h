/*
 * Declares the request that mutes or unmutes one room's notifications for the requester, and its
 * reply. Both are thin template specialisations, so all parsing and printing live in the shared
 * bases, and each is passed to the registration macro.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Mutes the room's notifications for the requester (true) or unmutes them (false).
class SetRoomNotificationsMutedRequest
    : public client_server_protocol_impl::RoomFlagRequest<SetRoomNotificationsMutedRequest,
          NetworkMessageType::SetRoomNotificationsMutedRequest>
{
public:
    static constexpr const char* kFlagLabel = "m_isRoomNotificationsMuted";

    using RoomFlagRequest::RoomFlagRequest;

    // Returns the base's boolean under this message's name: true mutes and false unmutes.
    bool isRoomNotificationsMuted() const { return flag(); }
};

class SetRoomNotificationsMutedResponse
    : public client_server_protocol_impl::PlainResponse<SetRoomNotificationsMutedResponse,
          NetworkMessageType::SetRoomNotificationsMutedResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetRoomNotificationsMutedRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetRoomNotificationsMutedResponse)

} // namespace client_server_protocol
