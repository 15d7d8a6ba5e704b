#pragma once

#include "control_protocol/NetworkMessage.h"

namespace halvet_server_control_protocol {

// A control message that answers a request: it carries the request's id and,
// unlike a client-protocol response, no error.
class Response : public NetworkMessage
{
public:
    qint32 requestId() const { return m_requestId; }

    bool operator==(const Response& other) const = default;

protected:
    // The null response: request id 0.
    explicit Response(NetworkMessageType type);
    Response(NetworkMessageType type, qint32 requestId);

    qint32 m_requestId;
};

} // namespace halvet_server_control_protocol
