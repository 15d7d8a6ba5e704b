#pragma once

#include "attachment_task/AttachmentUploadTask.h"

#include <QList>

// The upload tasks of attachment files, at most one per attachment.
class AttachmentUploadTaskDao
{
public:
    virtual ~AttachmentUploadTaskDao() = default;

    // Stores the task, replacing the attachment's earlier one. The attachment
    // must exist.
    virtual void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask& task) = 0;
    virtual void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    // The null task when the attachment has none.
    virtual AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    // Every task, ascending by attachment id.
    virtual QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() = 0;
};
