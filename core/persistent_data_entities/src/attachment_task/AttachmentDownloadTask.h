#pragma once

#include "attachment_task/AttachmentDownloadTaskState.h"
#include "attachment_task/impl/AttachmentTaskRecord.h"

// A file the server is sending out of an attachment: one per attachment. A
// plain copyable value; the default is the null task (state Active).
class AttachmentDownloadTask
    : public persistent_data_entities_impl::AttachmentTaskRecord<AttachmentDownloadTask,
          AttachmentDownloadTaskState>
{
public:
    static constexpr const char* kClassName = "AttachmentDownloadTask";

    AttachmentDownloadTask() = default;
    AttachmentDownloadTask(
        qint64 attachmentId, const QString& filePathName, AttachmentDownloadTaskState state)
        : AttachmentTaskRecord(attachmentId, filePathName, state)
    {
    }
};
