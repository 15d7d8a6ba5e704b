#pragma once

#include <QHash>

#include <memory>

namespace storage_impl {

class SQLiteDatabase;
class SQLiteStatement;
class TransactionAutomator;

// Prepared statements of the fixed SQL texts, found by the address of the
// text constant. Every text handed in must be a constant with static storage
// (e.g. `static constexpr char kSql[]`): the address is the key. Asking for a
// statement whose text does not begin with "SELECT " opens the turn's
// transaction first.
class StatementCache
{
public:
    explicit StatementCache(SQLiteDatabase* database);
    // Commits a pending transaction, then finalises every statement.
    ~StatementCache();

    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement for the text, prepared on first use. Throws
    // DataLayerException when the text cannot be prepared (nothing is kept).
    SQLiteStatement* statement(const char* sql);

    SQLiteDatabase* database() const { return m_database; }
    // The turn's transaction, owned by the cache.
    TransactionAutomator* transactionAutomator() const { return m_transactionAutomator.get(); }

    // True when SQL counts as a write for the automatic transaction: the rule
    // is the exact, case-sensitive prefix "SELECT ".
    static bool isWriteStatement(const char* sql);

private:
    SQLiteDatabase* m_database = nullptr;
    std::unique_ptr<TransactionAutomator> m_transactionAutomator;
    QHash<const char*, SQLiteStatement*> m_statements;
};

} // namespace storage_impl
