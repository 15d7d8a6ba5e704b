#include "sets/RoomSet.h"

#include "prime/StringUtil.h"

RoomSet::RoomSet(const QList<Room>& rooms)
    : m_rooms(rooms)
{
}

FlatSet<qint64> RoomSet::roomIds() const
{
    return m_rooms.ids([](const Room& room) { return room.roomId(); });
}

RoomSet RoomSet::roomsByRoomIds(const QList<qint64>& roomIds) const
{
    // One search per room instead of a scan of the list, and the rooms come
    // out in id order, so each takes the append path.
    const FlatSet<qint64> wanted(roomIds);
    RoomSet result;
    for (const Room& room : m_rooms) {
        if (wanted.contains(room.roomId()))
            result.insertOrUpdate(room);
    }
    return result;
}

QString RoomSet::toString() const
{
    QStringList items;
    for (const Room& room : m_rooms)
        items.append(room.toString());
    return StringUtil::shortClassNameFromFullMethodName("RoomSet::toString") + '['
        + items.join(QStringLiteral(", ")) + ']';
}
