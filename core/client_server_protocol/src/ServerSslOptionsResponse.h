#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/ServerSslOptions.h"

namespace client_server_protocol {

// The ServerSslOptions the server holds, with the private key's pass phrase
// always empty.
class ServerSslOptionsResponse : public client_server_protocol_impl::OptionsResponse<ServerSslOptionsResponse,
                                     NetworkMessageType::ServerSslOptionsResponse, ServerSslOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_serverSslOptions.toString()";

    using OptionsResponse::OptionsResponse;

    const ServerSslOptions& serverSslOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(ServerSslOptionsResponse)

} // namespace client_server_protocol
