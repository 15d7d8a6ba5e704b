#include "impl/TextMessageDaoImpl.h"

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS TEXT_MESSAGE (TEXT_MESSAGE_ID INTEGER PRIMARY KEY, USER_ID INTEGER NOT "
      "NULL, ROOM_ID INTEGER NOT NULL, PARENT_TEXT_MESSAGE_ID INTEGER NOT NULL, TEXT_MESSAGE_TYPE INTEGER "
      "NOT "
      "NULL, TEXT_MARKUP_TYPE INTEGER NOT NULL, TEXT_MESSAGE_TEXT TEXT, PROPERTIES BLOB, CREATED_UTC_MILLIS "
      "INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (USER_ID) REFERENCES USER "
      "(USER_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";

} // namespace

TextMessageDaoImpl::TextMessageDaoImpl(DaoContext* context)
    : m_context(context)
{
    m_context->exec(kCreateTable);
    m_context->createIndexes(
        QStringLiteral("TEXT_MESSAGE"), { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID") });
}

} // namespace storage_impl
