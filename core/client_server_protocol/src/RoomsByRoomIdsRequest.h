#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for rooms by id with their memberships; answered by
// RoomsByRoomIdsResponse.
class RoomsByRoomIdsRequest : public Request
{
public:
    // The null request: no ids.
    RoomsByRoomIdsRequest();
    // Keeps the ids in the order given.
    RoomsByRoomIdsRequest(qint32 requestId, const QList<qint64>& roomIds);

    const QList<qint64>& roomIds() const { return m_roomIds; }

    // [Int32 request id, Int64List room ids]; later items are ignored. The
    // ids read are sorted ascending without repeats. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static RoomsByRoomIdsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<qint64> m_roomIds;
};

HALVET_NETWORK_MESSAGE_CLASS(RoomsByRoomIdsRequest)

} // namespace client_server_protocol
