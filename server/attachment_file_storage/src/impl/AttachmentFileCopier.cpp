#include "impl/AttachmentFileCopier.h"

#include "MonitoredThread.h"

#include <QFile>
#include <QThread>

#include <atomic>

namespace attachment_file_storage_impl {

struct AttachmentFileCopier::Job
{
    quint64 id = 0;
    QString sourcePath;
    QString targetPath;
    Report report;
    // Set on the main thread, read on the copy thread.
    std::atomic_bool cancelled { false };
    // Written on the copy thread before the report is posted, read on the
    // main thread after it arrives: the event queue orders the two.
    bool copied = false;
    QString errorText;
};

AttachmentFileCopier::AttachmentFileCopier(QObject* parent)
    : QObject(parent)
{
}

AttachmentFileCopier::~AttachmentFileCopier()
{
    for (const QSharedPointer<Job>& job : std::as_const(m_jobs))
        job->cancelled = true;
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_threadContext;
        delete m_thread;
    }
}

quint64 AttachmentFileCopier::copy(const QString& sourcePath, const QString& targetPath, Report report)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_thread) {
        m_thread = new MonitoredThread();
        m_thread->setObjectName(
            QStringLiteral("attachment_file_storage_impl::AttachmentFileCopier::m_thread"));
        m_thread->start(QThread::InheritPriority);
        m_threadContext = new QObject();
        m_threadContext->moveToThread(m_thread);
    }
    auto job = QSharedPointer<Job>::create();
    job->id = ++m_lastJobId;
    job->sourcePath = sourcePath;
    job->targetPath = targetPath;
    job->report = std::move(report);
    m_jobs.insert(job->id, job);
    QThread* copyThread = m_thread;
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, job, copyThread] {
            Q_ASSERT(QThread::currentThread() == copyThread);
            Q_UNUSED(copyThread)
            job->copied = copyFile(job.data(), &job->errorText);
            // The copier outlives this call: its destructor waits for the
            // thread, and a report posted meanwhile is dropped with it.
            QMetaObject::invokeMethod(
                this, [this, job] { onJobDone(job); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return job->id;
}

void AttachmentFileCopier::cancel(quint64 jobId)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (const QSharedPointer<Job> job = m_jobs.value(jobId))
        job->cancelled = true;
}

bool AttachmentFileCopier::copyFile(Job* job, QString* errorText)
{
    if (job->cancelled)
        return false;
    QFile source(job->sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        *errorText = source.errorString();
        return false;
    }
    QFile target(job->targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *errorText = target.errorString();
        return false;
    }
    QByteArray buffer(StepBytes, Qt::Uninitialized);
    for (;;) {
        if (job->cancelled)
            return false;
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            *errorText = source.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (target.write(buffer.constData(), n) != n) {
            *errorText = target.errorString();
            return false;
        }
    }
    // As a copy by the framework would: the stored file is as private as
    // the upload it came from.
    if (!target.flush() || !target.setPermissions(source.permissions())) {
        *errorText = target.errorString();
        return false;
    }
    return true;
}

void AttachmentFileCopier::onJobDone(const QSharedPointer<Job>& job)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_jobs.remove(job->id);
    const bool copied = job->copied && !job->cancelled;
    // Taken out so that what it holds goes here, on this thread, whichever
    // thread lets go of the job last.
    const Report report = std::move(job->report);
    job->report = nullptr;
    report(copied, copied || job->cancelled ? QString() : job->errorText);
}

} // namespace attachment_file_storage_impl
