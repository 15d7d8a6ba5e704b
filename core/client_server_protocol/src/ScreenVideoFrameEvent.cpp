/*
 * Builds, reads and writes the event that carries one shared-screen frame to a room's members.
 * fromArgs reads three positional items into locals and returns the null event on any failure.
 * toArgs writes the same three items in the same order, so the two must change together. toString
 * logs the ids and only the frame's length.
 */
#include "ScreenVideoFrameEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Ids of -1 mark the null event. The flag passed as true here is false in the full constructor,
// and toString prints it as m_isNull.
ScreenVideoFrameEvent::ScreenVideoFrameEvent()
    : NetworkMessage(NetworkMessageType::ScreenVideoFrameEvent, true)
    , m_roomId(-1)
    , m_screenPublisherUserId(-1)
{
}

ScreenVideoFrameEvent::ScreenVideoFrameEvent(
    qint64 roomId, qint64 screenPublisherUserId, const QByteArray& screenVideoFrameData)
    : NetworkMessage(NetworkMessageType::ScreenVideoFrameEvent, false)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
    , m_screenVideoFrameData(screenVideoFrameData)
{
}

ScreenVideoFrameEvent ScreenVideoFrameEvent::fromArgs(const ArgList& args)
{
    // These zero starts are only placeholders: on failure they are dropped, and the null event
    // with ids -1 is returned instead.
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    QByteArray screenVideoFrameData;
    if (!args.get(0, &roomId) || !args.get(1, &screenPublisherUserId)
        || !args.get(2, &screenVideoFrameData)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ScreenVideoFrameEvent();
    }
    return ScreenVideoFrameEvent(roomId, screenPublisherUserId, screenVideoFrameData);
}

ArgList ScreenVideoFrameEvent::toArgs() const
{
    ArgList args;
    args.append(m_roomId);
    args.append(m_screenPublisherUserId);
    // Must stay third, because fromArgs reads index 2 as the frame.
    args.append(m_screenVideoFrameData);
    return args;
}

QString ScreenVideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ScreenVideoFrameEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_screenPublisherUserId"), m_screenPublisherUserId);
    builder.add(QStringLiteral("m_screenVideoFrameData.length()"), m_screenVideoFrameData.length());
    return builder.toString();
}

} // namespace client_server_protocol
