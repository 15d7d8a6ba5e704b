#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace storage_impl {

class IdCounter;
class SQLiteDatabase;
class SQLiteStatement;
class StatementCache;

// What every data-access object works through: the statement cache (with the
// automatic transaction), the id counter and direct execution.
class DaoContext
{
public:
    DaoContext(StatementCache* statementCache, IdCounter* idCounter);

    // The cached statement of a fixed SQL constant (see StatementCache).
    SQLiteStatement* statement(const char* sql);
    // Runs the text directly: outside the statement cache and the automatic
    // transaction (schema and trigger statements).
    void exec(const char* sql);
    void exec(const QString& sql);
    // The connection, for statements whose text is built per call.
    SQLiteDatabase* database() const;
    // "CREATE INDEX IF NOT EXISTS IDX_<table>_<column> ON <table>(<column>)"
    // for each column in order.
    void createIndexes(const QString& tableName, const QStringList& columnNames);

    // Prepares prefix + the ids in decimal joined by "," + suffix for one
    // use; the caller owns and finalises it. Only reads may be built this
    // way: the statement bypasses the cache and the automatic transaction.
    // Callers handle an empty list themselves (it matches nothing).
    std::unique_ptr<SQLiteStatement> prepareWithIdList(
        const char* prefix, const QList<qint64>& ids, const char* suffix);

    // Runs a cached write statement whose one parameter is an id (the
    // deletes by key).
    void execWithId(const char* sql, qint64 id);

    // The first column of the first row of a cached "SELECT COUNT (*)"
    // statement; 0 when no row comes back.
    qint64 selectCount(const char* sql);

    IdCounter* idCounter() const { return m_idCounter; }

private:
    StatementCache* m_statementCache = nullptr;
    IdCounter* m_idCounter = nullptr;
};

} // namespace storage_impl
