#include "sqlite/SQLiteStatementWrapper.h"

#include "prime/DataLayerException.h"

#include <QDebug>

#include <sqlite3.h>

namespace storage_impl {

SQLiteStatementWrapper::SQLiteStatementWrapper(SQLiteStatement* cachedStatement)
    : m_statement(cachedStatement)
    , m_cached(true)
{
}

SQLiteStatementWrapper::SQLiteStatementWrapper(std::unique_ptr<SQLiteStatement> ownedStatement)
    : m_statement(ownedStatement.get())
    , m_cached(false)
    , m_owned(std::move(ownedStatement))
{
}

SQLiteStatementWrapper::~SQLiteStatementWrapper()
{
    if (!m_cached) {
        return; // m_owned finalises it
    }
    // Clear the bindings too, so no blob copy outlives the operation.
    sqlite3_clear_bindings(m_statement->handle());
    const int result = sqlite3_reset(m_statement->handle());
    if (result != SQLITE_OK && !m_stepFailed) {
        qCritical() << "Cannot reset statement:" << QString::fromUtf8(sqlite3_errstr(result));
    }
}

SQLiteStatementWrapper& SQLiteStatementWrapper::bind(const QByteArray& value)
{
    m_statement->bind(m_nextParameterIndex++, value);
    return *this;
}

SQLiteStatementWrapper& SQLiteStatementWrapper::bind(const QString& value)
{
    m_statement->bind(m_nextParameterIndex++, value);
    return *this;
}

SQLiteStatementWrapper& SQLiteStatementWrapper::bind(qint32 value)
{
    m_statement->bind(m_nextParameterIndex++, value);
    return *this;
}

SQLiteStatementWrapper& SQLiteStatementWrapper::bind(qint64 value)
{
    m_statement->bind(m_nextParameterIndex++, value);
    return *this;
}

SQLiteStatementWrapper& SQLiteStatementWrapper::bind(bool value)
{
    m_statement->bind(m_nextParameterIndex++, value);
    return *this;
}

void SQLiteStatementWrapper::exec()
{
    try {
        m_statement->exec();
    } catch (const DataLayerException&) {
        m_stepFailed = true;
        throw;
    }
}

bool SQLiteStatementWrapper::nextRow()
{
    m_nextColumnIndex = 0;
    try {
        return m_statement->nextRow();
    } catch (const DataLayerException&) {
        m_stepFailed = true;
        throw;
    }
}

qint64 SQLiteStatementWrapper::readInt64()
{
    return m_statement->readInt64(m_nextColumnIndex++);
}

qint32 SQLiteStatementWrapper::readInt()
{
    return m_statement->readInt(m_nextColumnIndex++);
}

bool SQLiteStatementWrapper::readBool()
{
    return m_statement->readBool(m_nextColumnIndex++);
}

QByteArray SQLiteStatementWrapper::readByteArray()
{
    return m_statement->readByteArray(m_nextColumnIndex++);
}

QString SQLiteStatementWrapper::readString()
{
    return m_statement->readString(m_nextColumnIndex++);
}

} // namespace storage_impl
