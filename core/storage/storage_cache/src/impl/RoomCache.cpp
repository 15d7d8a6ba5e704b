/*
 * Wraps a room DAO with an in-memory RoomSet loaded whole on first use. Writes go to the DAO and
 * are then applied to the set, every read except id allocation comes from the set, and clear drops
 * the set so the next use reloads the table.
 */
#include "impl/RoomCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

RoomCache::RoomCache(RoomDao* roomDao)
    : m_roomDao(roomDao)
{
}

RoomCache::~RoomCache() = default;

qint64 RoomCache::nextRoomId()
{
    return m_roomDao->nextRoomId();
}

void RoomCache::insertOrReplaceRoom(const Room& room)
{
    m_roomDao->insertOrReplaceRoom(room);
    roomSet()->insertOrUpdate(room);
}

Room RoomCache::selectRoomByRoomId(qint64 roomId)
{
    return roomSet()->roomByRoomId(roomId);
}

RoomSet RoomCache::selectAllRooms()
{
    return *roomSet();
}

void RoomCache::deleteRoomByRoomId(qint64 roomId)
{
    m_roomDao->deleteRoomByRoomId(roomId);
    roomSet()->remove(roomId);
}

// The set is created only after the DAO returns its rows, so if selectAllRooms throws,
// m_roomSetPtr stays null and the next call tries again.
RoomSet* RoomCache::roomSet()
{
    if (!m_roomSetPtr) {
        m_roomSetPtr = std::make_unique<RoomSet>(m_roomDao->selectAllRooms());
    }
    return m_roomSetPtr.get();
}

void RoomCache::clear()
{
    m_roomSetPtr.reset();
}

QString RoomCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::RoomCache::toString")));
    if (m_roomSetPtr) {
        builder.add(QStringLiteral("m_roomSetPtr->size()"), m_roomSetPtr->size());
    }
    return builder.toString();
}

} // namespace storage_cache_impl
