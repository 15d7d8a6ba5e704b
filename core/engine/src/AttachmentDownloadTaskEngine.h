#pragma once

#include "attachment_task/AttachmentDownloadTask.h"

#include <QList>
#include <QObject>

// The download tasks of attachment files, at most one per attachment, with
// the hourly sweep of completed tasks whose file no longer matches.
class AttachmentDownloadTaskEngine : public QObject
{
    Q_OBJECT
public:
    explicit AttachmentDownloadTaskEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual void createAttachmentDownloadTask(const AttachmentDownloadTask& task) = 0;
    virtual void updateAttachmentDownloadTask(const AttachmentDownloadTask& task) = 0;
    virtual void deleteAttachmentDownloadTask(qint64 attachmentId) = 0;
    // Deletes the tasks of the listed attachments, one deleted event each.
    // The list must be ascending.
    virtual void deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds) = 0;
    // The null task when the attachment has none.
    virtual AttachmentDownloadTask attachmentDownloadTask(qint64 attachmentId) = 0;
    // Ascending by attachment id.
    virtual QList<AttachmentDownloadTask> allAttachmentDownloadTasks() = 0;
    // Deletes the completed tasks whose file is missing or differs in size
    // from its attachment.
    virtual void deleteObsoleteAttachmentDownloadTasks() = 0;
};
