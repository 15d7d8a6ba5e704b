#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The answer to a TCP ping: the client's timestamp echoed and the server's
// clock. Its body has no error item: an error it holds never reaches the
// client, which reads NoError.
class TcpPingResponse : public Response
{
public:
    // The null response: timestamps 0.
    TcpPingResponse();
    // NoError.
    TcpPingResponse(qint32 requestId, qint64 clientTimestampUtcInMillis, qint64 serverTimestampUtcInMillis);
    // Both timestamps 0.
    TcpPingResponse(qint32 requestId, const ResponseError& error);

    qint64 clientTimestampUtcInMillis() const { return m_clientTimestampUtcInMillis; }
    qint64 serverTimestampUtcInMillis() const { return m_serverTimestampUtcInMillis; }

    // [Int32 request id, Int64 client time, Int64 server time]; the server
    // time is read from a body of three or more items, else it is 0. NoError.
    // The null object after a "Wrong args:" line when an item that is read is
    // missing or of another type.
    static TcpPingResponse fromArgs(const ArgList& args);
    // Always all three items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_clientTimestampUtcInMillis;
    qint64 m_serverTimestampUtcInMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(TcpPingResponse)

} // namespace client_server_protocol
