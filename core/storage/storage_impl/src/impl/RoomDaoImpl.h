#pragma once

#include "RoomDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The ROOM table. Creates it when missing.
class RoomDaoImpl : public RoomDao
{
public:
    explicit RoomDaoImpl(DaoContext* context);

    qint64 nextRoomId() override;
    void insertOrReplaceRoom(const Room& room) override;
    Room selectRoomByRoomId(qint64 roomId) override;
    RoomSet selectAllRooms() override;
    void deleteRoomByRoomId(qint64 roomId) override;

private:
    static Room fromRow(SQLiteStatementWrapper& row);

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
