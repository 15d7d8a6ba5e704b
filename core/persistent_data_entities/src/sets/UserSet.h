#pragma once

#include "sets/FlatSet.h"
#include "sets/impl/SortedRecordList.h"
#include "user/User.h"

#include <QList>
#include <QString>

namespace persistent_data_entities_impl {
struct UserIdKey
{
    static qint64 key(const User& user) { return user.userId(); }
};
} // namespace persistent_data_entities_impl

// Users in ascending id order, one per id. Copies share the records until
// either side changes.
class UserSet
{
public:
    using const_iterator = QList<User>::const_iterator;

    UserSet() = default;
    // The given users sorted by id, one per id; which of several users with
    // one id is kept is not defined.
    explicit UserSet(const QList<User>& users);

    // Adds the user, or replaces the whole record of the same id.
    void insertOrUpdate(const User& user) { m_users.insertOrUpdate(user); }
    // Removes the user of that id; nothing happens when there is none.
    void remove(qint64 userId) { m_users.remove(userId); }

    // A copy of the user of that id, or the null user.
    User userByUserId(qint64 userId) const { return m_users.value(userId); }
    FlatSet<qint64> userIds() const;
    // The users whose isAdmin equals the argument.
    UserSet usersByIsAdmin(bool isAdmin) const;
    // The users whose id occurs in the list (any order, duplicates and
    // unknown ids allowed).
    UserSet usersByUserIds(const QList<qint64>& userIds) const;

    qsizetype size() const { return m_users.size(); }
    bool isEmpty() const { return m_users.isEmpty(); }
    const QList<User>& users() const { return m_users.records(); }
    const_iterator begin() const { return m_users.begin(); }
    const_iterator end() const { return m_users.end(); }

    // UserSet[1, 2, 7]: the ids only.
    QString toString() const;

private:
    persistent_data_entities_impl::SortedRecordList<User, persistent_data_entities_impl::UserIdKey> m_users;
};
