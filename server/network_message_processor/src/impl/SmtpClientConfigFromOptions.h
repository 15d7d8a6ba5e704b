#pragma once

#include "SmtpClientConfig.h"
#include "server_options/SmtpServerOptions.h"

namespace network_message_processor_impl {

// The e-mail client's settings for the server's SMTP options: SMTPS or SMTP
// with STARTTLS as configured, and a plain connection only where the
// administrator allowed one.
inline SmtpClientConfig smtpClientConfigFromOptions(const SmtpServerOptions& options)
{
    return SmtpClientConfig(options.useSmtpsProtocol() ? SmtpProtocol::Smtps : SmtpProtocol::Smtp,
        options.smtpServerHost(), options.smtpServerPort(), options.userName(), options.password(),
        options.isUnencryptedSmtpConnectionAllowed());
}

} // namespace network_message_processor_impl
