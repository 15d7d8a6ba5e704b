#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// A round-trip probe on the TCP connection, carrying the round trip the
// client measured with its previous ping. Answered by TcpPingResponse.
class TcpPingRequest : public Request
{
public:
    // The null request: timestamps 0.
    TcpPingRequest();
    TcpPingRequest(qint32 requestId, qint64 clientTimestampUtcInMillis, qint16 previousRoundTripTimeInMillis);

    qint64 clientTimestampUtcInMillis() const { return m_clientTimestampUtcInMillis; }
    qint16 previousRoundTripTimeInMillis() const { return m_previousRoundTripTimeInMillis; }

    // [Int32 request id, Int64 client time, Int16 previous round trip]; the
    // round trip is read from a body of three or more items, else it is 0.
    // The null object after a "Wrong args:" line when an item that is read is
    // missing or of another type.
    static TcpPingRequest fromArgs(const ArgList& args);
    // Always all three items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_clientTimestampUtcInMillis;
    qint16 m_previousRoundTripTimeInMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(TcpPingRequest)

} // namespace client_server_protocol
