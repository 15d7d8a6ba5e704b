/*
 * Gives the push-notification options response its shape through the OptionsResponse template,
 * adding only a record label and an accessor under the options' own name.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/PushNotificationOptions.h"

namespace client_server_protocol {

// The PushNotificationOptions the server holds, as the server holds them.
class PushNotificationOptionsResponse
    : public client_server_protocol_impl::OptionsResponse<PushNotificationOptionsResponse,
          NetworkMessageType::PushNotificationOptionsResponse, PushNotificationOptions>
{
public:
    // Label text for the options record, in the same "member.toString()" style the other messages
    // use.
    static constexpr const char* kRecordLabel = "m_pushNotificationOptions.toString()";

    using OptionsResponse::OptionsResponse;

    // Forwards to options() of the base under the options-specific name.
    const PushNotificationOptions& pushNotificationOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(PushNotificationOptionsResponse)

} // namespace client_server_protocol
