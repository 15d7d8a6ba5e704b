#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3_stmt;

namespace storage_impl {

// One prepared statement. Binders and readers take the index explicitly;
// data-access code goes through SQLiteStatementWrapper, which supplies it.
// Every failing call throws DataLayerException; finalising only logs.
class SQLiteStatement
{
public:
    // Takes ownership of a prepared statement handle.
    explicit SQLiteStatement(sqlite3_stmt* statement);
    ~SQLiteStatement();

    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // Values are copied into SQLite. Empty byte arrays and texts bind as an
    // empty blob or text, never as SQL NULL.
    void bind(int index, const QByteArray& value);
    void bind(int index, const QString& value);
    void bind(int index, qint32 value);
    void bind(int index, qint64 value);
    void bind(int index, bool value);

    // One step that must finish the statement; a produced row is a failure.
    void exec();
    // One step: true with a row, false when done.
    bool nextRow();
    void reset();

    // Column readers, index from 0. SQL NULL reads as 0, false or empty.
    qint64 readInt64(int column) const;
    qint32 readInt(int column) const;
    bool readBool(int column) const;
    QByteArray readByteArray(int column) const;
    QString readString(int column) const;

    sqlite3_stmt* handle() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace storage_impl
