#include "impl/UserPictureDaoImpl.h"

#include "impl/DaoContext.h"
#include "prime/ByteArrayUtil.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QCryptographicHash>

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER_PICTURE (USER_ID INTEGER PRIMARY KEY, IMAGE_DATA BLOB, PROPERTIES "
      "BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
      "(USER_ID) REFERENCES USER (USER_ID))";
// The primary key is the only uniqueness rule, so REPLACE only ever removes
// the user's own earlier picture.
constexpr char kInsertOrReplace[]
    = "INSERT OR REPLACE INTO USER_PICTURE (USER_ID, IMAGE_DATA, PROPERTIES, CREATED_UTC_MILLIS, "
      "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?)";
constexpr char kDeleteByUserId[] = "DELETE FROM USER_PICTURE WHERE USER_ID = ?";
constexpr char kSelectByUserId[] = "SELECT * FROM USER_PICTURE WHERE USER_ID = ?";
constexpr char kChecksumPrefix[]
    = "SELECT USER_ID, LAST_MODIFIED_UTC_MILLIS FROM USER_PICTURE WHERE USER_ID IN (";
constexpr char kChecksumSuffix[] = ") ORDER BY USER_ID ASC";
constexpr char kSelectLastModified[] = "SELECT LAST_MODIFIED_UTC_MILLIS FROM USER_PICTURE WHERE USER_ID = ?";
constexpr char kSelectCount[] = "SELECT COUNT (*) FROM USER_PICTURE";

} // namespace

UserPictureDaoImpl::UserPictureDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

void UserPictureDaoImpl::insertOrReplaceUserPicture(const UserPicture& picture)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsertOrReplace));
    insert.bind(picture.userId())
        .bind(picture.imageData())
        .bind(picture.properties().toByteArray())
        .bind(picture.createdUtcMillis())
        .bind(picture.lastModifiedUtcMillis());
    insert.exec();
}

void UserPictureDaoImpl::deleteUserPictureByUserId(qint64 userId)
{
    m_context->execWithId(kDeleteByUserId, userId);
}

UserPicture UserPictureDaoImpl::selectUserPictureByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByUserId));
    select.bind(userId);
    return select.nextRow() ? fromRow(select) : UserPicture();
}

QByteArray UserPictureDaoImpl::selectUserPicturesChecksum(const QList<qint64>& userIds)
{
    // Clients compare this digest with their own over the same pairs, so the
    // input is exactly the little-endian (userId, lastModified) pairs.
    QByteArray pairs;
    if (!userIds.isEmpty()) {
        SQLiteStatementWrapper select(
            m_context->prepareWithIdList(kChecksumPrefix, userIds, kChecksumSuffix));
        while (select.nextRow()) {
            ByteArrayUtil::appendInt64(pairs, select.readInt64());
            ByteArrayUtil::appendInt64(pairs, select.readInt64());
        }
    }
    return QCryptographicHash::hash(pairs, QCryptographicHash::Sha1);
}

qint64 UserPictureDaoImpl::selectUserPictureLastModifiedUtcMillis(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectLastModified));
    select.bind(userId);
    return select.nextRow() ? select.readInt64() : -1;
}

qint64 UserPictureDaoImpl::selectUserPictureCount()
{
    return m_context->selectCount(kSelectCount);
}

UserPicture UserPictureDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 userId = row.readInt64();
    const QByteArray imageData = row.readByteArray();
    const UserPictureProperties properties = UserPictureProperties::fromByteArray(row.readByteArray());
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return UserPicture(userId, imageData, properties, createdUtcMillis, lastModifiedUtcMillis);
}

} // namespace storage_impl
