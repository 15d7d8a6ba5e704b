#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;

namespace storage_impl {

class SQLiteStatement;

// A connection to the database file. Every failure of an operation is thrown
// as DataLayerException; closing only logs. The storage's own connection is
// used on the main thread only; a read-only one (openReadOnly) by the one
// thread that reads through it.
class SQLiteDatabase
{
public:
    // Opens (creating when missing) the file read-write, serialized, with a
    // private cache and extended result codes, and waits on a locked database
    // for the longest busy time-out SQLite takes. Throws on failure.
    explicit SQLiteDatabase(const QString& filePathName);
    ~SQLiteDatabase();

    // A further connection to an existing database file for a reader on a
    // thread of its own, beside the main connection: it never creates the
    // file and cannot write (query_only). It works whatever the journal mode:
    // with the rollback journal each statement's read lock keeps the main
    // connection's commit waiting until the statement is reset, so its reader
    // keeps statements short. While the main connection holds the lock it
    // waits in short sleeps, and gives up (SQLITE_BUSY, thrown as
    // DataLayerException) once `stop` is set, so the owner of the main
    // connection can always end it. `stop` must outlive the connection.
    static std::unique_ptr<SQLiteDatabase> openReadOnly(
        const QString& filePathName, const std::atomic_bool* stop);

    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs the whole text (DDL, PRAGMAs, transaction statements); throws on
    // failure with the statement text in the message.
    void exec(const char* sql);
    void exec(const QString& sql);

    // Prepares the first statement of the text for repeated use. The caller
    // owns the result. Throws on failure and on a text with no statement.
    std::unique_ptr<SQLiteStatement> prepareStmt(const char* sql);
    std::unique_ptr<SQLiteStatement> prepareStmt(const QString& sql);

    // True while no transaction is open.
    bool isAutocommit() const;

    sqlite3* handle() const { return m_sqliteConnection; }

private:
    struct ReadOnly
    {
    };
    SQLiteDatabase(const QString& filePathName, ReadOnly, const std::atomic_bool* stop);
    void open(int flags);
    void execUtf8(const QByteArray& sql);
    std::unique_ptr<SQLiteStatement> prepareUtf8(const QByteArray& sql);

    QString m_filePathName;
    sqlite3* m_sqliteConnection = nullptr;
};

// SQLite's English text for a result code; empty for the success codes
// (OK, ROW, DONE).
QString sqliteErrorText(int resultCode);

} // namespace storage_impl
