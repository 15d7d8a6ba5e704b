#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/OptionMessages.h"
#include "server_options/PushNotificationOptions.h"

namespace client_server_protocol {

// Replaces whether the server sends push notifications to mobile devices:
// [Int32 request id, ByteArray record]. Record bytes that do not read give a
// request holding the null record.
class SetPushNotificationOptionsRequest
    : public client_server_protocol_impl::SetOptionsRequest<SetPushNotificationOptionsRequest,
          NetworkMessageType::SetPushNotificationOptionsRequest, PushNotificationOptions, false>
{
public:
    static constexpr const char* kRecordLabel = "m_pushNotificationOptions.toString()";

    using SetOptionsRequest::SetOptionsRequest;

    const PushNotificationOptions& pushNotificationOptions() const { return options(); }
};

class SetPushNotificationOptionsResponse
    : public client_server_protocol_impl::PlainResponse<SetPushNotificationOptionsResponse,
          NetworkMessageType::SetPushNotificationOptionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPushNotificationOptionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPushNotificationOptionsResponse)

} // namespace client_server_protocol
