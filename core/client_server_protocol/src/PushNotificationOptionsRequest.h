#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for whether the server sends push notifications to mobile devices;
// answered by PushNotificationOptionsResponse.
class PushNotificationOptionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<PushNotificationOptionsRequest,
          NetworkMessageType::PushNotificationOptionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(PushNotificationOptionsRequest)

} // namespace client_server_protocol
