#include "impl/AttachmentDownloadTaskDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[] = "CREATE TABLE IF NOT EXISTS ATTACHMENT_DOWNLOAD_TASK (ATTACHMENT_ID INTEGER "
                                "PRIMARY KEY, FILE_PATH_NAME TEXT, STATE INTEGER NOT NULL, FOREIGN KEY "
                                "(ATTACHMENT_ID) REFERENCES ATTACHMENT (ATTACHMENT_ID))";

} // namespace

AttachmentDownloadTaskDaoImpl::AttachmentDownloadTaskDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
}

} // namespace storage_impl
