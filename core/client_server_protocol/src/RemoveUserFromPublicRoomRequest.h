/*
 * Declares the request that removes a member from a public room and its answer. Neither class adds
 * members. The request takes its constructors from the shared public-room membership template, and
 * the answer takes its constructors from the plain-response template; each is tied to its own
 * message type.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/PublicRoomMembershipRequest.h"

namespace client_server_protocol {

// Removes a member from a public room.
class RemoveUserFromPublicRoomRequest
    : public client_server_protocol_impl::PublicRoomMembershipRequest<RemoveUserFromPublicRoomRequest,
          NetworkMessageType::RemoveUserFromPublicRoomRequest>
{
public:
    using PublicRoomMembershipRequest::PublicRoomMembershipRequest;
};

// The answer has no fields of its own. The template is given this class and its message type, so
// the type that is read back is the right one.
class RemoveUserFromPublicRoomResponse
    : public client_server_protocol_impl::PlainResponse<RemoveUserFromPublicRoomResponse,
          NetworkMessageType::RemoveUserFromPublicRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(RemoveUserFromPublicRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(RemoveUserFromPublicRoomResponse)

} // namespace client_server_protocol
