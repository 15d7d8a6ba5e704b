/*
 * Keeps download tasks, one per attachment, in storage and emits an engine event for each create,
 * update and delete that goes through. Create needs an existing attachment and no task for it yet;
 * update and delete need an existing task; a refused call logs one critical line and emits
 * nothing. A timer owned by the object runs the obsolete-task sweep, which reads every task, asks
 * the attachment engine for the file size, and removes the stale ones through the same delete
 * path, so each one is announced.
 */
#include "impl/AttachmentDownloadTaskEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "Storage.h"
#include "impl/AttachmentTaskSelection.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace engine_impl {

AttachmentDownloadTaskEngineImpl::AttachmentDownloadTaskEngineImpl(Storage* storage, Engine* engine)
    : AttachmentDownloadTaskEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_obsoleteTaskSweepTimer(new QTimer(this))
{
    // 3600000 ms is one hour; the first sweep runs one interval after construction, not at once.
    m_obsoleteTaskSweepTimer->setInterval(kObsoleteTaskSweepIntervalMillis);
    connect(m_obsoleteTaskSweepTimer, &QTimer::timeout, this,
        &AttachmentDownloadTaskEngineImpl::deleteObsoleteAttachmentDownloadTasks);
    m_obsoleteTaskSweepTimer->start();
}

void AttachmentDownloadTaskEngineImpl::createAttachmentDownloadTask(const AttachmentDownloadTask& task)
{
    const Attachment attachment
        = m_storage->attachmentDao()->selectAttachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << task.attachmentId();
        return;
    }
    AttachmentDownloadTaskDao* dao = m_storage->attachmentDownloadTaskDao();
    if (!dao->selectAttachmentDownloadTaskByAttachmentId(task.attachmentId()).isNull()) {
        qCritical() << "AttachmentDownloadTask is already created for this attachment:"
                    << attachment.toString();
        return;
    }
    // The duplicate check above makes this replace act as an insert.
    dao->insertOrReplaceAttachmentDownloadTask(task);
    emit engineEvent(AttachmentDownloadTaskCreatedEngineEvent(task, attachment));
}

void AttachmentDownloadTaskEngineImpl::updateAttachmentDownloadTask(const AttachmentDownloadTask& task)
{
    // The stored task goes into the event as the previous value, so listeners can compare old and
    // new state.
    const AttachmentDownloadTask stored = attachmentDownloadTask(task.attachmentId());
    if (stored.isNull()) {
        qCritical() << "AttachmentDownloadTask not found by attachmentId=" << task.attachmentId();
        return;
    }
    m_storage->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(task);
    emit engineEvent(AttachmentDownloadTaskUpdatedEngineEvent(task, stored));
}

void AttachmentDownloadTaskEngineImpl::deleteAttachmentDownloadTask(qint64 attachmentId)
{
    AttachmentDownloadTaskDao* dao = m_storage->attachmentDownloadTaskDao();
    const AttachmentDownloadTask stored = dao->selectAttachmentDownloadTaskByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "AttachmentDownloadTask not found by attachmentId=" << attachmentId;
        return;
    }
    dao->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    emit engineEvent(AttachmentDownloadTaskDeletedEngineEvent(stored));
}

void AttachmentDownloadTaskEngineImpl::deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds)
{
    // Only ids that have a task reach the delete, so attachments without one log nothing: ids [3,
    // 7] with tasks for 3 and 9 delete the task of 3 alone.
    for (const qint64 attachmentId :
        attachmentIdsOfTasksOfAttachments(allAttachmentDownloadTasks(), attachmentIds)) {
        deleteAttachmentDownloadTask(attachmentId);
    }
}

AttachmentDownloadTask AttachmentDownloadTaskEngineImpl::attachmentDownloadTask(qint64 attachmentId)
{
    return m_storage->attachmentDownloadTaskDao()->selectAttachmentDownloadTaskByAttachmentId(attachmentId);
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskEngineImpl::allAttachmentDownloadTasks()
{
    return m_storage->attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks();
}

bool AttachmentDownloadTaskEngineImpl::isObsolete(const AttachmentDownloadTask& task)
{
    // A task in any other state is never swept, whatever its file looks like.
    if (task.state() != AttachmentDownloadTaskState::Completed) {
        return false;
    }
    const QFileInfo file(task.filePathName());
    if (!file.isFile()) {
        return true;
    }
    const Attachment attachment = m_engine->attachmentEngine()->attachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << Engine::attachmentNotFoundText(task.attachmentId());
        return true;
    }
    // A partial or altered file is stale too: 900 bytes on disk for a 1000-byte attachment makes
    // the task obsolete.
    return file.size() != attachment.fileSize();
}

void AttachmentDownloadTaskEngineImpl::deleteObsoleteAttachmentDownloadTasks()
{
    // Decided for every task first, then deleted: the files stay where
    // they are.
    QList<qint64> obsoleteAttachmentIds;
    for (const AttachmentDownloadTask& task : allAttachmentDownloadTasks()) {
        if (isObsolete(task)) {
            obsoleteAttachmentIds.append(task.attachmentId());
        }
    }
    for (const qint64 attachmentId : obsoleteAttachmentIds) {
        deleteAttachmentDownloadTask(attachmentId);
    }
}

} // namespace engine_impl
