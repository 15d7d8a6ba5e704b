#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for users by id; answered by UsersByUserIdsResponse.
class UsersByUserIdsRequest : public Request
{
public:
    // The null request: no ids.
    UsersByUserIdsRequest();
    // Keeps the ids in the order given.
    UsersByUserIdsRequest(qint32 requestId, const QList<qint64>& userIds);

    const QList<qint64>& userIds() const { return m_userIds; }

    // [Int32 request id, Int64List user ids]; later items are ignored. The
    // ids read are sorted ascending without repeats. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static UsersByUserIdsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<qint64> m_userIds;
};

HALVET_NETWORK_MESSAGE_CLASS(UsersByUserIdsRequest)

} // namespace client_server_protocol
