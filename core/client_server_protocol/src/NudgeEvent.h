#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// Tells a member of a room that another user nudged them in that room.
class NudgeEvent : public NetworkMessage
{
public:
    // The null event: both 0.
    NudgeEvent();
    NudgeEvent(qint64 roomId, qint64 senderUserId);

    qint64 roomId() const { return m_roomId; }
    qint64 senderUserId() const { return m_senderUserId; }

    // [Int64 roomId, Int64 senderUserId]; later items are ignored. The null object
    // after a "Wrong args:" line when either is missing or of another type.
    static NudgeEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_senderUserId;
};

HALVET_NETWORK_MESSAGE_CLASS(NudgeEvent)

} // namespace client_server_protocol
