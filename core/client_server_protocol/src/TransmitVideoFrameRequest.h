#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "video/HalvetVideoFrame.h"

namespace client_server_protocol {

// One encoded camera frame of the sender, relayed to its intercom peers as
// VideoFrameEvent.
class TransmitVideoFrameRequest : public Request
{
public:
    // The null request: request id 0, null frame.
    TransmitVideoFrameRequest();
    TransmitVideoFrameRequest(qint32 requestId, const HalvetVideoFrame& videoFrame);

    const HalvetVideoFrame& videoFrame() const { return m_videoFrame; }

    // [Int32 request id, ByteArray frame]; empty frame bytes give the null
    // frame; later items are ignored. The null object after a "Wrong args:"
    // line when an item is missing or of another type, or the frame's bytes
    // are no frame.
    static TransmitVideoFrameRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's text form: numbers and byte counts, never the data.
    QString toString() const override;

private:
    HalvetVideoFrame m_videoFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(TransmitVideoFrameRequest)

} // namespace client_server_protocol
