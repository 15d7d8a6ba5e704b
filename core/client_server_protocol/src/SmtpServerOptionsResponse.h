#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/SmtpServerOptions.h"

namespace client_server_protocol {

// The SmtpServerOptions the server holds, as the server holds them, the
// account's password included.
class SmtpServerOptionsResponse
    : public client_server_protocol_impl::OptionsResponse<SmtpServerOptionsResponse,
          NetworkMessageType::SmtpServerOptionsResponse, SmtpServerOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_smtpServerOptions.toString()";

    using OptionsResponse::OptionsResponse;

    const SmtpServerOptions& smtpServerOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(SmtpServerOptionsResponse)

} // namespace client_server_protocol
