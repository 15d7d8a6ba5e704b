#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Adds one user to several public rooms; answered by
// AddUserToPublicRoomsResponse with the rooms the user was added to.
class AddUserToPublicRoomsRequest : public Request
{
public:
    // The null request: user 0, no rooms.
    AddUserToPublicRoomsRequest();
    // The ids are kept as given; parsed ones are sorted.
    AddUserToPublicRoomsRequest(qint32 requestId, qint64 userId, const QList<qint64>& roomIds);

    qint64 userId() const { return m_userId; }
    // Ascending without repeats when parsed.
    const QList<qint64>& roomIds() const { return m_roomIds; }

    // [Int32 request id, Int64 user id, Int64List room ids]; the room ids
    // are sorted ascending without repeats. The null object after a "Wrong
    // args:" line when an item is missing or of another type.
    static AddUserToPublicRoomsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Without the request id.
    QString toString() const override;

private:
    qint64 m_userId;
    QList<qint64> m_roomIds;
};

HALVET_NETWORK_MESSAGE_CLASS(AddUserToPublicRoomsRequest)

} // namespace client_server_protocol
