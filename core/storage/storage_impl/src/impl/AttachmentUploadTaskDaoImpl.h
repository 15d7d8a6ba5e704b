#pragma once

#include "AttachmentUploadTaskDao.h"

namespace storage_impl {

class DaoContext;

// The ATTACHMENT_UPLOAD_TASK table. Creates it when missing.
class AttachmentUploadTaskDaoImpl : public AttachmentUploadTaskDao
{
public:
    explicit AttachmentUploadTaskDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
