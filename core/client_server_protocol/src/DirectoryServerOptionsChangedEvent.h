#pragma once

#include "NetworkMessageClass.h"
#include "impl/OptionMessages.h"
#include "server_options/DirectoryServerOptions.h"

namespace client_server_protocol {

// Tells the administrators' clients the new DirectoryServerOptions after a
// change, with the directory account's password always empty: [ByteArray
// record].
class DirectoryServerOptionsChangedEvent
    : public client_server_protocol_impl::OptionsChangedEvent<DirectoryServerOptionsChangedEvent,
          NetworkMessageType::DirectoryServerOptionsChangedEvent, DirectoryServerOptions>
{
public:
    static constexpr const char* kRecordLabel = "m_directoryServerOptions.toString()";

    using OptionsChangedEvent::OptionsChangedEvent;

    const DirectoryServerOptions& directoryServerOptions() const { return options(); }
};

HALVET_NETWORK_MESSAGE_CLASS(DirectoryServerOptionsChangedEvent)

} // namespace client_server_protocol
