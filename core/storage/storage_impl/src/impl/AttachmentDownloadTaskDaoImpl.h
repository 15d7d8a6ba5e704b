#pragma once

#include "AttachmentDownloadTaskDao.h"

namespace storage_impl {

class DaoContext;

// The ATTACHMENT_DOWNLOAD_TASK table. Creates it when missing.
class AttachmentDownloadTaskDaoImpl : public AttachmentDownloadTaskDao
{
public:
    explicit AttachmentDownloadTaskDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
