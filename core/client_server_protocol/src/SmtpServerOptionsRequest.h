#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Asks for the SMTP server through which the server sends e-mails, with the
// account it signs in with; answered by SmtpServerOptionsResponse.
class SmtpServerOptionsRequest
    : public client_server_protocol_impl::RequestIdOnlyRequest<SmtpServerOptionsRequest,
          NetworkMessageType::SmtpServerOptionsRequest>
{
public:
    using RequestIdOnlyRequest::RequestIdOnlyRequest;
};

HALVET_NETWORK_MESSAGE_CLASS(SmtpServerOptionsRequest)

} // namespace client_server_protocol
