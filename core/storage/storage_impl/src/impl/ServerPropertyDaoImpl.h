#pragma once

#include "ServerPropertyDao.h"

namespace storage_impl {

class DaoContext;

// The SERVER_PROPERTY table. Creates it when missing.
class ServerPropertyDaoImpl : public ServerPropertyDao
{
public:
    explicit ServerPropertyDaoImpl(DaoContext* context);

    void insertOrReplaceServerProperty(const ServerProperty& property) override;
    ServerProperty selectServerPropertyByType(const ServerPropertyType& type) override;

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
