#pragma once

#include "attachment_task/AttachmentDownloadTask.h"

#include <QList>

// The download tasks of attachment files, at most one per attachment.
class AttachmentDownloadTaskDao
{
public:
    virtual ~AttachmentDownloadTaskDao() = default;

    // Stores the task, replacing the attachment's earlier one. The attachment
    // must exist.
    virtual void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask& task) = 0;
    virtual void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    // The null task when the attachment has none.
    virtual AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    // Every task, ascending by attachment id.
    virtual QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() = 0;
};
