/*
 * Forwards every picture call unchanged to the wrapped DAO and keeps nothing in memory, so each
 * read reaches the database. No call order matters, and toString always reports a size of 0.
 */
#include "impl/UserPictureCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

UserPictureCache::UserPictureCache(UserPictureDao* userPictureDao)
    : m_userPictureDao(userPictureDao)
{
}

// There is no memory to patch, so the write alone is enough.
void UserPictureCache::insertOrReplaceUserPicture(const UserPicture& picture)
{
    m_userPictureDao->insertOrReplaceUserPicture(picture);
}

void UserPictureCache::deleteUserPictureByUserId(qint64 userId)
{
    m_userPictureDao->deleteUserPictureByUserId(userId);
}

UserPicture UserPictureCache::selectUserPictureByUserId(qint64 userId)
{
    return m_userPictureDao->selectUserPictureByUserId(userId);
}

QByteArray UserPictureCache::selectUserPicturesChecksum(const QList<qint64>& userIds)
{
    return m_userPictureDao->selectUserPicturesChecksum(userIds);
}

qint64 UserPictureCache::selectUserPictureLastModifiedUtcMillis(qint64 userId)
{
    return m_userPictureDao->selectUserPictureLastModifiedUtcMillis(userId);
}

qint64 UserPictureCache::selectUserPictureCount()
{
    return m_userPictureDao->selectUserPictureCount();
}

QString UserPictureCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(
               QStringLiteral("storage_cache_impl::UserPictureCache::toString"))
        + QStringLiteral("[0]");
}

} // namespace storage_cache_impl
