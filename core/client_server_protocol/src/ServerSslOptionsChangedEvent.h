#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/ServerSslOptions.h"

namespace client_server_protocol {

// Tells the administrators' clients the new ServerSslOptions after a change,
// with the private key's pass phrase always empty: [ByteArray record].
class ServerSslOptionsChangedEvent
    : public client_server_protocol_impl::OptionsChangedEvent<ServerSslOptionsChangedEvent,
          NetworkMessageType::ServerSslOptionsChangedEvent, ServerSslOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_serverSslOptions.toString()";

    using OptionsChangedEvent::OptionsChangedEvent;

    const ServerSslOptions& serverSslOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(ServerSslOptionsChangedEvent)

} // namespace client_server_protocol
