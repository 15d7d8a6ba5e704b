/*
 * Keeps every user row in memory behind the user DAO. UserCache loads the whole table into a
 * UserBundle on the first call that needs it. Each write goes to the DAO first and is then applied
 * to the bundle. Every read but id allocation is answered from the bundle, whose name indexes and
 * administrator set follow the user set on each change.
 */
#include "impl/UserCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

void UserBundle::insertOrUpdate(const User& user)
{
    // The replaced record gives the old name, so a rename leaves no index entry under the name it
    // gave up.
    const User old = m_users.userByUserId(user.userId());
    if (!old.isNull()) {
        m_userIdByUserName.remove(old.userName());
        // Removes only this id's pair, so twins sharing the normalised form keep their entries.
        m_userIdsByNormalizedUserName.remove(User::normalizedUserName(old.userName()), old.userId());
    }
    m_users.insertOrUpdate(user);
    if (user.isAdmin()) {
        m_admins.insertOrUpdate(user);
    } else {
        // Clearing the flag drops a former administrator, so the set follows the record both ways.
        m_admins.remove(user.userId());
    }
    m_userIdByUserName.insert(user.userName(), user.userId());
    m_userIdsByNormalizedUserName.insert(User::normalizedUserName(user.userName()), user.userId());
}

void UserBundle::remove(qint64 userId)
{
    const User old = m_users.userByUserId(userId);
    if (old.isNull()) {
        return;
    }
    m_users.remove(userId);
    m_admins.remove(userId);
    // Only while it still names this user: the name may have passed on.
    if (m_userIdByUserName.value(old.userName(), -1) == userId) {
        m_userIdByUserName.remove(old.userName());
    }
    m_userIdsByNormalizedUserName.remove(User::normalizedUserName(old.userName()), userId);
}

User UserBundle::userByUserName(const QString& userName) const
{
    return m_users.userByUserId(m_userIdByUserName.value(userName, -1));
}

User UserBundle::userByNormalizedUserName(const QString& normalizedUserName) const
{
    qint64 lowest = -1;
    // Equal keys of a QMultiHash sit together, so the walk from constFind ends at the first other
    // key. With Carl 7, CARL 5 and carl 9 all under "carl", lowest ends at 5.
    for (auto it = m_userIdsByNormalizedUserName.constFind(normalizedUserName);
         it != m_userIdsByNormalizedUserName.cend() && it.key() == normalizedUserName; ++it) {
        if (lowest < 0 || it.value() < lowest) {
            lowest = it.value();
        }
    }
    return m_users.userByUserId(lowest);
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
    // Memory changes only after the DAO returned, so a throwing write leaves the bundle untouched.
    // When nothing is loaded yet, bundle() reads a table that already holds the new row, and the
    // update then applies it again with the same result.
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

User UserCache::selectUserByNormalizedUserName(const QString& normalizedUserName)
{
    return bundle()->userByNormalizedUserName(normalizedUserName);
}

UserSet UserCache::selectAllUsers()
{
    return bundle()->users();
}

UserSet UserCache::selectUsersByIsAdmin(bool isAdmin)
{
    // Administrators come from their own set; non-administrators need a walk over all users.
    return isAdmin ? bundle()->admins() : bundle()->users().usersByIsAdmin(false);
}

UserBundle* UserCache::bundle()
{
    if (!m_userBundlePtr) {
        // Built in a local pointer and stored only when complete, so a throwing read leaves the
        // cache unloaded and the next call reads again.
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
    // Reads nothing, so it shows 0 while unloaded even when the table holds users.
    return StringUtil::shortClassNameFromFullMethodName(
               QStringLiteral("storage_cache_impl::UserCache::toString"))
        + QLatin1Char('[') + QString::number(m_userBundlePtr ? m_userBundlePtr->users().size() : 0)
        + QLatin1Char(']');
}

} // namespace storage_cache_impl
