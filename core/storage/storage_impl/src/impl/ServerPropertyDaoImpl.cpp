#include "impl/ServerPropertyDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS SERVER_PROPERTY (TYPE INTEGER PRIMARY KEY, DATA BLOB)";
// The type is the only uniqueness rule, so REPLACE only ever removes the
// type's own earlier row.
constexpr char kInsertOrReplace[] = "INSERT OR REPLACE INTO SERVER_PROPERTY (TYPE, DATA) VALUES (?, ?)";
constexpr char kSelectByType[] = "SELECT * FROM SERVER_PROPERTY WHERE TYPE = ?";

} // namespace

ServerPropertyDaoImpl::ServerPropertyDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

void ServerPropertyDaoImpl::insertOrReplaceServerProperty(const ServerProperty& property)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsertOrReplace));
    insert.bind(qint32(property.type().toInt())).bind(property.data());
    insert.exec();
}

ServerProperty ServerPropertyDaoImpl::selectServerPropertyByType(const ServerPropertyType& type)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByType));
    select.bind(qint32(type.toInt()));
    if (!select.nextRow()) {
        return ServerProperty();
    }
    const ServerPropertyType storedType = ServerPropertyType::fromInt(select.readInt());
    const QByteArray data = select.readByteArray();
    return ServerProperty::fromTypeAndData(storedType, data);
}

} // namespace storage_impl
