#include "impl/UserCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

void UserBundle::insertOrUpdate(const User& user)
{
    const User old = m_users.userByUserId(user.userId());
    if (!old.isNull()) {
        m_userIdByUserName.remove(old.userName());
    }
    m_users.insertOrUpdate(user);
    m_userIdByUserName.insert(user.userName(), user.userId());
}

void UserBundle::remove(qint64 userId)
{
    m_users.remove(userId);
    m_userIdByUserName.removeIf([userId](const auto& entry) { return entry.value() == userId; });
}

User UserBundle::userByUserName(const QString& userName) const
{
    return m_users.userByUserId(m_userIdByUserName.value(userName, -1));
}

UserCache::UserCache(UserDao* userDao)
    : m_userDao(userDao)
{
}

UserCache::~UserCache() = default;

qint64 UserCache::nextUserId()
{
    return m_userDao->nextUserId();
}

void UserCache::insertOrReplaceUser(const User& user)
{
    m_userDao->insertOrReplaceUser(user);
    bundle()->insertOrUpdate(user);
}

void UserCache::deleteUserByUserId(qint64 userId)
{
    m_userDao->deleteUserByUserId(userId);
    bundle()->remove(userId);
}

User UserCache::selectUserByUserId(qint64 userId)
{
    return bundle()->users().userByUserId(userId);
}

User UserCache::selectUserByUserName(const QString& userName)
{
    return bundle()->userByUserName(userName);
}

UserSet UserCache::selectAllUsers()
{
    return bundle()->users();
}

UserSet UserCache::selectUsersByIsAdmin(bool isAdmin)
{
    return bundle()->users().usersByIsAdmin(isAdmin);
}

UserBundle* UserCache::bundle()
{
    if (!m_userBundlePtr) {
        const UserSet users = m_userDao->selectAllUsers();
        auto loaded = std::make_unique<UserBundle>();
        for (const User& user : users) {
            loaded->insertOrUpdate(user);
        }
        m_userBundlePtr = std::move(loaded);
    }
    return m_userBundlePtr.get();
}

void UserCache::clear()
{
    m_userBundlePtr.reset();
}

QString UserCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(QStringLiteral("storage_cache_impl::UserCache::toString"))
        + QLatin1Char('[') + QString::number(m_userBundlePtr ? m_userBundlePtr->users().size() : 0)
        + QLatin1Char(']');
}

} // namespace storage_cache_impl
