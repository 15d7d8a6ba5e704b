#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the directory server users sign in against and the synchronisation
// of users from it; answered by DirectoryServerOptionsResponse.
class DirectoryServerOptionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<DirectoryServerOptionsRequest,
          NetworkMessageType::DirectoryServerOptionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(DirectoryServerOptionsRequest)

} // namespace client_server_protocol
