#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Clones a public room under a new name; answered by ClonePublicRoomResponse
// with the new room's id.
class ClonePublicRoomRequest : public Request
{
public:
    // The null request: room 0, empty name.
    ClonePublicRoomRequest();
    ClonePublicRoomRequest(qint32 requestId, qint64 roomIdToBeCloned, const QString& clonedRoomName);

    qint64 roomIdToBeCloned() const { return m_roomIdToBeCloned; }
    const QString& clonedRoomName() const { return m_clonedRoomName; }

    // [Int32 request id, Int64 room id, String name]. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static ClonePublicRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Without the request id.
    QString toString() const override;

private:
    qint64 m_roomIdToBeCloned;
    QString m_clonedRoomName;
};

HALVET_NETWORK_MESSAGE_CLASS(ClonePublicRoomRequest)

} // namespace client_server_protocol
