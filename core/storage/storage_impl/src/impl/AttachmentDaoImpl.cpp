/*
 * Stores and reads attachment rows in one SQLite table through the shared DaoContext, which
 * supplies cached statements, direct schema execution, one-use statements for id lists, and the id
 * counter. Writes bind the ten columns in table order, and reads decode SELECT * rows with fromRow
 * in that same order. The id-to-last-modified maps also feed the page checksum. Fixed SQL texts
 * are constants because the statement cache keys on their address, while lists of ids are built
 * into fresh statements. insertAttachment stores whatever id the object carries, and
 * nextAttachmentId draws fresh ones from the Attachment counter.
 */
#include "impl/AttachmentDaoImpl.h"

#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "page_list/EntityPageList.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ATTACHMENT (ATTACHMENT_ID INTEGER PRIMARY KEY, TEXT_MESSAGE_ID INTEGER NOT "
      "NULL, ROOM_ID INTEGER NOT NULL, ATTACHMENT_STATE INTEGER NOT NULL, FILE_NAME TEXT, FILE_SIZE INTEGER "
      "NOT NULL, FILE_CHECKSUM BLOB, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
      "LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (TEXT_MESSAGE_ID) REFERENCES TEXT_MESSAGE "
      "(TEXT_MESSAGE_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";
// Parameters follow the table's column order with the id first; bindColumnsAfterId supplies the
// last nine.
constexpr char kInsert[]
    = "INSERT INTO ATTACHMENT (ATTACHMENT_ID, TEXT_MESSAGE_ID, ROOM_ID, ATTACHMENT_STATE, FILE_NAME, "
      "FILE_SIZE, FILE_CHECKSUM, PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS ) VALUES (?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?)";
// The id is the last parameter here, after the nine set columns, which is why updateAttachment
// binds it after bindColumnsAfterId. An id with no row updates nothing.
constexpr char kUpdate[]
    = "UPDATE ATTACHMENT SET TEXT_MESSAGE_ID = ?, ROOM_ID = ?, ATTACHMENT_STATE = ?, FILE_NAME = ?, "
      "FILE_SIZE "
      "= ?, FILE_CHECKSUM = ?, PROPERTIES = ?, CREATED_UTC_MILLIS = ?, LAST_MODIFIED_UTC_MILLIS = ? WHERE "
      "ATTACHMENT_ID = ?";
constexpr char kDeleteById[] = "DELETE FROM ATTACHMENT WHERE ATTACHMENT_ID = ?";
constexpr char kDeleteByRoomId[] = "DELETE FROM ATTACHMENT WHERE ROOM_ID = ?";
constexpr char kSelectById[] = "SELECT * FROM ATTACHMENT WHERE ATTACHMENT_ID = ?";
constexpr char kSelectByTextMessageId[]
    = "SELECT * FROM ATTACHMENT WHERE TEXT_MESSAGE_ID = ? ORDER BY ATTACHMENT_ID ASC";
// prepareWithIdList puts the decimal ids between this prefix and the suffix; for example, ids 4
// and 9 give "... IN (4,9) ORDER BY ATTACHMENT_ID ASC".
constexpr char kSelectByIdsPrefix[] = "SELECT * FROM ATTACHMENT WHERE ATTACHMENT_ID IN (";
constexpr char kSelectByIdsSuffix[] = ") ORDER BY ATTACHMENT_ID ASC";
// Both range ends are inclusive: a range from 10 to 20 returns ids 10 and 20 when they exist in
// the room.
constexpr char kSelectMapInRange[]
    = "SELECT ATTACHMENT_ID, LAST_MODIFIED_UTC_MILLIS FROM ATTACHMENT WHERE ROOM_ID = ? AND ? <= "
      "ATTACHMENT_ID AND ATTACHMENT_ID <= ?";
// Selects the same two columns as the range query, for the whole room, so readMap decodes both.
constexpr char kSelectMap[]
    = "SELECT ATTACHMENT_ID, LAST_MODIFIED_UTC_MILLIS FROM ATTACHMENT WHERE ROOM_ID = ? ";
