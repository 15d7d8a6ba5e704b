#include "impl/WalCheckpointer.h"

#include "sqlite/SQLiteDatabase.h"

#include <QDebug>

#include <sqlite3.h>

namespace storage_impl {

namespace {

// A frame of the log is a page and its 24-byte header.
constexpr int kFrameHeaderBytes = 24;

int framesOf(qint64 bytes, int frameBytes)
{
    return int(bytes / frameBytes);
}

} // namespace

WalCheckpointer::WalCheckpointer(const QString& databaseFilePathName, int pageSize)
    : m_frameBytes((pageSize > 0 ? pageSize : 4096) + kFrameHeaderBytes)
    , m_restartFrames(framesOf(RestartLogBytes, m_frameBytes))
    , m_tailFrames(framesOf(TailBytes, m_frameBytes))
    , m_hardFrames(framesOf(HardLogBytes, m_frameBytes))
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

bool WalCheckpointer::writerShouldCheckpoint(int logFrames)
{
    if (logFrames >= m_hardFrames)
        return true;
    if (logFrames < m_restartFrames)
        return false;
    if (!m_restartPending.exchange(true)) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wakeRequested = true;
        }
        m_wake.notify_one();
    }
    return m_tailReady.load();
}

void WalCheckpointer::writerCheckpointed(bool complete)
{
    if (!complete)
        return;
    m_tailReady.store(false);
    m_restartPending.store(false);
}

WalCheckpointer::Outcome WalCheckpointer::checkpointOnce(
    sqlite3* connection, int* logFrames, int* copiedFrames)
{
    // A connection finds the log only once it has read the database.
    sqlite3_exec(connection, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    int log = 0;
    int copied = 0;
    const int result
        = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_checkpoints;
    }
    // Busy: the writer is copying the tail itself.
    if (result == SQLITE_BUSY)
        return Outcome::Busy;
    if (result != SQLITE_OK) {
        qWarning() << "Checkpoint of the database failed:" << sqliteErrorText(result);
        return Outcome::Failed;
    }
    *logFrames = log;
    *copiedFrames = copied;
    return Outcome::Done;
}

void WalCheckpointer::run(const QByteArray& path)
{
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(
        path.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        qCritical() << "Cannot open the database for checkpoints:" << sqliteErrorText(result);
        sqlite3_close(connection);
        return;
    }
    // It never writes rows, and a PASSIVE checkpoint waits for nobody.
    sqlite3_busy_timeout(connection, 100);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(IntervalMillis),
            [this] { return m_stopping || m_wakeRequested; });
        if (m_stopping)
            break;
        m_wakeRequested = false;
        lock.unlock();
        int logFrames = 0;
        int copiedFrames = 0;
        Outcome outcome = checkpointOnce(connection, &logFrames, &copiedFrames);
        // An overlong log: copy it again while the writer appends, each round
        // copying what came during the last, until only a tail is left.
        while (m_restartPending.load() && outcome != Outcome::Failed
            && (outcome == Outcome::Busy || logFrames - copiedFrames > m_tailFrames)
            && logFrames >= m_restartFrames && !stopping()) {
            if (outcome == Outcome::Busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            outcome = checkpointOnce(connection, &logFrames, &copiedFrames);
        }
        if (outcome == Outcome::Done) {
            if (logFrames < m_restartFrames)
                m_restartPending.store(false);
            else if (logFrames - copiedFrames <= m_tailFrames)
                m_tailReady.store(true);
        }
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(connection);
}

bool WalCheckpointer::stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

} // namespace storage_impl
