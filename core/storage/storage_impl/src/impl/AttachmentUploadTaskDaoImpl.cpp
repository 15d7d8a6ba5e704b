/*
 * Backs the upload task table with the shared AttachmentTaskTable template and supplies only this
 * table's SQL; every public method forwards to the template unchanged.
 */
#include "impl/AttachmentUploadTaskDaoImpl.h"

namespace storage_impl {

namespace {

// The column order (id, path, state) is the order in which the template binds on insert and reads
// back from SELECT *.
constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT_UPLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY KEY, FILE_PATH_NAME "
      "TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))";
// The attachment id is the only uniqueness rule, so REPLACE only ever removes
// the attachment's own earlier task.
constexpr char kInsertOrReplace[] = "INSERT OR REPLACE INTO ATTACHMENT_UPLOAD_TASK (ATTACHMENT_ID, "
                                    "FILE_PATH_NAME, STATE ) VALUES (?, ?, ?)";
constexpr char kDelete[] = "DELETE FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = ?";
constexpr char kSelectOne[] = "SELECT * FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = ?";
constexpr char kSelectAll[] = "SELECT * FROM ATTACHMENT_UPLOAD_TASK";

} // namespace

// The braces follow the AttachmentTaskSql field order: create, insert-or-replace, delete, select
// one, select all; swapping two would run the wrong statement. The template creates the table
// right here.
AttachmentUploadTaskDaoImpl::AttachmentUploadTaskDaoImpl(DaoContext* context)
    : m_table(context, { kCreateTable, kInsertOrReplace, kDelete, kSelectOne, kSelectAll })
{
}

void AttachmentUploadTaskDaoImpl::insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask& task)
{
    m_table.insertOrReplace(task);
}

void AttachmentUploadTaskDaoImpl::deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    m_table.deleteByAttachmentId(attachmentId);
}

AttachmentUploadTask AttachmentUploadTaskDaoImpl::selectAttachmentUploadTaskByAttachmentId(
    qint64 attachmentId)
{
    // Returns the default task when the attachment has none.
    return m_table.selectByAttachmentId(attachmentId);
}

QList<AttachmentUploadTask> AttachmentUploadTaskDaoImpl::selectAllAttachmentUploadTasks()
{
    return m_table.selectAll();
}

} // namespace storage_impl
