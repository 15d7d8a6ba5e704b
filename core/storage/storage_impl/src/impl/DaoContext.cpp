#include "impl/DaoContext.h"

#include "impl/StatementCache.h"
#include "sqlite/SQLiteDatabase.h"

namespace storage_impl {

DaoContext::DaoContext(StatementCache* statementCache, IdCounter* idCounter)
    : m_statementCache(statementCache)
    , m_idCounter(idCounter)
{
}

SQLiteStatement* DaoContext::statement(const char* sql)
{
    return m_statementCache->statement(sql);
}

void DaoContext::exec(const char* sql)
{
    m_statementCache->database()->exec(sql);
}

void DaoContext::exec(const QString& sql)
{
    m_statementCache->database()->exec(sql);
}

SQLiteDatabase* DaoContext::database() const
{
    return m_statementCache->database();
}

void DaoContext::createIndexes(const QString& tableName, const QStringList& columnNames)
{
    for (const QString& column : columnNames) {
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_") + tableName + QLatin1Char('_') + column
             + QStringLiteral(" ON ") + tableName + QLatin1Char('(') + column + QLatin1Char(')'));
    }
}

} // namespace storage_impl
