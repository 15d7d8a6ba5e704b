/*
 * Declares the reply carrying the server's directory server options. The OptionsResponse template,
 * given this class and its message type, does the work; this class adds a label and a named
 * accessor.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/DirectoryServerOptions.h"

namespace client_server_protocol {

// The DirectoryServerOptions the server holds, with the directory account's
// password always empty.
class DirectoryServerOptionsResponse
    : public client_server_protocol_impl::OptionsResponse<DirectoryServerOptionsResponse,
          NetworkMessageType::DirectoryServerOptionsResponse, DirectoryServerOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_directoryServerOptions.toString()";

    using OptionsResponse::OptionsResponse;

    // Just forwards to options().
    const DirectoryServerOptions& directoryServerOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(DirectoryServerOptionsResponse)

} // namespace client_server_protocol
