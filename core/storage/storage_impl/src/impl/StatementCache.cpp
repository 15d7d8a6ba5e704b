#include "impl/StatementCache.h"

#include "impl/TransactionAutomator.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatement.h"

#include <cstring>

namespace storage_impl {

StatementCache::StatementCache(SQLiteDatabase* database)
    : m_database(database)
    , m_transactionAutomator(std::make_unique<TransactionAutomator>(database))
{
}

StatementCache::~StatementCache()
{
    m_transactionAutomator.reset();
    qDeleteAll(m_statements);
}

bool StatementCache::isWriteStatement(const char* sql)
{
    return sql == nullptr || std::strncmp(sql, "SELECT ", 7) != 0;
}

SQLiteStatement* StatementCache::statement(const char* sql)
{
    if (isWriteStatement(sql)) {
        m_transactionAutomator->onWriteStatement();
    }
    const auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd()) {
        return it.value();
    }
    std::unique_ptr<SQLiteStatement> prepared = m_database->prepareStmt(sql ? sql : "");
    SQLiteStatement* raw = prepared.release();
    m_statements.insert(sql, raw);
    return raw;
}

} // namespace storage_impl
