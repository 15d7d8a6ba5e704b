/*
 * Gives the data-access objects one place to reach the database: cached statements for fixed SQL,
 * direct execution for schema text, one-use statements for id lists, and the id counter. Every
 * path goes through the statement cache's connection.
 */
#include "impl/DaoContext.h"

#include "impl/StatementCache.h"
#include "prime/QListUtil.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatement.h"
#include "sqlite/SQLiteStatementWrapper.h"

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
        // For table ATTACHMENT and column ROOM_ID this runs "CREATE INDEX IF NOT EXISTS
        // IDX_ATTACHMENT_ROOM_ID ON ATTACHMENT(ROOM_ID)". IF NOT EXISTS lets it run again at every
        // start.
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_") + tableName + QLatin1Char('_') + column
            + QStringLiteral(" ON ") + tableName + QLatin1Char('(') + column + QLatin1Char(')'));
    }
}

std::unique_ptr<SQLiteStatement> DaoContext::prepareWithIdList(
    const char* prefix, const QList<qint64>& ids, const char* suffix)
{
    // The ids are integers written in decimal, so the built text adds only digits, minus signs and
    // commas between the fixed parts, and no parameter is bound.
    return database()->prepareStmt(
        QString::fromLatin1(prefix) + QListUtil::join(ids) + QString::fromLatin1(suffix));
}

void DaoContext::execWithId(const char* sql, qint64 id)
{
    // Binds the id as the only parameter and runs the statement once.
    SQLiteStatementWrapper statement(this->statement(sql));
    statement.bind(id);
    statement.exec();
}

qint64 DaoContext::selectCount(const char* sql)
{
    SQLiteStatementWrapper select(statement(sql));
    // Reads the count from the first column.
    return select.nextRow() ? select.readInt64() : 0;
}

} // namespace storage_impl
