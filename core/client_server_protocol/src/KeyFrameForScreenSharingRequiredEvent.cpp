/*
 * Builds, parses and prints the event that asks for a key frame of the screen shared in one room.
 * It derives directly from NetworkMessage and passes the null flag itself: true from the default
 * constructor, false when a room id is given. Its only item is the room id, and it carries no
 * request id.
 */
#include "KeyFrameForScreenSharingRequiredEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The second base argument is the null flag. Only this constructor sets it to true, so room -1
// marks the null event.
KeyFrameForScreenSharingRequiredEvent::KeyFrameForScreenSharingRequiredEvent()
    : NetworkMessage(NetworkMessageType::KeyFrameForScreenSharingRequiredEvent, true)
    , m_roomId(-1)
{
}

// Any room id, -1 included, gives a non-null event here.
KeyFrameForScreenSharingRequiredEvent::KeyFrameForScreenSharingRequiredEvent(qint64 roomId)
    : NetworkMessage(NetworkMessageType::KeyFrameForScreenSharingRequiredEvent, false)
    , m_roomId(roomId)
{
}

KeyFrameForScreenSharingRequiredEvent KeyFrameForScreenSharingRequiredEvent::fromArgs(const ArgList& args)
{
    qint64 roomId = 0;
    // The 0 never reaches a result. On failure the default constructor supplies room -1.
    if (!args.get(0, &roomId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return KeyFrameForScreenSharingRequiredEvent();
    }
    return KeyFrameForScreenSharingRequiredEvent(roomId);
}

ArgList KeyFrameForScreenSharingRequiredEvent::toArgs() const
{
    // Starts from an empty list rather than requestIdArgs, so the room id is item 0, as fromArgs
    // expects.
    ArgList args;
    args.append(m_roomId);
    return args;
}

QString KeyFrameForScreenSharingRequiredEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::KeyFrameForScreenSharingRequiredEvent::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

} // namespace client_server_protocol
