#include "sqlite/SQLiteStatement.h"

#include "prime/DataLayerException.h"
#include "sqlite/SQLiteDatabase.h"

#include <QDebug>

#include <sqlite3.h>

namespace storage_impl {

namespace {

// A non-null pointer for empty values, so SQLite stores '' or X'' instead of
// NULL.
const char kEmpty[1] = { 0 };

[[noreturn]] void fail(const char* method, int line, int resultCode)
{
    throw DataLayerException(
        QString::fromLatin1(method) + QLatin1Char(':') + QString::number(line), sqliteErrorText(resultCode));
}

} // namespace

SQLiteStatement::SQLiteStatement(sqlite3_stmt* statement)
    : m_statement(statement)
{
}

SQLiteStatement::~SQLiteStatement()
{
    const int result = sqlite3_finalize(m_statement);
    if (result != SQLITE_OK) {
        qCritical() << sqliteErrorText(result);
    }
}

void SQLiteStatement::bind(int index, const QByteArray& value)
{
    const char* data = value.isEmpty() ? kEmpty : value.constData();
    const int result
        = sqlite3_bind_blob64(m_statement, index, data, sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::bind", 114, result);
    }
}

void SQLiteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    const char* data = utf8.isEmpty() ? kEmpty : utf8.constData();
    const int result = sqlite3_bind_text64(
        m_statement, index, data, sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::bind", 98, result);
    }
}

void SQLiteStatement::bind(int index, qint32 value)
{
    const int result = sqlite3_bind_int(m_statement, index, value);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::bind", 72, result);
    }
}

void SQLiteStatement::bind(int index, qint64 value)
{
    const int result = sqlite3_bind_int64(m_statement, index, value);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::bind", 80, result);
    }
}

void SQLiteStatement::bind(int index, bool value)
{
    const int result = sqlite3_bind_int(m_statement, index, value ? 1 : 0);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::bind", 64, result);
    }
}

void SQLiteStatement::exec()
{
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_DONE) {
        fail("SQLiteStatement::exec", 37, result);
    }
}

bool SQLiteStatement::nextRow()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    fail("SQLiteStatement::nextRow", 44, result);
}

void SQLiteStatement::reset()
{
    const int result = sqlite3_reset(m_statement);
    if (result != SQLITE_OK) {
        fail("SQLiteStatement::reset", 57, result);
    }
}

qint64 SQLiteStatement::readInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

qint32 SQLiteStatement::readInt(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

bool SQLiteStatement::readBool(int column) const
{
    return sqlite3_column_int(m_statement, column) != 0;
}

QByteArray SQLiteStatement::readByteArray(int column) const
{
    // The text accessor hands out a blob's bytes unchanged; asking for the
    // pointer first and the size after it is SQLite's documented safe order.
    const unsigned char* data = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    if (size <= 0 || data == nullptr) {
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

QString SQLiteStatement::readString(int column) const
{
    const unsigned char* data = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    if (size <= 0 || data == nullptr) {
        return QString();
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), size);
}

} // namespace storage_impl
