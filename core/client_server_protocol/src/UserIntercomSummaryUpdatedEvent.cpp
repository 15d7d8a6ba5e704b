/*
 * Carries one user's changed intercom summary as five items: the user id and four room-id lists.
 * toArgs and fromArgs must keep the same field order. The flag given to NetworkMessage marks the
 * default event as null and any event built from a summary as non-null.
 */
#include "UserIntercomSummaryUpdatedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserIntercomSummaryUpdatedEvent::UserIntercomSummaryUpdatedEvent()
    : NetworkMessage(NetworkMessageType::UserIntercomSummaryUpdatedEvent, true)
{
}

UserIntercomSummaryUpdatedEvent::UserIntercomSummaryUpdatedEvent(
    const UserIntercomSummary& userIntercomSummary)
    : NetworkMessage(NetworkMessageType::UserIntercomSummaryUpdatedEvent, false)
    , m_userIntercomSummary(userIntercomSummary)
{
}

// All five items are read before the single error check, so any missing or mistyped item discards
// the whole event.
UserIntercomSummaryUpdatedEvent UserIntercomSummaryUpdatedEvent::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint64 userId = reader.readInt64();
    const FlatSet<qint64> roomIdsToReceiveAudioFrom(reader.readInt64List());
    const FlatSet<qint64> roomIdsToStreamAudioTo(reader.readInt64List());
    const FlatSet<qint64> roomIdsToReceiveCameraFrom(reader.readInt64List());
    const FlatSet<qint64> roomIdsToStreamCameraTo(reader.readInt64List());
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserIntercomSummaryUpdatedEvent();
    }
    // The summary is rebuilt through its constructor with the four sets in written order. Swapping
    // any two would mix up receive and stream directions.
    return UserIntercomSummaryUpdatedEvent(UserIntercomSummary(userId, roomIdsToReceiveAudioFrom,
        roomIdsToStreamAudioTo, roomIdsToReceiveCameraFrom, roomIdsToStreamCameraTo));
}

ArgList UserIntercomSummaryUpdatedEvent::toArgs() const
{
    // There is no request id here; the user id is the first item.
    ArgList args;
    args.append(m_userIntercomSummary.userId());
    args.append(m_userIntercomSummary.roomIdsToReceiveAudioFrom().toList());
    args.append(m_userIntercomSummary.roomIdsToStreamAudioTo().toList());
    args.append(m_userIntercomSummary.roomIdsToReceiveCameraFrom().toList());
    args.append(m_userIntercomSummary.roomIdsToStreamCameraTo().toList());
    return args;
}

QString UserIntercomSummaryUpdatedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserIntercomSummaryUpdatedEvent::toString")));
    // m_isNull is printed on its own because a non-null event can still hold a null summary.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userIntercomSummary.toString()"), m_userIntercomSummary.toString());
    return builder.toString();
}

} // namespace client_server_protocol
