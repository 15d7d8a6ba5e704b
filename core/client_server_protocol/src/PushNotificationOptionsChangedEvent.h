#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/PushNotificationOptions.h"

namespace client_server_protocol {

// Tells the administrators' clients the new PushNotificationOptions after a
// change, as the server holds them: [ByteArray record].
class PushNotificationOptionsChangedEvent
    : public client_server_protocol_impl::OptionsChangedEvent<PushNotificationOptionsChangedEvent,
          NetworkMessageType::PushNotificationOptionsChangedEvent, PushNotificationOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_pushNotificationOptions.toString()";

    using OptionsChangedEvent::OptionsChangedEvent;

    const PushNotificationOptions& pushNotificationOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(PushNotificationOptionsChangedEvent)

} // namespace client_server_protocol
