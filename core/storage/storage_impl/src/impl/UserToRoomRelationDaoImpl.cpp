#include "impl/UserToRoomRelationDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID INTEGER NOT NULL, "
      "PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY (USER_ID) REFERENCES USER (USER_ID), "
      "FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";

} // namespace

UserToRoomRelationDaoImpl::UserToRoomRelationDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(
        QStringLiteral("USER_TO_ROOM_RELATION"), { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID") });
}

} // namespace storage_impl
