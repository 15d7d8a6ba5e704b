#pragma once

#include "NetworkMessage.h"

namespace client_server_protocol {

// A message that expects a response; the sender matches the response to it by
// the request id.
class Request : public NetworkMessage
{
public:
    bool isRequest() const override;

    qint32 requestId() const { return m_requestId; }

    // The next value of the process-wide request-id counter: 1 on the first
    // call, then 2, 3, ...; after the largest 32-bit value it wraps to the
    // most negative one. One atomic step; safe on any thread.
    static qint32 nextRequestId();

protected:
    // The null request: request id 0.
    explicit Request(NetworkMessageType type);
    Request(NetworkMessageType type, qint32 requestId);

    // The body every request starts with: [Int32 request id].
    ArgList requestIdArgs() const;

    qint32 m_requestId;
};

} // namespace client_server_protocol
