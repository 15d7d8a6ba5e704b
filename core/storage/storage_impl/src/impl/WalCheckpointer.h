#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace storage_impl {

// Keeps the write-ahead log of a database short while one connection (the
// writer, on the main thread) commits without waiting for the disk.
//
// A thread of its own copies the log into the database file (a PASSIVE
// checkpoint over a connection of its own) once a second, so the disk waits
// of copying stay off the writer. SQLite starts the log over only when a
// checkpoint has copied all of it, and a checkpoint that copies while the
// writer appends never gets there: under writes that never pause the log
// would grow without end. So once the log passes RestartLogBytes the thread
// checkpoints again and again until all but a short tail is copied, and then
// the writer, between two of its turns, copies that tail itself
// (writerShouldCheckpoint); its next commit then starts the log over. The
// writer pays for a tail only, the copying of the last moments and the disk's
// flush of them. Should the thread fall behind altogether (a slow disk), the
// writer checkpoints whatever is left once the log passes HardLogBytes: the
// log stays bounded whatever the write rate, the disk waits then fall on the
// writer.
//
// Failures are logged and retried on the next round.
class WalCheckpointer
{
public:
    static constexpr int IntervalMillis = 1000;
    // Past this the log is to be started over.
    static constexpr qint64 RestartLogBytes = 16LL << 20;
    // What the writer leaves for the thread to copy before it copies the
    // rest itself.
    static constexpr qint64 TailBytes = 1LL << 20;
    // Past this the writer copies what is left, however much.
    static constexpr qint64 HardLogBytes = 48LL << 20;

    // `pageSize` is the database's, to turn the bounds into log frames.
    WalCheckpointer(const QString& databaseFilePathName, int pageSize);
    // Stops the thread (a checkpoint under way is finished first).
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // The writer's thread, after a commit that left `logFrames` frames in
    // the log: true when the writer should now checkpoint the log itself
    // (a PASSIVE checkpoint on its own connection) and report the outcome to
    // writerCheckpointed. Wakes the thread when the log has passed
    // RestartLogBytes. Never blocks on the thread's work.
    bool writerShouldCheckpoint(int logFrames);
    // The writer's checkpoint copied the whole log (`complete`) or not.
    void writerCheckpointed(bool complete);

    // Checkpoints done by the thread since the start (for tests).
    int checkpointCount() const;

private:
    enum class Outcome
    {
        Done,
        // Another checkpoint (the writer's) was under way.
        Busy,
        Failed,
    };

    void run(const QByteArray& path);
    // One PASSIVE checkpoint; on Done sets the frames in the log and the
    // frames copied of them.
    Outcome checkpointOnce(sqlite3* connection, int* logFrames, int* copiedFrames);
    bool stopping() const;

    const int m_frameBytes;
    const int m_restartFrames;
    const int m_tailFrames;
    const int m_hardFrames;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_wakeRequested = false;
    int m_checkpoints = 0;
    // Set by the thread when all but the tail of an overlong log is copied;
    // cleared by the writer's complete checkpoint.
    std::atomic_bool m_tailReady { false };
    // Whether the thread has been asked to work on an overlong log and has
    // not yet finished with it (the writer asks once per log).
    std::atomic_bool m_restartPending { false };
    std::thread m_thread;
};

} // namespace storage_impl
