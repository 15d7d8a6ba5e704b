#pragma once

#include "attachment_task/AttachmentUploadTaskState.h"
#include "attachment_task/impl/AttachmentTaskRecord.h"

// A file a client is uploading into an attachment: one per attachment. A
// plain copyable value; the default is the null task (state Active).
class AttachmentUploadTask : public persistent_data_entities_impl::AttachmentTaskRecord<AttachmentUploadTask,
                                 AttachmentUploadTaskState>
{
public:
    static constexpr const char* kClassName = "AttachmentUploadTask";

    AttachmentUploadTask() = default;
    AttachmentUploadTask(qint64 attachmentId, const QString& filePathName, AttachmentUploadTaskState state)
        : AttachmentTaskRecord(attachmentId, filePathName, state)
    {
    }
};
