/*
 * Declares the request that archives or restores a room for the requester, and its reply. Both are
 * thin specialisations of shared templates, and each is passed to the network-message registration
 * macro.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/RoomFlagRequest.h"

namespace client_server_protocol {

// Archives the room for the requester (true) or brings it back (false).
class SetRoomArchivedRequest : public client_server_protocol_impl::RoomFlagRequest<SetRoomArchivedRequest,
                                   NetworkMessageType::SetRoomArchivedRequest>
{
public:
    static constexpr const char* kFlagLabel = "m_isRoomArchived";

    using RoomFlagRequest::RoomFlagRequest;

    // Returns the base's boolean under this message's own name: true asks for archiving and false
    // asks for a restore.
    bool isRoomArchived() const { return flag(); }
};

class SetRoomArchivedResponse : public client_server_protocol_impl::PlainResponse<SetRoomArchivedResponse,
                                    NetworkMessageType::SetRoomArchivedResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetRoomArchivedRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetRoomArchivedResponse)

} // namespace client_server_protocol
