#include "impl/TransactionAutomator.h"

#include "prime/DataLayerException.h"
#include "sqlite/SQLiteDatabase.h"

#include <QDebug>

namespace storage_impl {

TransactionAutomator::TransactionAutomator(SQLiteDatabase* database)
    : m_database(database)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TransactionAutomator::onTimeout);
}

TransactionAutomator::~TransactionAutomator()
{
    // A transaction left open by a failed commit, with no write since, would
    // otherwise be rolled back when the connection closes.
    const bool pending = m_timer.isActive() || !m_database->isAutocommit();
    m_timer.stop();
    if (pending) {
        try {
            commit();
        } catch (const DataLayerException& e) {
            qCritical() << "Cannot commit transaction:" << e.toString();
        }
    }
}

void TransactionAutomator::onWriteStatement()
{
    if (m_timer.isActive()) {
        return;
    }
    m_timer.start();
    // A commit that failed earlier leaves its transaction open; beginning
    // another would fail every write of this turn. Join the open one instead:
    // this turn's commit takes both.
    if (!m_database->isAutocommit()) {
        return;
    }
    m_database->exec("BEGIN TRANSACTION");
}

void TransactionAutomator::commit()
{
    m_database->exec("COMMIT");
}

void TransactionAutomator::onTimeout()
{
    try {
        commit();
    } catch (const DataLayerException& e) {
        // The transaction stays open; the next write turn commits it.
        qCritical() << "Cannot commit transaction:" << e.toString();
    }
}

} // namespace storage_impl
