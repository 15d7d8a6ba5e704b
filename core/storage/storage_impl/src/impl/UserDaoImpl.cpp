#include "impl/UserDaoImpl.h"

#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER (USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT UNIQUE NOT NULL, "
      "PASSWORD_HASH TEXT NOT NULL, ACCOUNT_STATUS INTEGER NOT NULL, IS_ADMIN INTEGER NOT NULL, PROPERTIES "
      "BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)";

// Not "INSERT OR REPLACE": its REPLACE rule deletes any other user whose
// name clashes, silently unless a row still references that user. An upsert
// on the id overwrites the user's own row and lets the UNIQUE name rule fail
// the statement instead.
constexpr char kInsertOrUpdate[]
    = "INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, PROPERTIES, "
      "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(USER_ID) DO "
      "UPDATE SET USER_NAME = excluded.USER_NAME, PASSWORD_HASH = excluded.PASSWORD_HASH, ACCOUNT_STATUS = "
      "excluded.ACCOUNT_STATUS, IS_ADMIN = excluded.IS_ADMIN, PROPERTIES = excluded.PROPERTIES, "
      "CREATED_UTC_MILLIS = excluded.CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS = "
      "excluded.LAST_MODIFIED_UTC_MILLIS";
constexpr char kDeleteById[] = "DELETE FROM USER WHERE USER_ID = ?";
constexpr char kSelectById[] = "SELECT * FROM USER WHERE USER_ID = ?";
constexpr char kSelectByName[] = "SELECT * FROM USER WHERE USER_NAME = ?";
// SQLite's own lower() folds ASCII letters only, which is the normalised
// form; the expression index below makes this a lookup, not a scan.
constexpr char kSelectByNormalizedName[]
    = "SELECT * FROM USER WHERE lower(USER_NAME) = ? ORDER BY USER_ID ASC LIMIT 1";
constexpr char kCreateNormalizedNameIndex[]
    = "CREATE INDEX IF NOT EXISTS IDX_USER_NORMALIZED_USER_NAME ON USER(lower(USER_NAME))";
constexpr char kSelectAll[] = "SELECT * FROM USER ORDER BY USER_ID ASC";
constexpr char kSelectAdmins[] = "SELECT * FROM USER WHERE IS_ADMIN != 0 ORDER BY USER_ID ASC";
constexpr char kSelectNonAdmins[] = "SELECT * FROM USER WHERE IS_ADMIN = 0 ORDER BY USER_ID ASC";

} // namespace

UserDaoImpl::UserDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(
        QStringLiteral("USER"), { QStringLiteral("USER_NAME"), QStringLiteral("IS_ADMIN") });
    m_context->exec(kCreateNormalizedNameIndex);
}

qint64 UserDaoImpl::nextUserId()
{
    return m_context->idCounter()->nextId(EntityType::User);
}

void UserDaoImpl::insertOrReplaceUser(const User& user)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsertOrUpdate));
    insert.bind(user.userId())
        .bind(user.userName())
        .bind(user.passwordHash())
        .bind(qint32(user.status().toInt()))
        .bind(user.isAdmin())
        .bind(user.properties().toByteArray())
        .bind(user.createdUtcMillis())
        .bind(user.lastModifiedUtcMillis());
    insert.exec();
}

void UserDaoImpl::deleteUserByUserId(qint64 userId)
{
    m_context->execWithId(kDeleteById, userId);
}

User UserDaoImpl::selectUserByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectById));
    select.bind(userId);
    return select.nextRow() ? fromRow(select) : User();
}

User UserDaoImpl::selectUserByUserName(const QString& userName)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByName));
    select.bind(userName);
    return select.nextRow() ? fromRow(select) : User();
}

User UserDaoImpl::selectUserByNormalizedUserName(const QString& normalizedUserName)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByNormalizedName));
    select.bind(normalizedUserName);
    return select.nextRow() ? fromRow(select) : User();
}

UserSet UserDaoImpl::selectAllUsers()
{
    SQLiteStatementWrapper select(m_context->statement(kSelectAll));
    return readRowsIntoSet<UserSet>(select, fromRow);
}

UserSet UserDaoImpl::selectUsersByIsAdmin(bool isAdmin)
{
    SQLiteStatementWrapper select(m_context->statement(isAdmin ? kSelectAdmins : kSelectNonAdmins));
    return readRowsIntoSet<UserSet>(select, fromRow);
}

User UserDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 userId = row.readInt64();
    const QString userName = row.readString();
    const QString passwordHash = row.readString();
    const UserStatus status = UserStatus::fromInt(row.readInt());
    const bool isAdmin = row.readBool();
    const UserProperties properties = UserProperties::fromByteArray(row.readByteArray());
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return User(
        userId, userName, passwordHash, status, isAdmin, properties, createdUtcMillis, lastModifiedUtcMillis);
}

} // namespace storage_impl
