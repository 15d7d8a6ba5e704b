#include "impl/UserToRoomRelationDaoImpl.h"

#include "impl/DaoContext.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QDebug>
#include <QElapsedTimer>

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID INTEGER NOT NULL, "
      "PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY (USER_ID) REFERENCES USER (USER_ID), "
      "FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";
// The (user, room) primary key is the only uniqueness rule, so REPLACE only
// ever removes the pair's own earlier row.
constexpr char kInsertOrReplace[]
    = "INSERT OR REPLACE INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) VALUES (?, ?, ?)";
constexpr char kDelete[] = "DELETE FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? AND ROOM_ID = ?";
constexpr char kSelectByUserId[]
    = "SELECT * FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? ORDER BY ROOM_ID ASC";
constexpr char kSelectByRoomId[]
    = "SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ? ORDER BY USER_ID ASC";
constexpr char kSelectByRoomIdsPrefix[] = "SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID IN (";
constexpr char kSelectByRoomIdsSuffix[] = ") ORDER BY USER_ID ASC, ROOM_ID ASC";
constexpr char kSelectCount[] = "SELECT COUNT (*) FROM USER_TO_ROOM_RELATION";
constexpr char kSelectAll[] = "SELECT * FROM USER_TO_ROOM_RELATION ORDER BY USER_ID ASC, ROOM_ID ASC";
constexpr char kSelectOne[] = "SELECT * FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? AND ROOM_ID = ?";
constexpr char kSelectSharingUserIds[]
    = "SELECT DISTINCT t1.USER_ID AS uid FROM USER_TO_ROOM_RELATION AS t1 INNER JOIN USER_TO_ROOM_RELATION "
      "AS "
      "t2 ON t1.ROOM_ID = t2.ROOM_ID WHERE t2.USER_ID = ? ORDER BY uid ASC";

constexpr qsizetype kProgressStep = 50000;

} // namespace

UserToRoomRelationDaoImpl::UserToRoomRelationDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(
        QStringLiteral("USER_TO_ROOM_RELATION"), { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID") });
}

void UserToRoomRelationDaoImpl::insertOrReplaceUserToRoomRelation(const UserToRoomRelation& relation)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsertOrReplace));
    insert.bind(relation.userId()).bind(relation.roomId()).bind(relation.properties().toByteArray());
    insert.exec();
}

void UserToRoomRelationDaoImpl::deleteUserToRoomRelation(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper remove(m_context->statement(kDelete));
    remove.bind(userId).bind(roomId);
    remove.exec();
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByUserId));
    select.bind(userId);
    return readRowsIntoSet<UserToRoomRelationSet>(select, fromRow);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByRoomId));
    select.bind(roomId);
    return readRowsIntoSet<UserToRoomRelationSet>(select, fromRow);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByRoomIds(
    const QList<qint64>& roomIds)
{
    if (roomIds.isEmpty()) {
        return UserToRoomRelationSet();
    }
    SQLiteStatementWrapper select(
        m_context->prepareWithIdList(kSelectByRoomIdsPrefix, roomIds, kSelectByRoomIdsSuffix));
    return readRowsIntoSet<UserToRoomRelationSet>(select, fromRow);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectAllUserToRoomRelations()
{
    const qint64 total = m_context->selectCount(kSelectCount);
    qDebug() << "Reading" << total << "user-to-room relations...";
    QElapsedTimer stopwatch;
    stopwatch.start();
    UserToRoomRelationSet relations;
    {
        SQLiteStatementWrapper select(m_context->statement(kSelectAll));
        while (select.nextRow()) {
            relations.insertOrUpdate(fromRow(select));
            const qsizetype n = relations.size();
            if (n % kProgressStep == 0 || n == total) {
                qDebug().noquote() << n << "-" << StringUtil::percentToString(double(n), double(total));
            }
        }
    }
    qDebug() << "Done. Read" << relations.size() << "user-to-room relations in" << stopwatch.elapsed()
             << "millis.";
    return relations;
}

UserToRoomRelation UserToRoomRelationDaoImpl::selectUserToRoomRelation(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectOne));
    select.bind(userId).bind(roomId);
    return select.nextRow() ? fromRow(select) : UserToRoomRelation();
}

QList<qint64> UserToRoomRelationDaoImpl::selectUserIdsSharingRoomsWithUser(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectSharingUserIds));
    select.bind(userId);
    QList<qint64> userIds = readRows(select, &SQLiteStatementWrapper::readInt64);
    // A user in no room still shares "its own room" with itself.
    if (userIds.isEmpty()) {
        userIds.append(userId);
    }
    QListUtil::sortUnique(userIds);
    return userIds;
}

UserToRoomRelation UserToRoomRelationDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 userId = row.readInt64();
    const qint64 roomId = row.readInt64();
    const UserToRoomRelationProperties properties
        = UserToRoomRelationProperties::fromByteArray(row.readByteArray());
    return UserToRoomRelation(userId, roomId, properties);
}

} // namespace storage_impl
