#include "impl/UserSessionSnapshotDaoImpl.h"

#include "impl/DaoContext.h"
#include "prime/ByteArrayUtil.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QDebug>

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER_SESSION_SNAPSHOT (USER_SESSION_ID TEXT PRIMARY KEY, USER_ID INTEGER "
      "NOT NULL, PROPERTIES BLOB NOT NULL, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
      "(USER_ID) REFERENCES USER (USER_ID))";
constexpr char kSelectAll[] = "SELECT * FROM USER_SESSION_SNAPSHOT";
constexpr char kInsert[] = "INSERT INTO USER_SESSION_SNAPSHOT (USER_SESSION_ID, USER_ID, PROPERTIES, "
                           "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS) VALUES (?, ?, ?, ?)";
constexpr char kDeleteById[] = "DELETE FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID = ?";
constexpr char kDeleteAll[] = "DELETE FROM USER_SESSION_SNAPSHOT";

// The stored key form: lower-case hex digits, bound as a blob. A blob never
// equals a text in SQLite, so every statement must bind the key this way.
QByteArray storedKey(const QByteArray& userSessionId)
{
    return userSessionId.toHex();
}

} // namespace

UserSessionSnapshotDaoImpl::UserSessionSnapshotDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

QList<UserSessionSnapshot> UserSessionSnapshotDaoImpl::selectAllUserSessionSnapshots()
{
    SQLiteStatementWrapper select(m_context->statement(kSelectAll));
    return readRows(select, fromRow);
}

void UserSessionSnapshotDaoImpl::insertUserSessionSnapshot(const UserSessionSnapshot& snapshot)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsert));
    insert.bind(storedKey(snapshot.userSessionId()))
        .bind(snapshot.userId())
        .bind(snapshot.properties().toByteArray())
        .bind(snapshot.lastAccessedByClientUtcMillis());
    insert.exec();
}

void UserSessionSnapshotDaoImpl::deleteUserSessionSnapshotByUserSessionId(const QByteArray& userSessionId)
{
    SQLiteStatementWrapper remove(m_context->statement(kDeleteById));
    remove.bind(storedKey(userSessionId));
    remove.exec();
}

void UserSessionSnapshotDaoImpl::deleteAllUserSessionSnapshots()
{
    SQLiteStatementWrapper remove(m_context->statement(kDeleteAll));
    remove.exec();
}

UserSessionSnapshot UserSessionSnapshotDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const QString userSessionIdHex = row.readString();
    const qint64 userId = row.readInt64();
    const QByteArray properties = row.readByteArray();
    const qint64 lastAccessedByClientUtcMillis = row.readInt64();
    QByteArray userSessionId;
    if (!ByteArrayUtil::fromHex(userSessionIdHex.toUtf8(), &userSessionId)) {
        qCritical() << "Cannot parse userSessionIdHex:" << userSessionIdHex;
    }
    return UserSessionSnapshot(userSessionId, userId,
        UserSessionSnapshotProperties::fromByteArray(properties), lastAccessedByClientUtcMillis);
}

} // namespace storage_impl
