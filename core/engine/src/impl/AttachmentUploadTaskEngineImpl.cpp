/*
 * Keeps upload tasks, at most one per attachment, in storage and emits an engine event for each
 * create, update and delete that is written. Create needs an existing attachment and no task yet,
 * update and delete need a stored task; otherwise one critical line is logged and nothing is
 * written or emitted. Bulk deletion picks the tasks of the given attachments with the shared
 * selection helper and deletes them one by one.
 */
#include "impl/AttachmentUploadTaskEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentUploadTaskDao.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "Storage.h"
#include "impl/AttachmentTaskSelection.h"

#include <QDebug>

namespace engine_impl {

AttachmentUploadTaskEngineImpl::AttachmentUploadTaskEngineImpl(Storage* storage, Engine* engine)
    : AttachmentUploadTaskEngine(engine)
    , m_storage(storage)
{
}

void AttachmentUploadTaskEngineImpl::createAttachmentUploadTask(const AttachmentUploadTask& task)
{
    const Attachment attachment
        = m_storage->attachmentDao()->selectAttachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << task.attachmentId();
        return;
    }
    AttachmentUploadTaskDao* dao = m_storage->attachmentUploadTaskDao();
    if (!dao->selectAttachmentUploadTaskByAttachmentId(task.attachmentId()).isNull()) {
        qCritical() << "AttachmentUploadTask is already created for this attachment:"
                    << attachment.toString();
        return;
    }
    dao->insertOrReplaceAttachmentUploadTask(task);
    // The created event also carries the attachment row read above.
    emit engineEvent(AttachmentUploadTaskCreatedEngineEvent(task, attachment));
}

void AttachmentUploadTaskEngineImpl::updateAttachmentUploadTask(const AttachmentUploadTask& task)
{
    const AttachmentUploadTask stored = attachmentUploadTask(task.attachmentId());
    if (stored.isNull()) {
        qCritical() << "AttachmentUploadTask not found by attachmentId=" << task.attachmentId();
        return;
    }
    // Replaces the whole stored task; the event pairs the new task with the one it replaced.
    m_storage->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(task);
    emit engineEvent(AttachmentUploadTaskUpdatedEngineEvent(task, stored));
}

void AttachmentUploadTaskEngineImpl::deleteAttachmentUploadTask(qint64 attachmentId)
{
    AttachmentUploadTaskDao* dao = m_storage->attachmentUploadTaskDao();
    const AttachmentUploadTask stored = dao->selectAttachmentUploadTaskByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "AttachmentUploadTask not found by attachmentId=" << attachmentId;
        return;
    }
    dao->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    // Announced with the task as it was stored, since the row is gone.
    emit engineEvent(AttachmentUploadTaskDeletedEngineEvent(stored));
}

void AttachmentUploadTaskEngineImpl::deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds)
{
    for (const qint64 attachmentId :
        attachmentIdsOfTasksOfAttachments(allAttachmentUploadTasks(), attachmentIds)) {
        deleteAttachmentUploadTask(attachmentId);
    }
}

AttachmentUploadTask AttachmentUploadTaskEngineImpl::attachmentUploadTask(qint64 attachmentId)
{
    return m_storage->attachmentUploadTaskDao()->selectAttachmentUploadTaskByAttachmentId(attachmentId);
}

QList<AttachmentUploadTask> AttachmentUploadTaskEngineImpl::allAttachmentUploadTasks()
{
    return m_storage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks();
}

} // namespace engine_impl
