#pragma once

#include "UserPictureDao.h"

#include <QString>

namespace storage_cache_impl {

// Pictures are large and rarely read twice in a row: this member of the
// storage cache keeps nothing and forwards every call. Does not own the DAO.
class UserPictureCache : public UserPictureDao
{
public:
    explicit UserPictureCache(UserPictureDao* userPictureDao);

    void insertOrReplaceUserPicture(const UserPicture& picture) override;
    void deleteUserPictureByUserId(qint64 userId) override;
    UserPicture selectUserPictureByUserId(qint64 userId) override;
    QByteArray selectUserPicturesChecksum(const QList<qint64>& userIds) override;
    qint64 selectUserPictureLastModifiedUtcMillis(qint64 userId) override;
    qint64 selectUserPictureCount() override;

    void clear() { }
    // "UserPictureCache[0]".
    QString toString() const;

private:
    UserPictureDao* m_userPictureDao;
};

} // namespace storage_cache_impl
