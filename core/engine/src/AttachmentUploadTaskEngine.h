#pragma once

#include "attachment_task/AttachmentUploadTask.h"

#include <QList>
#include <QObject>

// The upload tasks of attachment files, at most one per attachment.
class AttachmentUploadTaskEngine : public QObject
{
    Q_OBJECT
public:
    explicit AttachmentUploadTaskEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual void createAttachmentUploadTask(const AttachmentUploadTask& task) = 0;
    virtual void updateAttachmentUploadTask(const AttachmentUploadTask& task) = 0;
    virtual void deleteAttachmentUploadTask(qint64 attachmentId) = 0;
    // Deletes the tasks of the listed attachments, one deleted event each.
    // The list must be ascending.
    virtual void deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds) = 0;
    // The null task when the attachment has none.
    virtual AttachmentUploadTask attachmentUploadTask(qint64 attachmentId) = 0;
    // Ascending by attachment id.
    virtual QList<AttachmentUploadTask> allAttachmentUploadTasks() = 0;
};
