#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QByteArray>

namespace client_server_protocol {

// One encoded frame of the sender's shared screen, relayed to the room's
// connections as ScreenVideoFrameEvent.
class SendScreenVideoFrameRequest : public Request
{
public:
    // The null request: request id 0, room -1, empty frame.
    SendScreenVideoFrameRequest();
    SendScreenVideoFrameRequest(qint32 requestId, qint64 roomId, const QByteArray& screenVideoFrameData);

    qint64 roomId() const { return m_roomId; }
    // Opaque to the server.
    const QByteArray& screenVideoFrameData() const { return m_screenVideoFrameData; }

    // [Int32 request id, Int64 room id, ByteArray frame]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static SendScreenVideoFrameRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's length only.
    QString toString() const override;

private:
    qint64 m_roomId;
    QByteArray m_screenVideoFrameData;
};

class SendScreenVideoFrameResponse
    : public client_server_protocol_impl::PlainResponse<SendScreenVideoFrameResponse,
          NetworkMessageType::SendScreenVideoFrameResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SendScreenVideoFrameRequest)
HALVET_NETWORK_MESSAGE_CLASS(SendScreenVideoFrameResponse)

} // namespace client_server_protocol
