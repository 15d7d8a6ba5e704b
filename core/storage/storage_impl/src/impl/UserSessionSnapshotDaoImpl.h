#pragma once

#include "UserSessionSnapshotDao.h"

namespace storage_impl {

class DaoContext;

// The USER_SESSION_SNAPSHOT table. Creates it when missing.
class UserSessionSnapshotDaoImpl : public UserSessionSnapshotDao
{
public:
    explicit UserSessionSnapshotDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
