#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace storage_impl {

// Copies the write-ahead log of a database into the database file on a
// thread of its own, once a second, over a connection of its own: the
// checkpoint's disk waits stay off the thread that writes, which commits
// without waiting for the disk (the log survives a crash of the process;
// the checkpoint makes it durable on the disk as well). A passive
// checkpoint never blocks the writer, and the writer starts the log over
// once a checkpoint has caught up. Failures are logged and retried on the
// next round.
class WalCheckpointer
{
public:
    static constexpr int IntervalMillis = 1000;

    explicit WalCheckpointer(const QString& databaseFilePathName);
    // Stops the thread (a checkpoint under way is finished first).
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Checkpoints done since the start (for tests).
    int checkpointCount() const;

private:
    void run(const QByteArray& path);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    int m_checkpoints = 0;
    std::thread m_thread;
};

} // namespace storage_impl
