/*
 * Backs the download task table with the shared AttachmentTaskTable template and supplies only
 * this table's SQL; every public method forwards to the template unchanged.
 */
#include "impl/AttachmentDownloadTaskDaoImpl.h"

namespace storage_impl {

namespace {

// The column order (id, path, state) is the order in which the template binds on insert and reads
// back from SELECT *.
constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID INTEGER PRIMARY KEY, "
      "FILE_PATH_NAME "
      "TEXT, STATE INTEGER NOT NULL, FOREIGN KEY (ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))";
// The attachment id is the only uniqueness rule, so REPLACE only ever removes
// the attachment's own earlier task.
constexpr char kInsertOrReplace[]
    = "INSERT OR REPLACE INTO ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID, FILE_PATH_NAME, STATE ) VALUES (?, ?, "
      "?)";
constexpr char kDelete[] = "DELETE FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
constexpr char kSelectOne[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = ?";
constexpr char kSelectAll[] = "SELECT * FROM ATTACHMENT_DOWNLOAD_TASK";

} // namespace

// The braces follow the AttachmentTaskSql field order: create, insert-or-replace, delete, select
// one, select all; swapping two would run the wrong statement. The template creates the table
// right here.
AttachmentDownloadTaskDaoImpl::AttachmentDownloadTaskDaoImpl(DaoContext* context)
    : m_table(context, { kCreateTable, kInsertOrReplace, kDelete, kSelectOne, kSelectAll })
{
}

void AttachmentDownloadTaskDaoImpl::insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask& task)
{
    m_table.insertOrReplace(task);
}

void AttachmentDownloadTaskDaoImpl::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    m_table.deleteByAttachmentId(attachmentId);
}

AttachmentDownloadTask AttachmentDownloadTaskDaoImpl::selectAttachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    // Returns the default task when the attachment has none.
    return m_table.selectByAttachmentId(attachmentId);
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskDaoImpl::selectAllAttachmentDownloadTasks()
{
    return m_table.selectAll();
}

} // namespace storage_impl
