#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"
#include "impl/OptionMessages.h"
#include "server_options/ServerSslOptions.h"

namespace client_server_protocol {

// Replaces the CA certificate the server uses for TLS instead of its
// self-signed one, with its private key: [Int32 request id, ByteArray record,
// Bool changePrivateKeyPassword], the Bool required. Record bytes that do not
// read give a request holding the null record.
class SetServerSslOptionsRequest
    : public client_server_protocol_impl::SetOptionsRequest<SetServerSslOptionsRequest,
          NetworkMessageType::SetServerSslOptionsRequest, ServerSslOptions, true>
{
public:
    static constexpr const char* kRecordLabel = "m_serverSslOptions.toString()";
    static constexpr const char* kFlagLabel = "m_changePrivateKeyPassword";

    using SetOptionsRequest::SetOptionsRequest;

    const ServerSslOptions& serverSslOptions() const { return options(); }
    // True: the pass phrase in the record replaces the stored one; false:
    // the server keeps its own and ignores the record's.
    bool changePrivateKeyPassword() const { return flag(); }
};

class SetServerSslOptionsResponse
    : public client_server_protocol_impl::PlainResponse<SetServerSslOptionsResponse,
          NetworkMessageType::SetServerSslOptionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetServerSslOptionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetServerSslOptionsResponse)

} // namespace client_server_protocol
