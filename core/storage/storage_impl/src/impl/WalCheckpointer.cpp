#include "impl/WalCheckpointer.h"

#include "sqlite/SQLiteDatabase.h"

#include <QDebug>

#include <sqlite3.h>

namespace storage_impl {

WalCheckpointer::WalCheckpointer(const QString& databaseFilePathName)
{
    const QByteArray path = databaseFilePathName.toUtf8();
    m_thread = std::thread([this, path] { run(path); });
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int WalCheckpointer::checkpointCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_checkpoints;
}

void WalCheckpointer::run(const QByteArray& path)
{
    sqlite3* connection = nullptr;
    int result = sqlite3_open_v2(
        path.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        qCritical() << "Cannot open the database for checkpoints:" << sqliteErrorText(result);
        sqlite3_close(connection);
        return;
    }
    // It never writes rows; a checkpoint only waits briefly for a writer
    // that is starting the log over.
    sqlite3_busy_timeout(connection, 100);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(IntervalMillis), [this] { return m_stopping; });
        if (m_stopping)
            break;
        lock.unlock();
        // A connection finds the log only once it has read the database.
        sqlite3_exec(connection, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        int logFrames = 0;
        int checkpointed = 0;
        result = sqlite3_wal_checkpoint_v2(
            connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
        if (result != SQLITE_OK && result != SQLITE_BUSY)
            qWarning() << "Checkpoint of the database failed:" << sqliteErrorText(result);
        lock.lock();
        ++m_checkpoints;
    }
    lock.unlock();
    sqlite3_close(connection);
}

} // namespace storage_impl
