#pragma once

#include "control_protocol/Request.h"

namespace halvet_server_control_protocol {

// The server's keep-alive to the control server, sent on connecting and
// every 30 seconds. Body: [Int32 request id, Int64 client time in UTC
// milliseconds, Int64 sender's process id].
class PingRequest : public Request
{
public:
    // The null request.
    PingRequest();
    PingRequest(qint32 requestId, qint64 clientTimestampUtcMillis, qint64 senderProcessId);

    // The request of the body's items; the null request, after a "Wrong
    // args:" line, when an item is missing or of another type.
    static PingRequest fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "PingRequest[m_requestId=7, m_clientTimestampUtcMillis=99]" (the
    // process id is not shown) or "PingRequest[Null]".
    QString toString() const override;

    qint64 clientTimestampUtcMillis() const { return m_clientTimestampUtcMillis; }
    qint64 senderProcessId() const { return m_senderProcessId; }

    bool operator==(const PingRequest& other) const = default;

private:
    qint64 m_clientTimestampUtcMillis = 0;
    qint64 m_senderProcessId = 0;
};

} // namespace halvet_server_control_protocol
