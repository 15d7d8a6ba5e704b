#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/OptionMessages.h"
#include "server_options/SmtpServerOptions.h"

namespace client_server_protocol {

// Replaces the SMTP server through which the server sends e-mails, with the
// account it signs in with: [Int32 request id, ByteArray record]. Record bytes
// that do not read give a request holding the null record.
class SetSmtpServerOptionsRequest
    : public client_server_protocol_impl::SetOptionsRequest<SetSmtpServerOptionsRequest,
          NetworkMessageType::SetSmtpServerOptionsRequest, SmtpServerOptions, false>
{
public:
    static constexpr const char* kRecordLabel = "m_smtpServerOptions.toString()";

    using SetOptionsRequest::SetOptionsRequest;

    const SmtpServerOptions& smtpServerOptions() const { return options(); }
};

class SetSmtpServerOptionsResponse
    : public client_server_protocol_impl::PlainResponse<SetSmtpServerOptionsResponse,
          NetworkMessageType::SetSmtpServerOptionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetSmtpServerOptionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetSmtpServerOptionsResponse)

} // namespace client_server_protocol
