#pragma once

#include "control_protocol/Response.h"

namespace halvet_server_control_protocol {

// The control server's answer to a ping; the server does not match or time
// it. Body: [Int32 request id, Int64 the ping's client time].
class PingResponse : public Response
{
public:
    // The null response.
    PingResponse();

    // The response of the body's items; the null response, after a "Wrong
    // args:" line, when an item is missing or of another type.
    static PingResponse fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "PingResponse[m_requestId=7, m_clientTimestampUtcMillis=99]" or
    // "PingResponse[Null]".
    QString toString() const override;

    qint64 clientTimestampUtcMillis() const { return m_clientTimestampUtcMillis; }

    bool operator==(const PingResponse& other) const = default;

private:
    PingResponse(qint32 requestId, qint64 clientTimestampUtcMillis);

    qint64 m_clientTimestampUtcMillis = 0;
};

} // namespace halvet_server_control_protocol
