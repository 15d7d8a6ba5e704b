#pragma once

#include "sqlite/SQLiteStatement.h"

#include <QList>

#include <functional>
#include <memory>
#include <type_traits>

namespace storage_impl {

// The cursor of one data-access operation: binds parameters in the order of
// the "?" marks and reads columns in table order. Over a cached statement it
// resets the statement at its end; over a statement it owns it finalises it.
class SQLiteStatementWrapper
{
public:
    // Borrows a statement of the statement cache.
    explicit SQLiteStatementWrapper(SQLiteStatement* cachedStatement);
    // Owns a statement prepared for this operation alone (built SQL text).
    explicit SQLiteStatementWrapper(std::unique_ptr<SQLiteStatement> ownedStatement);
    // Never throws: a reset that repeats the error of a failed step is
    // expected and dropped; any other reset failure is logged.
    ~SQLiteStatementWrapper();

    SQLiteStatementWrapper(const SQLiteStatementWrapper&) = delete;
    SQLiteStatementWrapper& operator=(const SQLiteStatementWrapper&) = delete;

    SQLiteStatementWrapper& bind(const QByteArray& value);
    SQLiteStatementWrapper& bind(const QString& value);
    SQLiteStatementWrapper& bind(qint32 value);
    SQLiteStatementWrapper& bind(qint64 value);
    SQLiteStatementWrapper& bind(bool value);
    // Keeps literals and other integer widths from picking the bool overload.
    SQLiteStatementWrapper& bind(const char* value) = delete;

    void exec();
    bool nextRow();

    qint64 readInt64();
    qint32 readInt();
    bool readBool();
    QByteArray readByteArray();
    QString readString();

private:
    SQLiteStatement* m_statement = nullptr;
    int m_nextParameterIndex = 1;
    int m_nextColumnIndex = 0;
    bool m_cached = false;
    std::unique_ptr<SQLiteStatement> m_owned;
    bool m_stepFailed = false;
};

// Every remaining row through readRow, in row order. readRow reads one row's
// columns: a function taking the wrapper, or one of its readers
// (&SQLiteStatementWrapper::readInt64 for a list of ids).
template <typename ReadRow> auto readRows(SQLiteStatementWrapper& rows, ReadRow readRow)
{
    QList<std::decay_t<std::invoke_result_t<ReadRow&, SQLiteStatementWrapper&>>> result;
    while (rows.nextRow()) {
        result.append(std::invoke(readRow, rows));
    }
    return result;
}

// Every remaining row through readRow into a record set (UserSet, RoomSet...).
// Rows that come in ascending key order take the set's append path.
template <typename Set, typename ReadRow> Set readRowsIntoSet(SQLiteStatementWrapper& rows, ReadRow readRow)
{
    Set set;
    while (rows.nextRow()) {
        set.insertOrUpdate(std::invoke(readRow, rows));
    }
    return set;
}

} // namespace storage_impl
