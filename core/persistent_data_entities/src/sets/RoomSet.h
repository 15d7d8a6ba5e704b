#pragma once

#include "room/Room.h"
#include "sets/FlatSet.h"
#include "sets/impl/SortedRecordList.h"

#include <QList>
#include <QString>

namespace persistent_data_entities_impl {
struct RoomIdKey
{
    static qint64 key(const Room& room) { return room.roomId(); }
};
} // namespace persistent_data_entities_impl

// Rooms in ascending id order, one per id. Copies share the records until
// either side changes.
class RoomSet
{
public:
    using const_iterator = QList<Room>::const_iterator;

    RoomSet() = default;
    // The given rooms sorted by id, one per id; which of several rooms with
    // one id is kept is not defined.
    explicit RoomSet(const QList<Room>& rooms);

    // Adds the room, or replaces the whole record of the same id.
    void insertOrUpdate(const Room& room) { m_rooms.insertOrUpdate(room); }
    // Removes the room of that id; nothing happens when there is none.
    void remove(qint64 roomId) { m_rooms.remove(roomId); }

    // A copy of the room of that id, or the null room.
    Room roomByRoomId(qint64 roomId) const { return m_rooms.value(roomId); }
    FlatSet<qint64> roomIds() const;
    // The rooms whose id occurs in the list (any order, duplicates and
    // unknown ids allowed).
    RoomSet roomsByRoomIds(const QList<qint64>& roomIds) const;

    qsizetype size() const { return m_rooms.size(); }
    bool isEmpty() const { return m_rooms.isEmpty(); }
    const QList<Room>& rooms() const { return m_rooms.records(); }
    const_iterator begin() const { return m_rooms.begin(); }
    const_iterator end() const { return m_rooms.end(); }

    // RoomSet[Room[...], Room[...]].
    QString toString() const;

private:
    persistent_data_entities_impl::SortedRecordList<Room, persistent_data_entities_impl::RoomIdKey> m_rooms;
};
