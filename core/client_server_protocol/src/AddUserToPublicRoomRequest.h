#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/PublicRoomMembershipRequest.h"

namespace client_server_protocol {

// Adds a user to a public room as a member.
class AddUserToPublicRoomRequest
    : public client_server_protocol_impl::PublicRoomMembershipRequest<AddUserToPublicRoomRequest,
          NetworkMessageType::AddUserToPublicRoomRequest>
{
public:
    using PublicRoomMembershipRequest::PublicRoomMembershipRequest;
};

class AddUserToPublicRoomResponse
    : public client_server_protocol_impl::PlainResponse<AddUserToPublicRoomResponse,
          NetworkMessageType::AddUserToPublicRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(AddUserToPublicRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(AddUserToPublicRoomResponse)

} // namespace client_server_protocol
