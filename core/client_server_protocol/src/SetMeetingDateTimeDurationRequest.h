#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "text_message/DateTimeDuration.h"

namespace client_server_protocol {

// Sets the start and length of a meeting message.
class SetMeetingDateTimeDurationRequest : public Request
{
public:
    // The null request: text message -1, the null duration.
    SetMeetingDateTimeDurationRequest();
    SetMeetingDateTimeDurationRequest(
        qint32 requestId, qint64 textMessageId, const DateTimeDuration& meetingDateTimeDuration);

    qint64 textMessageId() const { return m_textMessageId; }
    const DateTimeDuration& meetingDateTimeDuration() const { return m_meetingDateTimeDuration; }

    // [Int32 request id, Int64 text message id, ByteArray duration (16
    // bytes: start then length, 64-bit little-endian each)]; later items are
    // ignored. Any 16 bytes are taken, a zero or negative length included.
    // The null object after a "Wrong args:" line when an item is missing or
    // of another type, or the bytes are no duration: a meeting cannot be set
    // to no time (empty bytes), and any other length logs its own line first.
    static SetMeetingDateTimeDurationRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // No null pair: the null request prints its text message id -1.
    QString toString() const override;

private:
    qint64 m_textMessageId;
    DateTimeDuration m_meetingDateTimeDuration;
};

class SetMeetingDateTimeDurationResponse
    : public client_server_protocol_impl::PlainResponse<SetMeetingDateTimeDurationResponse,
          NetworkMessageType::SetMeetingDateTimeDurationResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetMeetingDateTimeDurationRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetMeetingDateTimeDurationResponse)

} // namespace client_server_protocol
