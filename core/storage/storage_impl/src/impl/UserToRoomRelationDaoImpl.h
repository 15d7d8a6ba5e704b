#pragma once

#include "UserToRoomRelationDao.h"

namespace storage_impl {

class DaoContext;

// The USER_TO_ROOM_RELATION table. Creates it when missing.
class UserToRoomRelationDaoImpl : public UserToRoomRelationDao
{
public:
    explicit UserToRoomRelationDaoImpl(DaoContext* context);

private:
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
