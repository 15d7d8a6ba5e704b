#include "impl/RoomDaoImpl.h"

#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ROOM (ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER NOT NULL, ROOM_NAME "
      "TEXT, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT "
      "NULL)";
// The primary key is the only uniqueness rule, so REPLACE only ever removes
// the room's own earlier row.
constexpr char kInsertOrReplace[]
    = "INSERT OR REPLACE INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, PROPERTIES, CREATED_UTC_MILLIS, "
      "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?)";
constexpr char kSelectById[] = "SELECT * FROM ROOM WHERE ROOM_ID = ?";
constexpr char kSelectAll[] = "SELECT * FROM ROOM ORDER BY ROOM_ID ASC";
constexpr char kDeleteById[] = "DELETE FROM ROOM WHERE ROOM_ID = ?";

} // namespace

RoomDaoImpl::RoomDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

qint64 RoomDaoImpl::nextRoomId()
{
    return m_context->idCounter()->nextId(EntityType::Room);
}

void RoomDaoImpl::insertOrReplaceRoom(const Room& room)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsertOrReplace));
    insert.bind(room.roomId())
        .bind(qint32(room.roomType().toInt()))
        .bind(room.roomName())
        .bind(room.properties().toByteArray())
        .bind(room.createdUtcMillis())
        .bind(room.lastModifiedUtcMillis());
    insert.exec();
}

Room RoomDaoImpl::selectRoomByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectById));
    select.bind(roomId);
    return select.nextRow() ? fromRow(select) : Room();
}

RoomSet RoomDaoImpl::selectAllRooms()
{
    SQLiteStatementWrapper select(m_context->statement(kSelectAll));
    return readRowsIntoSet<RoomSet>(select, fromRow);
}

void RoomDaoImpl::deleteRoomByRoomId(qint64 roomId)
{
    m_context->execWithId(kDeleteById, roomId);
}

Room RoomDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 roomId = row.readInt64();
    const RoomType roomType = RoomType::fromInt(row.readInt());
    const QString roomName = row.readString();
    const RoomProperties properties = RoomProperties::fromByteArray(row.readByteArray());
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return Room(roomId, roomType, roomName, properties, createdUtcMillis, lastModifiedUtcMillis);
}

} // namespace storage_impl
