#pragma once

#include "TextMessageDao.h"

namespace storage_impl {

class DaoContext;

// The TEXT_MESSAGE table. Creates it when missing.
class TextMessageDaoImpl : public TextMessageDao
{
public:
    explicit TextMessageDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
