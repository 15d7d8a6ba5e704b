#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for the latest round-trip times of every session of the users who
// share a room with the requester; answered by PingTimesResponse.
class PingTimesRequest : public Request
{
public:
    // The null request: count 0.
    PingTimesRequest();
    PingTimesRequest(qint32 requestId, qint32 maxPingTimesCount);

    // How many of each session's newest times to return; none for 0 or less.
    qint32 maxPingTimesCount() const { return m_maxPingTimesCount; }

    // [Int32 request id, Int32 count]; later items are ignored. The null
    // object after a "Wrong args:" line when either is missing or of another
    // type.
    static PingTimesRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint32 m_maxPingTimesCount;
};

HALVET_NETWORK_MESSAGE_CLASS(PingTimesRequest)

} // namespace client_server_protocol
