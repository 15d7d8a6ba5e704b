#pragma once

#include "AttachmentDao.h"

namespace storage_impl {

class DaoContext;

// The ATTACHMENT table. Creates it when missing.
class AttachmentDaoImpl : public AttachmentDao
{
public:
    explicit AttachmentDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
