/*
 * Declares the upload task DAO, which holds one AttachmentTaskTable for its table and forwards
 * each call to it.
 */
#pragma once

#include "AttachmentUploadTaskDao.h"
#include "impl/AttachmentTaskTable.h"

namespace storage_impl {

// The ATTACHMENT_UPLOAD_TASK table. Creates it when missing.
class AttachmentUploadTaskDaoImpl : public AttachmentUploadTaskDao
{
public:
    explicit AttachmentUploadTaskDaoImpl(DaoContext* context);

    void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask& task) override;
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() override;

private:
    // Built from this table's SQL constants; the class keeps no other state.
    AttachmentTaskTable<AttachmentUploadTask> m_table;
};

} // namespace storage_impl
