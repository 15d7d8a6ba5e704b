#pragma once

#include "sets/UserSet.h"
#include "user/User.h"

#include <QString>

// The user accounts.
class UserDao
{
public:
    virtual ~UserDao() = default;

    virtual qint64 nextUserId() = 0;
    // Inserts the user, or overwrites the row of its id. A name held by
    // another user fails with DataLayerException and changes nothing.
    virtual void insertOrReplaceUser(const User& user) = 0;
    virtual void deleteUserByUserId(qint64 userId) = 0;
    // The null user when no row has the id.
    virtual User selectUserByUserId(qint64 userId) = 0;
    // Exact, case-sensitive; the null user when no row has the name.
    virtual User selectUserByUserName(const QString& userName) = 0;
    // The user of lowest id whose name has this normalised form
    // (User::normalizedUserName); the null user when none. The argument must
    // be in that form already. Indexed: its cost does not grow with the
    // number of users.
    virtual User selectUserByNormalizedUserName(const QString& normalizedUserName) = 0;
    virtual UserSet selectAllUsers() = 0;
    // The administrators (true) or everybody else (false).
    virtual UserSet selectUsersByIsAdmin(bool isAdmin) = 0;
};
