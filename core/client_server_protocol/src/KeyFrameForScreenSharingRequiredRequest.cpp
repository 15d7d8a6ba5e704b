/*
 * Serializes a viewer's request for a key frame of a shared screen as three items: request id,
 * room id and publisher user id, in that order in both directions. If any of the three fails to
 * read, fromArgs returns the null request. toString prints every field, the request id included.
 */
#include "KeyFrameForScreenSharingRequiredRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

KeyFrameForScreenSharingRequiredRequest::KeyFrameForScreenSharingRequiredRequest()
    : Request(NetworkMessageType::KeyFrameForScreenSharingRequiredRequest)
    , m_roomId(-1)
    , m_screenPublisherUserId(-1)
{
}

KeyFrameForScreenSharingRequiredRequest::KeyFrameForScreenSharingRequiredRequest(
    qint32 requestId, qint64 roomId, qint64 screenPublisherUserId)
    : Request(NetworkMessageType::KeyFrameForScreenSharingRequiredRequest, requestId)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
{
}

KeyFrameForScreenSharingRequiredRequest KeyFrameForScreenSharingRequiredRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    // Each read runs only if the ones before it succeeded. For example, the list [7, 12] has no
    // item at index 2, so the third read fails and the whole list is logged.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &screenPublisherUserId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return KeyFrameForScreenSharingRequiredRequest();
    }
    return KeyFrameForScreenSharingRequiredRequest(requestId, roomId, screenPublisherUserId);
}

ArgList KeyFrameForScreenSharingRequiredRequest::toArgs() const
{
    // The order must mirror fromArgs: index 0 is the request id from requestIdArgs, 1 is the room
    // and 2 is the publisher.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_screenPublisherUserId);
    return args;
}

QString KeyFrameForScreenSharingRequiredRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::KeyFrameForScreenSharingRequiredRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // Unlike IsUserNameAvailableRequest::toString, this prints the request id.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_screenPublisherUserId"), m_screenPublisherUserId);
    return builder.toString();
}

} // namespace client_server_protocol
