#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// Tells the members of a room that a user stopped sharing their screen there.
class ScreenSharingFinishedEvent : public NetworkMessage
{
public:
    // The null event: both 0.
    ScreenSharingFinishedEvent();
    ScreenSharingFinishedEvent(qint64 roomId, qint64 screenPublisherUserId);

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }

    // [Int64 roomId, Int64 screenPublisherUserId]; later items are ignored. The null object
    // after a "Wrong args:" line when either is missing or of another type.
    static ScreenSharingFinishedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_screenPublisherUserId;
};

HALVET_NETWORK_MESSAGE_CLASS(ScreenSharingFinishedEvent)

} // namespace client_server_protocol
