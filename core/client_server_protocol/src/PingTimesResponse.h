#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "ping/PingTimes.h"

namespace client_server_protocol {

// The latest round-trip times of each session, keyed by the session's user.
// Carries no error item.
class PingTimesResponse : public Response
{
public:
    // The null response: no entries.
    PingTimesResponse();
    PingTimesResponse(qint32 requestId, const PingTimes& pingTimes);

    const PingTimes& pingTimes() const { return m_pingTimes; }

    // [Int32 request id, then per entry Int64 user id and Int16List times],
    // the users ascending, no count. Entries are read into the multimap in
    // body order, each new one before those already held for its user, so
    // the entries of one user come back in reverse. An entry item that is
    // missing or of another type reads as user 0 or as no times; only a
    // missing or mistyped request id gives the null object, after a "Wrong
    // args:" line. Always NoError.
    static PingTimesResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    PingTimes m_pingTimes;
};

HALVET_NETWORK_MESSAGE_CLASS(PingTimesResponse)

} // namespace client_server_protocol
