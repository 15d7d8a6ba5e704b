#pragma once

#include "room/Room.h"
#include "sets/RoomSet.h"

// The rooms.
class RoomDao
{
public:
    virtual ~RoomDao() = default;

    virtual qint64 nextRoomId() = 0;
    // Inserts the room, or replaces the whole row of its id.
    virtual void insertOrReplaceRoom(const Room& room) = 0;
    // The null room when no row has the id.
    virtual Room selectRoomByRoomId(qint64 roomId) = 0;
    virtual RoomSet selectAllRooms() = 0;
    virtual void deleteRoomByRoomId(qint64 roomId) = 0;
};
