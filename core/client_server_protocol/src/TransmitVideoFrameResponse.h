#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The answer to a camera frame: the request id alone. Its body has no error
// item; it always holds NoError.
class TransmitVideoFrameResponse : public Response
{
public:
    // The null response: request id 0.
    TransmitVideoFrameResponse();
    explicit TransmitVideoFrameResponse(qint32 requestId);

    // [Int32 request id]; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or of another type.
    static TransmitVideoFrameResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;
};

HALVET_NETWORK_MESSAGE_CLASS(TransmitVideoFrameResponse)

} // namespace client_server_protocol
