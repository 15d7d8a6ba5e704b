#include "impl/ServerPropertyDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS SERVER_PROPERTY (TYPE INTEGER PRIMARY KEY, DATA BLOB)";

} // namespace

ServerPropertyDaoImpl::ServerPropertyDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

} // namespace storage_impl
