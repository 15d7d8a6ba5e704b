/*
 * Carries who granted remote control, in which room, and to which users, as Int64, Int64 and
 * Int64List items. fromArgs reads all three in one pass with ArgReader and normalizes the user
 * list. toString spells out the list by hand and prints every field even for the null event.
 */
#include "RemoteControlEnabledEvent.h"

#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QStringList>

namespace client_server_protocol {

// -1 rather than 0 marks the null allower and room, and toString shows these values.
RemoteControlEnabledEvent::RemoteControlEnabledEvent()
    : NetworkMessage(NetworkMessageType::RemoteControlEnabledEvent, true)
    , m_allowerUserId(-1)
    , m_roomId(-1)
{
}

RemoteControlEnabledEvent::RemoteControlEnabledEvent(
    qint64 allowerUserId, qint64 roomId, const QList<qint64>& enabledUserIds)
    : NetworkMessage(NetworkMessageType::RemoteControlEnabledEvent, false)
    , m_allowerUserId(allowerUserId)
    , m_roomId(roomId)
    , m_enabledUserIds(enabledUserIds)
{
}

RemoteControlEnabledEvent RemoteControlEnabledEvent::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint64 allowerUserId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    // Each read is called whatever happened before it; the single hasError check afterwards
    // decides the outcome.
    const QList<qint64> enabledUserIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return RemoteControlEnabledEvent();
    }
    // For example, [9, 4, 9] is kept as [4, 9], and toArgs later sends that sorted list.
    return RemoteControlEnabledEvent(allowerUserId, roomId, QListUtil::toSortedUnique(enabledUserIds));
}

ArgList RemoteControlEnabledEvent::toArgs() const
{
    ArgList args;
    args.append(m_allowerUserId);
    args.append(m_roomId);
    args.append(m_enabledUserIds);
    return args;
}

QString RemoteControlEnabledEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RemoteControlEnabledEvent::toString")));
    // Labelled apart from the usual null pair, so the null event prints its
    // fields too: receivers and logs tell a withdrawn grant by them.
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("m_allowerUserId"), m_allowerUserId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    QStringList ids;
    // The ids are joined with commas and no spaces, as in "[4,9]"; an empty grant prints "[]".
    for (qint64 id : m_enabledUserIds) {
        ids.append(QString::number(id));
    }
    builder.add(
        QStringLiteral("m_enabledUserIds"), QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
    return builder.toString();
}

} // namespace client_server_protocol
