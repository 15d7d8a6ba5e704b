#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// A frame of a shared screen relayed to the members of the room.
class ScreenVideoFrameEvent : public NetworkMessage
{
public:
    // The null event: ids -1, empty frame.
    ScreenVideoFrameEvent();
    ScreenVideoFrameEvent(
        qint64 roomId, qint64 screenPublisherUserId, const QByteArray& screenVideoFrameData);

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }
    // The bytes of the publisher's request, unchanged.
    const QByteArray& screenVideoFrameData() const { return m_screenVideoFrameData; }

    // [Int64 room id, Int64 publisher, ByteArray frame]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static ScreenVideoFrameEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's length only.
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_screenPublisherUserId;
    QByteArray m_screenVideoFrameData;
};

HALVET_NETWORK_MESSAGE_CLASS(ScreenVideoFrameEvent)

} // namespace client_server_protocol
