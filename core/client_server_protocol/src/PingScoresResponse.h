#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "ping/PingScore.h"

#include <QMultiMap>

namespace client_server_protocol {

// The ping score of each connected session, keyed by the session's user; a
// user with several sessions has several entries, the newest inserted first.
// Carries no error item.
class PingScoresResponse : public Response
{
public:
    // The null response: no entries.
    PingScoresResponse();
    PingScoresResponse(qint32 requestId, const QMultiMap<qint64, PingScore>& pingScores);

    const QMultiMap<qint64, PingScore>& pingScores() const { return m_pingScores; }

    // [Int32 request id, ByteArray scores]: 12-byte records of Int64 user
    // id, Int16 latency and Int16 jitter, little-endian, users ascending.
    // Records are read in order, each before those already held for its
    // user, so the entries of one user come back in reverse; 1 to 11 bytes
    // left at the end are ignored. Always NoError. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static PingScoresResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // One pair per entry, named by the user id, in body order.
    QString toString() const override;

private:
    QMultiMap<qint64, PingScore> m_pingScores;
};

HALVET_NETWORK_MESSAGE_CLASS(PingScoresResponse)

} // namespace client_server_protocol
