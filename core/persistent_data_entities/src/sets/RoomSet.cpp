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
    QList<Room> rooms;
    for (const Room& room : m_rooms) {
        if (roomIds.contains(room.roomId()))
            rooms.append(room);
    }
    return RoomSet(rooms);
}

QString RoomSet::toString() const
{
    QStringList items;
    for (const Room& room : m_rooms)
        items.append(room.toString());
    return StringUtil::shortClassNameFromFullMethodName("RoomSet::toString") + '[' + items.join(QStringLiteral(", "))
        + ']';
}
