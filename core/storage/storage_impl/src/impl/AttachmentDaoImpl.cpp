#include "impl/AttachmentDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT (ATTACHMENT_ID INTEGER PRIMARY KEY, TEXT_MESSAGE_ID INTEGER NOT "
      "NULL, ROOM_ID INTEGER NOT NULL, ATTACHMENT_STATE INTEGER NOT NULL, FILE_NAME TEXT, FILE_SIZE INTEGER "
      "NOT NULL, FILE_CHECKSUM BLOB, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
      "LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (TEXT_MESSAGE_ID) REFERENCES TEXT_MESSAGE "
      "(TEXT_MESSAGE_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";

} // namespace

AttachmentDaoImpl::AttachmentDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(
        QStringLiteral("ATTACHMENT"), { QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID") });
}

} // namespace storage_impl
