#pragma once

#include "control_protocol/NetworkMessage.h"

namespace halvet_server_control_protocol {

// A control message that expects a response carrying the same request id.
class Request : public NetworkMessage
{
public:
    qint32 requestId() const { return m_requestId; }

    // The next value of the process-wide request-id counter: 1 on the first
    // call, then 2, 3, ...; past the largest 32-bit value it wraps to the
    // most negative one. Main thread only: the counter takes no lock.
    static qint32 nextRequestId();

    bool operator==(const Request& other) const = default;

protected:
    // The null request: request id 0.
    explicit Request(NetworkMessageType type);
    Request(NetworkMessageType type, qint32 requestId);

    qint32 m_requestId;
};

} // namespace halvet_server_control_protocol