// Attachments carry no user column, so a user's attachments are those of the text messages in
// TEXT_MESSAGE whose USER_ID matches.
constexpr char kSelectIdsByUserId[] = "SELECT ATTACHMENT_ID FROM ATTACHMENT WHERE TEXT_MESSAGE_ID IN(SELECT "
                                      "TEXT_MESSAGE_ID FROM TEXT_MESSAGE "
                                      "WHERE USER_ID = ?) ORDER BY ATTACHMENT_ID ASC";
constexpr char kDeleteByTextMessageId[] = "DELETE FROM ATTACHMENT WHERE TEXT_MESSAGE_ID = ?";
constexpr char kDeleteByUserId[] = "DELETE FROM ATTACHMENT WHERE TEXT_MESSAGE_ID IN(SELECT TEXT_MESSAGE_ID "
                                   "FROM TEXT_MESSAGE WHERE USER_ID "
                                   "= ?)";
constexpr char kSelectCount[] = "SELECT COUNT (*) FROM ATTACHMENT";
// Selects only the ids, for callers that need no full rows.
constexpr char kSelectIdsByTextMessageIdsPrefix[]
    = "SELECT ATTACHMENT_ID FROM ATTACHMENT WHERE TEXT_MESSAGE_ID IN (";
constexpr char kSelectIdsByTextMessageIdsSuffix[] = ") ORDER BY ATTACHMENT_ID ASC";

// Binds the nine columns after ATTACHMENT_ID, in column order.
void bindColumnsAfterId(SQLiteStatementWrapper& statement, const Attachment& attachment)
{
    // This order must match kInsert after its first parameter and kUpdate before its last. The
    // state goes in as its int code and the properties as their byte form, the shapes fromRow
    // decodes.
    statement.bind(attachment.textMessageId())
        .bind(attachment.roomId())
        .bind(qint32(attachment.attachmentState().toInt()))
        .bind(attachment.fileName())
        .bind(attachment.fileSize())
        .bind(attachment.fileChecksum())
        .bind(attachment.properties().toByteArray())
        .bind(attachment.createdUtcMillis())
        .bind(attachment.lastModifiedUtcMillis());
}

} // namespace

AttachmentDaoImpl::AttachmentDaoImpl(DaoContext* context)
    : m_context(context)
{
    // The table is created, and then indexed, when the object is built, before any method uses its
    // statements.
    m_context->exec(kCreateTable);
    // Creates IDX_ATTACHMENT_TEXT_MESSAGE_ID and IDX_ATTACHMENT_ROOM_ID for the lookups and
    // deletes by message and by room.
    m_context->createIndexes(
        QStringLiteral("ATTACHMENT"), { QStringLiteral("TEXT_MESSAGE_ID"), QStringLiteral("ROOM_ID") });
}

qint64 AttachmentDaoImpl::nextAttachmentId()
{
    // Advances the persisted counter, so an id that is drawn but never inserted is skipped, not
    // handed out again.
    return m_context->idCounter()->nextId(EntityType::Attachment);
}

void AttachmentDaoImpl::insertAttachment(const Attachment& attachment)
{
    SQLiteStatementWrapper insert(m_context->statement(kInsert));
    // Binds the id alone first, then the nine other columns.
    insert.bind(attachment.attachmentId());
    bindColumnsAfterId(insert, attachment);
    insert.exec();
}

void AttachmentDaoImpl::updateAttachment(const Attachment& attachment)
{
    SQLiteStatementWrapper update(m_context->statement(kUpdate));
    bindColumnsAfterId(update, attachment);
    update.bind(attachment.attachmentId());
    update.exec();
}

void AttachmentDaoImpl::deleteAttachmentByAttachmentId(qint64 attachmentId)
{
    m_context->execWithId(kDeleteById, attachmentId);
}

void AttachmentDaoImpl::deleteAttachmentsByRoomId(qint64 roomId)
{
    m_context->execWithId(kDeleteByRoomId, roomId);
}

Attachment AttachmentDaoImpl::selectAttachmentByAttachmentId(qint64 attachmentId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectById));
    select.bind(attachmentId);
    // A missing id yields the default Attachment rather than an error.
    return select.nextRow() ? fromRow(select) : Attachment();
}

AttachmentSet AttachmentDaoImpl::selectAttachmentsByTextMessageId(qint64 textMessageId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectByTextMessageId));
    select.bind(textMessageId);
    return readRowsIntoSet<AttachmentSet>(select, fromRow);
}

