#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// A viewer of a shared screen asks its publisher for a key frame.
class KeyFrameForScreenSharingRequiredRequest : public Request
{
public:
    // The null request: request id 0, room -1, publisher -1.
    KeyFrameForScreenSharingRequiredRequest();
    KeyFrameForScreenSharingRequiredRequest(qint32 requestId, qint64 roomId, qint64 screenPublisherUserId);

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }

    // [Int32 request id, Int64 room id, Int64 publisher]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static KeyFrameForScreenSharingRequiredRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_screenPublisherUserId;
};

class KeyFrameForScreenSharingRequiredResponse
    : public client_server_protocol_impl::PlainResponse<KeyFrameForScreenSharingRequiredResponse,
          NetworkMessageType::KeyFrameForScreenSharingRequiredResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(KeyFrameForScreenSharingRequiredRequest)
HALVET_NETWORK_MESSAGE_CLASS(KeyFrameForScreenSharingRequiredResponse)

} // namespace client_server_protocol
