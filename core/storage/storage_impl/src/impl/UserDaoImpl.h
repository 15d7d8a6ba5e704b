#pragma once

#include "UserDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The USER table. Creates it and its indexes when missing.
class UserDaoImpl : public UserDao
{
public:
    explicit UserDaoImpl(DaoContext* context);

    qint64 nextUserId() override;
    void insertOrReplaceUser(const User& user) override;
    void deleteUserByUserId(qint64 userId) override;
    User selectUserByUserId(qint64 userId) override;
    User selectUserByUserName(const QString& userName) override;
    User selectUserByNormalizedUserName(const QString& normalizedUserName) override;
    UserSet selectAllUsers() override;
    UserSet selectUsersByIsAdmin(bool isAdmin) override;

private:
    // The current row of a "SELECT *" statement.
    static User fromRow(SQLiteStatementWrapper& row);

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
