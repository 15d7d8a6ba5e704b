/*
 * Declares the download task DAO, which holds one AttachmentTaskTable for its table and forwards
 * each call to it.
 */
#pragma once

#include "AttachmentDownloadTaskDao.h"
#include "impl/AttachmentTaskTable.h"

namespace storage_impl {

// The ATTACHMENT_DOWNLOAD_TASK table. Creates it when missing.
class AttachmentDownloadTaskDaoImpl : public AttachmentDownloadTaskDao
{
public:
    explicit AttachmentDownloadTaskDaoImpl(DaoContext* context);

    void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask& task) override;
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() override;

private:
    // Built from this table's SQL constants; the class keeps no other state.
    AttachmentTaskTable<AttachmentDownloadTask> m_table;
};

} // namespace storage_impl
