#include "unread/UnreadTextMessagesSummary.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

UnreadTextMessagesSummary::UnreadTextMessagesSummary(
    qint64 userId, const RoomIdToTextMessageIds& roomIdToUnreadTextMessageIds)
    : m_isNull(false)
    , m_userId(userId)
    , m_roomIdToUnreadTextMessageIds(roomIdToUnreadTextMessageIds)
{
}

qint32 UnreadTextMessagesSummary::unreadCountInRoom(qint64 roomId) const
{
    const auto it = m_roomIdToUnreadTextMessageIds.constFind(roomId);
    // A set parsed from a 32-bit count never exceeds the qint32 range.
    return it == m_roomIdToUnreadTextMessageIds.cend() ? 0 : qint32(it->size());
}

QByteArray UnreadTextMessagesSummary::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.append(m_userId);
    for (auto it = m_roomIdToUnreadTextMessageIds.cbegin(); it != m_roomIdToUnreadTextMessageIds.cend();
         ++it) {
        args.append(it.key());
        args.append(it->toList());
    }
    return args.toByteArray();
}

UnreadTextMessagesSummary UnreadTextMessagesSummary::fromByteArray(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return UnreadTextMessagesSummary();
    }
    ArgReader reader(bytes);
    const qint64 userId = reader.readInt64();
    RoomIdToTextMessageIds rooms;
    for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns) {
        const qint64 roomId = reader.readInt64();
        const QList<qint64> ids = reader.readInt64List();
        if (reader.hasError()) {
            break;
        }
        rooms.insert(roomId, FlatSet<qint64>(ids));
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UnreadTextMessagesSummary();
    }
    return UnreadTextMessagesSummary(userId, rooms);
}

QString UnreadTextMessagesSummary::toString() const
{
    ToStringBuilder b(QStringLiteral("UnreadTextMessagesSummary"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userId"), m_userId);
    // Per room its unread count only: a user can have thousands of ids.
    QString rooms = QStringLiteral("{");
    for (auto it = m_roomIdToUnreadTextMessageIds.cbegin(); it != m_roomIdToUnreadTextMessageIds.cend();
         ++it) {
        if (it != m_roomIdToUnreadTextMessageIds.cbegin()) {
            rooms += QLatin1Char(',');
        }
        rooms += QString::number(it.key()) + QLatin1Char(':') + QString::number(it->size());
    }
    rooms += QLatin1Char('}');
    b.add(QStringLiteral("m_roomIdToUnreadTextMessageIds"), rooms);
    return b.toString();
}
