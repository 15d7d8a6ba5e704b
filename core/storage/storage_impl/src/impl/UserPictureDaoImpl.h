#pragma once

#include "UserPictureDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The USER_PICTURE table. Creates it when missing.
class UserPictureDaoImpl : public UserPictureDao
{
public:
    explicit UserPictureDaoImpl(DaoContext* context);

    void insertOrReplaceUserPicture(const UserPicture& picture) override;
    void deleteUserPictureByUserId(qint64 userId) override;
    UserPicture selectUserPictureByUserId(qint64 userId) override;
    QByteArray selectUserPicturesChecksum(const QList<qint64>& userIds) override;
    qint64 selectUserPictureLastModifiedUtcMillis(qint64 userId) override;
    qint64 selectUserPictureCount() override;

private:
    static UserPicture fromRow(SQLiteStatementWrapper& row);

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
