#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// Asks the publisher's connections for a key frame of the screen shared in a
// room.
class KeyFrameForScreenSharingRequiredEvent : public NetworkMessage
{
public:
    // The null event: room -1.
    KeyFrameForScreenSharingRequiredEvent();
    explicit KeyFrameForScreenSharingRequiredEvent(qint64 roomId);

    qint64 roomId() const { return m_roomId; }

    // [Int64 room id]; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or of another type.
    static KeyFrameForScreenSharingRequiredEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Labels its null flag "isNull()", so the null event prints its room too.
    QString toString() const override;

private:
    qint64 m_roomId;
};

HALVET_NETWORK_MESSAGE_CLASS(KeyFrameForScreenSharingRequiredEvent)

} // namespace client_server_protocol
