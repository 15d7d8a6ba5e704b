#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class MonitoredThread;

namespace attachment_file_storage_impl {

// The copies the store makes where a hard link cannot be made, one after
// another on a thread of its own, so that no file's bytes pass through the
// main thread however large the file. A job copies a source file over a
// target file and reports on the copier's thread (the main thread); what
// becomes of the target is the caller's. A child of the store.
class AttachmentFileCopier : public QObject
{
    Q_OBJECT

public:
    // Bytes read and written per step; a cancelled job stops at the next.
    static constexpr qint64 StepBytes = 1024 * 1024;

    // The thread starts with the first job.
    explicit AttachmentFileCopier(QObject* parent);
    // Cancels every job, waits for the thread to end; the reports of jobs
    // not reported yet are dropped.
    ~AttachmentFileCopier() override;

    // copied: the whole source is in the target; errorText says why not
    // (empty after a cancellation).
    using Report = std::function<void(bool copied, const QString& errorText)>;

    // Queues the copy of sourcePath over targetPath (created or truncated,
    // with the source's permissions); `report` runs once, on the copier's
    // thread, when it ends. The job's id.
    quint64 copy(const QString& sourcePath, const QString& targetPath, Report report);
    // Makes the job stop before its next step and report false; nothing
    // for a job that has reported.
    void cancel(quint64 jobId);
    int pendingJobCount() const { return int(m_jobs.size()); }

private:
    struct Job;
    // On the copy thread.
    static bool copyFile(Job* job, QString* errorText);
    void onJobDone(const QSharedPointer<Job>& job);

    MonitoredThread* m_thread = nullptr;
    // Lives on the copy thread: calls posted to it run there, in order.
    QObject* m_threadContext = nullptr;
    QHash<quint64, QSharedPointer<Job>> m_jobs;
    quint64 m_lastJobId = 0;
};

} // namespace attachment_file_storage_impl
