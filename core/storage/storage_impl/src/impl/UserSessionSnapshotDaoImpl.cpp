#include "impl/UserSessionSnapshotDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER_SESSION_SNAPSHOT (USER_SESSION_ID TEXT PRIMARY KEY, USER_ID INTEGER "
      "NOT NULL, PROPERTIES BLOB NOT NULL, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
      "(USER_ID) REFERENCES USER (USER_ID))";

} // namespace

UserSessionSnapshotDaoImpl::UserSessionSnapshotDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

} // namespace storage_impl
