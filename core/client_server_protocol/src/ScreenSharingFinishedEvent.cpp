/*
 * Converts the screen-sharing-finished event to and from [room id, publisher user id] and builds
 * its log text. It is a plain NetworkMessage, not a Request or a Response, so its list has no
 * request id and the sender is not waiting for an answer. fromArgs reads the two ids by position.
 * On a failure it logs the list and returns the null event, with both ids 0.
 */
#include "ScreenSharingFinishedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The true argument to NetworkMessage marks this event as null. Both ids are 0 so that the null
// form is fully defined.
ScreenSharingFinishedEvent::ScreenSharingFinishedEvent()
    : NetworkMessage(NetworkMessageType::ScreenSharingFinishedEvent, true)
    , m_roomId(0)
    , m_screenPublisherUserId(0)
{
}

// The false argument marks the event as real, even when both ids are 0.
ScreenSharingFinishedEvent::ScreenSharingFinishedEvent(qint64 roomId, qint64 screenPublisherUserId)
    : NetworkMessage(NetworkMessageType::ScreenSharingFinishedEvent, false)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
{
}

ScreenSharingFinishedEvent ScreenSharingFinishedEvent::fromArgs(const ArgList& args)
{
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    // Both ids are read as Int64. A missing or wrongly typed item at position 0 or 1 gives the
    // null event.
    if (!args.get(0, &roomId) || !args.get(1, &screenPublisherUserId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ScreenSharingFinishedEvent();
    }
    return ScreenSharingFinishedEvent(roomId, screenPublisherUserId);
}

ArgList ScreenSharingFinishedEvent::toArgs() const
{
    // No request-id prefix here: the room id is at position 0 and the publisher is at position 1,
    // matching fromArgs.
    ArgList args;
    args.append(m_roomId);
    args.append(m_screenPublisherUserId);
    return args;
}

QString ScreenSharingFinishedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ScreenSharingFinishedEvent::toString")));
    // m_isNull separates a null event from a real event for room 0 and user 0, which would
    // otherwise print the same text.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_screenPublisherUserId"), m_screenPublisherUserId);
    return builder.toString();
}

} // namespace client_server_protocol
