#pragma once

#include "UserSessionSnapshotDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The USER_SESSION_SNAPSHOT table. Creates it when missing. Session ids are
// stored as lower-case hexadecimal digits bound as a blob (stored databases
// hold them so), and every comparison binds them the same way.
class UserSessionSnapshotDaoImpl : public UserSessionSnapshotDao
{
public:
    explicit UserSessionSnapshotDaoImpl(DaoContext* context);

    QList<UserSessionSnapshot> selectAllUserSessionSnapshots() override;
    void insertUserSessionSnapshot(const UserSessionSnapshot& snapshot) override;
    void deleteUserSessionSnapshotByUserSessionId(const QByteArray& userSessionId) override;
    void deleteAllUserSessionSnapshots() override;

private:
    // A stored id that is no hexadecimal text is logged and read as empty;
    // the rest of the snapshot is still read.
    static UserSessionSnapshot fromRow(SQLiteStatementWrapper& row);

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
