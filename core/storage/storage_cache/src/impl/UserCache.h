#pragma once

#include "UserDao.h"

#include <QHash>
#include <QString>

#include <memory>

namespace storage_cache_impl {

// Every user of the table in memory, with an index by exact user name, one
// by normalised user name (User::normalizedUserName) and the administrators
// apart. Invariant: the name index maps the name of every user of the set to
// its id, the normalised index the normalised name of every user to its id,
// and neither holds anything else; the administrators are exactly the users
// of the set whose isAdmin is true, with the same records.
class UserBundle
{
public:
    // Replaces the user of the same id (dropping its old name) or inserts it.
    void insertOrUpdate(const User& user);
    // Removes the user and every name entry that points to it.
    void remove(qint64 userId);
    // Exact, case-sensitive; the null user when no user has the name.
    User userByUserName(const QString& userName) const;
    // The user of lowest id whose name has this normalised form; the null
    // user when none.
    User userByNormalizedUserName(const QString& normalizedUserName) const;
    const UserSet& users() const { return m_users; }
    // Kept apart because every presence change and every user change is
    // told to all of them: a walk over all users each time would cost as
    // much as the organisation is large.
    const UserSet& admins() const { return m_admins; }

private:
    UserSet m_users;
    UserSet m_admins;
    QHash<QString, qint64> m_userIdByUserName;
    // Several users share a form only in a table written before names were
    // told apart by it.
    QMultiHash<QString, qint64> m_userIdsByNormalizedUserName;
};

// The user DAO with the whole table in memory after the first use. Writes go
// to the DAO first and reach memory only when it returned; every read but id
// allocation is answered from memory. Does not own the DAO.
class UserCache : public UserDao
{
public:
    explicit UserCache(UserDao* userDao);
    ~UserCache() override;

    qint64 nextUserId() override;
    void insertOrReplaceUser(const User& user) override;
    void deleteUserByUserId(qint64 userId) override;
    User selectUserByUserId(qint64 userId) override;
    User selectUserByUserName(const QString& userName) override;
    User selectUserByNormalizedUserName(const QString& normalizedUserName) override;
    UserSet selectAllUsers() override;
    UserSet selectUsersByIsAdmin(bool isAdmin) override;

    // The bundle, reading the whole table first when it is not loaded. A
    // failed read leaves the cache unloaded.
    UserBundle* bundle();
    void clear();
    // "UserCache[<number of users>]", 0 while not loaded.
    QString toString() const;

private:
    UserDao* m_userDao;
    std::unique_ptr<UserBundle> m_userBundlePtr;
};

} // namespace storage_cache_impl
