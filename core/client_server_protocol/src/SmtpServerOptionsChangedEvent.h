#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/SmtpServerOptions.h"

namespace client_server_protocol {

// Tells the administrators' clients the new SmtpServerOptions after a change,
// as the server holds them, the account's password included: [ByteArray
// record].
class SmtpServerOptionsChangedEvent
    : public client_server_protocol_impl::OptionsChangedEvent<SmtpServerOptionsChangedEvent,
          NetworkMessageType::SmtpServerOptionsChangedEvent, SmtpServerOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_smtpServerOptions.toString()";

    using OptionsChangedEvent::OptionsChangedEvent;

    const SmtpServerOptions& smtpServerOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(SmtpServerOptionsChangedEvent)

} // namespace client_server_protocol
