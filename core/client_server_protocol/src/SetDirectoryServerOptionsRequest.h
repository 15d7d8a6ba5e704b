#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/OptionMessages.h"
#include "server_options/DirectoryServerOptions.h"

namespace client_server_protocol {

// Replaces the directory server users sign in against and the synchronisation
// of users from it: [Int32 request id, ByteArray record, Bool
// changeAdminPassword], the Bool required. Record bytes that do not read give
// a request holding the null record.
class SetDirectoryServerOptionsRequest
    : public client_server_protocol_impl::SetOptionsRequest<SetDirectoryServerOptionsRequest,
          NetworkMessageType::SetDirectoryServerOptionsRequest, DirectoryServerOptions, true>
{
public:
    static constexpr const char* kRecordLabel = "m_directoryServerOptions.toString()";
    static constexpr const char* kFlagLabel = "m_changeAdminPassword";

    using SetOptionsRequest::SetOptionsRequest;

    const DirectoryServerOptions& directoryServerOptions() const { return options(); }
    // True: the directory account's password in the record replaces the
    // stored one; false: the server keeps its own and ignores the record's.
    bool changeAdminPassword() const { return flag(); }
};

class SetDirectoryServerOptionsResponse
    : public client_server_protocol_impl::PlainResponse<SetDirectoryServerOptionsResponse,
          NetworkMessageType::SetDirectoryServerOptionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetDirectoryServerOptionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetDirectoryServerOptionsResponse)

} // namespace client_server_protocol
