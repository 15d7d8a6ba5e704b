#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for the presence statuses of the given users; answered by
// PresenceStatusesResponse.
class PresenceStatusesRequest : public Request
{
public:
    // The null request: no ids.
    PresenceStatusesRequest();
    // The ids are kept as given; parsed ones are sorted.
    PresenceStatusesRequest(qint32 requestId, const QList<qint64>& userIds);

    // Ascending without repeats when parsed.
    const QList<qint64>& userIds() const { return m_userIds; }

    // [Int32 request id, Int64List user ids]; the ids are optional (none when
    // absent) and are sorted ascending without repeats. The null object after
    // a "Wrong args:" line when an item that is read is of another type.
    static PresenceStatusesRequest fromArgs(const ArgList& args);
    // Always both items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<qint64> m_userIds;
};

HALVET_NETWORK_MESSAGE_CLASS(PresenceStatusesRequest)

} // namespace client_server_protocol
