#pragma once

#include "RoomDao.h"

#include <QString>

#include <memory>

namespace storage_cache_impl {

// The room DAO with the whole table in memory after the first use. Writes go
// to the DAO first and reach memory only when it returned; every read but id
// allocation is answered from memory. Does not own the DAO.
class RoomCache : public RoomDao
{
public:
    explicit RoomCache(RoomDao* roomDao);
    ~RoomCache() override;

    qint64 nextRoomId() override;
    void insertOrReplaceRoom(const Room& room) override;
    Room selectRoomByRoomId(qint64 roomId) override;
    RoomSet selectAllRooms() override;
    void deleteRoomByRoomId(qint64 roomId) override;

    void clear();
    // "RoomCache[m_roomSetPtr->size()=<n>]" once loaded, "RoomCache[]" before.
    QString toString() const;

private:
    // The set, reading the whole table first when it is not loaded.
    RoomSet* roomSet();

    RoomDao* m_roomDao;
    std::unique_ptr<RoomSet> m_roomSetPtr;
};

} // namespace storage_cache_impl
