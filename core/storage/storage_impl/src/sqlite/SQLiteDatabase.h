#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3;

namespace storage_impl {

class SQLiteStatement;

// The one connection to the database file. Every failure of an operation is
// thrown as DataLayerException; closing only logs. Main thread only.
class SQLiteDatabase
{
public:
    // Opens (creating when missing) the file read-write, serialized, with a
    // private cache and extended result codes, and waits on a locked database
    // for the longest busy time-out SQLite takes. Throws on failure.
    explicit SQLiteDatabase(const QString& filePathName);
    ~SQLiteDatabase();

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
    void execUtf8(const QByteArray& sql);
    std::unique_ptr<SQLiteStatement> prepareUtf8(const QByteArray& sql);

    QString m_filePathName;
    sqlite3* m_sqliteConnection = nullptr;
};

// SQLite's English text for a result code; empty for the success codes
// (OK, ROW, DONE).
QString sqliteErrorText(int resultCode);

} // namespace storage_impl
