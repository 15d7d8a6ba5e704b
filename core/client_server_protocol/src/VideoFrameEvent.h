#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "video/HalvetVideoFrame.h"

namespace client_server_protocol {

// A camera frame relayed to a receiving session, naming its sender.
class VideoFrameEvent : public NetworkMessage
{
public:
    // The null event: sender 0, null frame.
    VideoFrameEvent();
    VideoFrameEvent(qint64 senderUserId, const HalvetVideoFrame& videoFrame);

    qint64 senderUserId() const { return m_senderUserId; }
    const HalvetVideoFrame& videoFrame() const { return m_videoFrame; }

    // [Int64 sender, ByteArray frame]; empty frame bytes give the null frame;
    // later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type, or the frame's bytes are
    // no frame.
    static VideoFrameEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's text form: numbers and byte counts, never the data.
    QString toString() const override;

private:
    qint64 m_senderUserId;
    HalvetVideoFrame m_videoFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(VideoFrameEvent)

} // namespace client_server_protocol
