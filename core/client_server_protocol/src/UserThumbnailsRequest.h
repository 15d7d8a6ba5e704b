#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for the small pictures of several users at once; answered by
// UserThumbnailsResponse.
class UserThumbnailsRequest : public Request
{
public:
    // The null request: no ids.
    UserThumbnailsRequest();
    // Keeps the ids in the order given.
    UserThumbnailsRequest(qint32 requestId, const QList<qint64>& userIds);

    const QList<qint64>& userIds() const { return m_userIds; }

    // [Int32 request id, Int64List user ids]; later items are ignored. The
    // ids read are sorted ascending without repeats. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static UserThumbnailsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of ids only.
    QString toString() const override;

private:
    QList<qint64> m_userIds;
};

HALVET_NETWORK_MESSAGE_CLASS(UserThumbnailsRequest)

} // namespace client_server_protocol
