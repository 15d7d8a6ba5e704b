#pragma once

#include "HandshakeRequest.h"
#include "RequestHandlerOf.h"

namespace network_message_processor_impl {

// The first request of a connection: records the client's protocol version
// on its connection and answers with the accepted versions, the server's
// id and every message type the server knows. An unsupported version only
// adds an error; the client decides whether to go on.
class HandshakeRequestHandler : public RequestHandlerOf<client_server_protocol::HandshakeRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;

    // Never null.
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
