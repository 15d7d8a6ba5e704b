#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the checksums over the users' pictures, so that a client fetches
// pictures only when they changed; answered by UserPicturesChecksumResponse.
class UserPicturesChecksumRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<UserPicturesChecksumRequest,
          NetworkMessageType::UserPicturesChecksumRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(UserPicturesChecksumRequest)

} // namespace client_server_protocol