AttachmentSet AttachmentDaoImpl::selectAttachmentsByAttachmentIds(const QList<qint64>& attachmentIds)
{
    // An empty list returns an empty set without preparing any statement.
    if (attachmentIds.isEmpty()) {
        return AttachmentSet();
    }
    // The statement is built for this call only, not cached, since its text varies with the ids.
    SQLiteStatementWrapper select(
        m_context->prepareWithIdList(kSelectByIdsPrefix, attachmentIds, kSelectByIdsSuffix));
    return readRowsIntoSet<AttachmentSet>(select, fromRow);
}

EntityIdToLastModifiedMap AttachmentDaoImpl::selectAttachmentIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectMapInRange));
    select.bind(roomId).bind(range.first()).bind(range.last());
    // readMap turns each (id, last-modified) row into one map entry.
    return readMap(select);
}

EntityIdToLastModifiedMap AttachmentDaoImpl::selectAttachmentIdToLastModifiedMap(qint64 roomId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectMap));
    select.bind(roomId);
    return readMap(select);
}

QList<qint64> AttachmentDaoImpl::selectAttachmentIdsByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_context->statement(kSelectIdsByUserId));
    select.bind(userId);
    return readRows(select, &SQLiteStatementWrapper::readInt64);
}

void AttachmentDaoImpl::deleteAttachmentsByTextMessageId(qint64 textMessageId)
{
    m_context->execWithId(kDeleteByTextMessageId, textMessageId);
}

void AttachmentDaoImpl::deleteAttachmentsByUserId(qint64 userId)
{
    // Matches by the messages' author, so it reaches the user's attachments in every room.
    m_context->execWithId(kDeleteByUserId, userId);
}

QByteArray AttachmentDaoImpl::selectAttachmentSummaryChecksum(qint64 roomId, qint32 pageSize)
{
    // Through the virtual read, so a class that serves the map from memory
    // computes the same value from it.
    const EntityIdToLastModifiedMap map = selectAttachmentIdToLastModifiedMap(roomId);
    // The map is cut into pages of pageSize entries, and the checksum of that page list is
    // returned.
    return EntityPageList(map.toEntityPages(pageSize)).checksum();
}

qint64 AttachmentDaoImpl::selectAttachmentCount()
{
    // Returns 0 when the count query yields no row.
    return m_context->selectCount(kSelectCount);
}

QList<qint64> AttachmentDaoImpl::selectAttachmentIdsByTextMessageIds(const QList<qint64>& textMessageIds)
{
    // No messages means no attachments, so it returns without preparing a statement.
    if (textMessageIds.isEmpty()) {
        return {};
    }
    SQLiteStatementWrapper select(m_context->prepareWithIdList(
        kSelectIdsByTextMessageIdsPrefix, textMessageIds, kSelectIdsByTextMessageIdsSuffix));
    return readRows(select, &SQLiteStatementWrapper::readInt64);
}

Attachment AttachmentDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    // Each read takes the next column, so these lines follow the CREATE TABLE order that SELECT *
    // returns. Reordering either one misreads the fields.
    const qint64 attachmentId = row.readInt64();
    const qint64 textMessageId = row.readInt64();
    const qint64 roomId = row.readInt64();
    // The stored int code goes back through AttachmentState::fromInt, mirroring the qint32 bound
    // on write.
    const AttachmentState state = AttachmentState::fromInt(row.readInt());
    const QString fileName = row.readString();
    const qint64 fileSize = row.readInt64();
    const QByteArray fileChecksum = row.readByteArray();
    const AttachmentProperties properties = AttachmentProperties::fromByteArray(row.readByteArray());
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return Attachment(attachmentId, textMessageId, roomId, state, fileName, fileSize, fileChecksum,
        properties, createdUtcMillis, lastModifiedUtcMillis);
}

EntityIdToLastModifiedMap AttachmentDaoImpl::readMap(SQLiteStatementWrapper& select)
{
    EntityIdToLastModifiedMap map;
    while (select.nextRow()) {
        // The id is kept in its own variable because C++ leaves the evaluation order of the two
        // insert arguments unspecified, and the id must be read before the timestamp.
        const qint64 attachmentId = select.readInt64();
        map.insert(attachmentId, select.readInt64());
    }
    return map;
}

} // namespace storage_impl
