#pragma once

#include <QObject>
#include <QTimer>

namespace storage_impl {

class SQLiteDatabase;

// Puts all writes of one event-loop turn into one transaction: the first
// write statement of a turn begins it, a zero-delay timer commits it when
// control is back in the event loop. Nothing is ever rolled back.
class TransactionAutomator : public QObject
{
    Q_OBJECT
public:
    explicit TransactionAutomator(SQLiteDatabase* database);
    // Commits a pending transaction, also one that an earlier failed commit
    // left open; a failing commit is logged, not thrown.
    ~TransactionAutomator() override;

    // Called before every write statement. Throws DataLayerException when
    // "BEGIN TRANSACTION" fails.
    void onWriteStatement();

    // Runs "COMMIT". Throws DataLayerException on failure.
    void commit();

private:
    void onTimeout();

    SQLiteDatabase* m_database = nullptr;
    QTimer m_timer;
};

} // namespace storage_impl
