#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// The publisher ends its screen sharing in a room; the room is told with
// ScreenSharingFinishedEvent and remote-control grants there are dropped.
class NotifyScreenSharingFinishedCommand : public NetworkMessage
{
public:
    // The null command: room 0.
    NotifyScreenSharingFinishedCommand();
    explicit NotifyScreenSharingFinishedCommand(qint64 roomId);

    qint64 roomId() const { return m_roomId; }

    // [Int64 room id]; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or of another type.
    static NotifyScreenSharingFinishedCommand fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
};

HALVET_NETWORK_MESSAGE_CLASS(NotifyScreenSharingFinishedCommand)

} // namespace client_server_protocol
