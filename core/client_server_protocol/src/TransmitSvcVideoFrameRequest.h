#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "video/SvcVideoFrame.h"

namespace client_server_protocol {

// One scalable-video frame of the sender's camera, for the quality control of
// each receiving session to forward as many layers as that receiver takes.
class TransmitSvcVideoFrameRequest : public Request
{
public:
    // The null request: request id 0, null frame.
    TransmitSvcVideoFrameRequest();
    TransmitSvcVideoFrameRequest(qint32 requestId, const SvcVideoFrame& svcVideoFrame);

    const SvcVideoFrame& svcVideoFrame() const { return m_svcVideoFrame; }

    // [Int32 request id, ByteArray frame]; empty frame bytes give the null
    // frame; later items are ignored. The null object after a "Wrong args:"
    // line when an item is missing or of another type, or the frame's bytes
    // are no frame.
    static TransmitSvcVideoFrameRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's text form: numbers and the layer count, never layer data.
    QString toString() const override;

private:
    SvcVideoFrame m_svcVideoFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(TransmitSvcVideoFrameRequest)

} // namespace client_server_protocol
