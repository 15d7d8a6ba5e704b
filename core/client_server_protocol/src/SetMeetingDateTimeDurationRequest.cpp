/*
 * Builds, parses and prints the request that sets a meeting message's time span. After the request
 * id and message id, the span travels as one byte array made by DateTimeDuration::toByteArray and
 * turned back by fromByteArray. Unlike the other requests here, its null form uses text message id
 * -1 rather than 0.
 */
#include "SetMeetingDateTimeDurationRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetMeetingDateTimeDurationRequest::SetMeetingDateTimeDurationRequest()
    : Request(NetworkMessageType::SetMeetingDateTimeDurationRequest)
    , m_textMessageId(-1)
{
}

SetMeetingDateTimeDurationRequest::SetMeetingDateTimeDurationRequest(
    qint32 requestId, qint64 textMessageId, const DateTimeDuration& meetingDateTimeDuration)
    : Request(NetworkMessageType::SetMeetingDateTimeDurationRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_meetingDateTimeDuration(meetingDateTimeDuration)
{
}

SetMeetingDateTimeDurationRequest SetMeetingDateTimeDurationRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    const QByteArray durationBytes = reader.readByteArray();
    // The bytes are decoded only when all three reads succeeded; otherwise duration keeps its
    // default, null state.
    DateTimeDuration duration;
    if (!reader.hasError()) {
        duration = DateTimeDuration::fromByteArray(durationBytes);
    }
    // One check covers both failures: an item that could not be read, or bytes that decode to the
    // null duration, such as an empty array.
    if (reader.hasError() || duration.isNull()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetMeetingDateTimeDurationRequest();
    }
    return SetMeetingDateTimeDurationRequest(requestId, textMessageId, duration);
}

ArgList SetMeetingDateTimeDurationRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_textMessageId);
    args.append(m_meetingDateTimeDuration.toByteArray());
    return args;
}

QString SetMeetingDateTimeDurationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetMeetingDateTimeDurationRequest::toString")));
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    builder.add(QStringLiteral("m_meetingDateTimeDuration.toDebugString()"),
        m_meetingDateTimeDuration.toDebugString());
    return builder.toString();
}

} // namespace client_server_protocol
