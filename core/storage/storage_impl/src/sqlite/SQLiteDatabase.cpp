#include "sqlite/SQLiteDatabase.h"

#include "prime/DataLayerException.h"
#include "sqlite/SQLiteStatement.h"

#include <QDebug>

#include <sqlite3.h>

namespace storage_impl {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX
    | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;
constexpr int kBusyTimeoutMillis = 2147483647;
// No SQLITE_OPEN_CREATE: a reader beside the main connection must find the
// file the main connection made, never a new empty one.
constexpr int kReadOnlyOpenFlags
    = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;

// The busy handler of a read-only connection: short sleeps while the lock is
// held (a commit of the main connection takes milliseconds), until the owner
// asks the reader to stop.
int waitUnlessStopped(void* stop, int attempts)
{
    if (stop != nullptr && static_cast<const std::atomic_bool*>(stop)->load()) {
        return 0;
    }
    sqlite3_sleep(attempts < 10 ? 1 : 5);
    return 1;
}

QString location(const char* method, int line)
{
    return QString::fromLatin1(method) + QLatin1Char(':') + QString::number(line);
}

} // namespace

QString sqliteErrorText(int resultCode)
{
    if (resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE) {
        return QString();
    }
    return QString::fromUtf8(sqlite3_errstr(resultCode));
}

SQLiteDatabase::SQLiteDatabase(const QString& filePathName)
    : m_filePathName(filePathName)
{
    open(kOpenFlags);
    const int busyResult = sqlite3_busy_timeout(m_sqliteConnection, kBusyTimeoutMillis);
    if (busyResult != SQLITE_OK) {
        sqlite3_close(m_sqliteConnection);
        m_sqliteConnection = nullptr;
        throw DataLayerException(location("SQLiteDatabase::SQLiteDatabase", 49), sqliteErrorText(busyResult));
    }
}

SQLiteDatabase::SQLiteDatabase(const QString& filePathName, ReadOnly, const std::atomic_bool* stop)
    : m_filePathName(filePathName)
{
    open(kReadOnlyOpenFlags);
    sqlite3_busy_handler(m_sqliteConnection, waitUnlessStopped, const_cast<std::atomic_bool*>(stop));
    try {
        // Belt and braces over the read-only open: no statement of this
        // connection may change the file, whatever its text.
        exec("PRAGMA query_only = 1");
    } catch (...) {
        sqlite3_close(m_sqliteConnection);
        m_sqliteConnection = nullptr;
        throw;
    }
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(
    const QString& filePathName, const std::atomic_bool* stop)
{
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(filePathName, ReadOnly(), stop));
}

void SQLiteDatabase::open(int flags)
{
    const QByteArray path = m_filePathName.toUtf8();
    sqlite3* connection = nullptr;
    const int openResult = sqlite3_open_v2(path.constData(), &connection, flags, nullptr);
    if (openResult != SQLITE_OK) {
        // A failed open may still hand out a handle that must be released.
        sqlite3_close(connection);
        throw DataLayerException(location("SQLiteDatabase::SQLiteDatabase", 35),
            sqliteErrorText(openResult) + QStringLiteral("; ") + m_filePathName);
    }
    if (connection == nullptr) {
        throw DataLayerException(location("SQLiteDatabase::SQLiteDatabase", 40),
            QStringLiteral("m_sqliteConnection == nullptr; ") + m_filePathName);
    }
    m_sqliteConnection = connection;
}

SQLiteDatabase::~SQLiteDatabase()
{
    const int result = sqlite3_close(m_sqliteConnection);
    if (result != SQLITE_OK) {
        qCritical() << sqliteErrorText(result);
    }
}

void SQLiteDatabase::exec(const char* sql)
{
    execUtf8(QByteArray(sql));
}

void SQLiteDatabase::exec(const QString& sql)
{
    execUtf8(sql.toUtf8());
}

void SQLiteDatabase::execUtf8(const QByteArray& sql)
{
    const int result = sqlite3_exec(m_sqliteConnection, sql.constData(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        throw DataLayerException(location("SQLiteDatabase::exec", 74),
            sqliteErrorText(result) + QStringLiteral("; ") + QString::fromUtf8(sql));
    }
}

std::unique_ptr<SQLiteStatement> SQLiteDatabase::prepareStmt(const char* sql)
{
    return prepareUtf8(QByteArray(sql));
}

std::unique_ptr<SQLiteStatement> SQLiteDatabase::prepareStmt(const QString& sql)
{
    return prepareUtf8(sql.toUtf8());
}

std::unique_ptr<SQLiteStatement> SQLiteDatabase::prepareUtf8(const QByteArray& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(
        m_sqliteConnection, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw DataLayerException(location("SQLiteDatabase::prepareStmt", 98),
            sqliteErrorText(result) + QStringLiteral("; ") + QString::fromUtf8(sql));
    }
    if (statement == nullptr) {
        throw DataLayerException(location("SQLiteDatabase::prepareStmt", 102),
            QStringLiteral("sqlStatement == nullptr; ") + QString::fromUtf8(sql));
    }
    return std::make_unique<SQLiteStatement>(statement);
}

bool SQLiteDatabase::isAutocommit() const
{
    return sqlite3_get_autocommit(m_sqliteConnection) != 0;
}

} // namespace storage_impl
