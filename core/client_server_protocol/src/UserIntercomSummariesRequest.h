#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the intercom summaries of the users who share a room with the requester; answered by
// UserIntercomSummariesResponse.
class UserIntercomSummariesRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<UserIntercomSummariesRequest,
          NetworkMessageType::UserIntercomSummariesRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(UserIntercomSummariesRequest)

} // namespace client_server_protocol
