#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "video/SvcVideoFrame.h"

namespace client_server_protocol {

// A scalable-video frame forwarded to one receiving session, with the layers
// meant for that receiver and an event id the receiver confirms.
class SvcVideoFrameEvent : public NetworkMessage
{
public:
    // The null event: ids 0, null frame. The quality control fills it by
    // assignment when the frame is to be forwarded.
    SvcVideoFrameEvent();
    SvcVideoFrameEvent(qint64 svcVideoFrameEventId, qint64 senderUserId, const SvcVideoFrame& svcVideoFrame);

    qint64 svcVideoFrameEventId() const { return m_svcVideoFrameEventId; }
    qint64 senderUserId() const { return m_senderUserId; }
    const SvcVideoFrame& svcVideoFrame() const { return m_svcVideoFrame; }

    // [Int64 event id, Int64 sender, ByteArray frame]; empty frame bytes give
    // the null frame; later items are ignored. The null object after a
    // "Wrong args:" line when an item is missing or of another type, or the
    // frame's bytes are no frame.
    static SvcVideoFrameEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's text form: numbers and the layer count, never layer data.
    QString toString() const override;

private:
    qint64 m_svcVideoFrameEventId;
    qint64 m_senderUserId;
    SvcVideoFrame m_svcVideoFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(SvcVideoFrameEvent)

} // namespace client_server_protocol
