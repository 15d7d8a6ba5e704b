#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The answer to a scalable-video frame: the server's clock, from which the
// sender follows the delay. Its body has no error item; it always holds
// NoError.
class TransmitSvcVideoFrameResponse : public Response
{
public:
    // The null response: request id 0, time 0.
    TransmitSvcVideoFrameResponse();
    TransmitSvcVideoFrameResponse(qint32 requestId, qint64 serverUtcTimestampInMillis);

    qint64 serverUtcTimestampInMillis() const { return m_serverUtcTimestampInMillis; }

    // [Int32 request id, Int64 server time]; later items are ignored. The
    // null object after a "Wrong args:" line when either is missing or of
    // another type.
    static TransmitSvcVideoFrameResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_serverUtcTimestampInMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(TransmitSvcVideoFrameResponse)

} // namespace client_server_protocol
