#include "impl/TextMessageDaoImpl.h"

#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "page_list/EntityPageList.h"
#include "prime/QListUtil.h"
#include "serialization/ArgMap.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QDebug>
#include <QMap>

#include <algorithm>

namespace storage_impl {

namespace {

constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS TEXT_MESSAGE (TEXT_MESSAGE_ID INTEGER PRIMARY KEY, USER_ID INTEGER "
      "NOT NULL, ROOM_ID INTEGER NOT NULL, PARENT_TEXT_MESSAGE_ID INTEGER NOT NULL, TEXT_MESSAGE_TYPE "
      "INTEGER NOT NULL, TEXT_MARKUP_TYPE INTEGER NOT NULL, TEXT_MESSAGE_TEXT TEXT, PROPERTIES BLOB, "
      "CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY "
      "(USER_ID) REFERENCES USER (USER_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";
constexpr char kInsert[]
    = "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, "
      "TEXT_MESSAGE_TYPE, TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
      "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kUpdate[]
    = "UPDATE TEXT_MESSAGE SET USER_ID = ?, ROOM_ID = ?, PARENT_TEXT_MESSAGE_ID = ?, TEXT_MESSAGE_TYPE "
      "= ?, TEXT_MARKUP_TYPE = ?, TEXT_MESSAGE_TEXT = ?, PROPERTIES = ?, CREATED_UTC_MILLIS = ?, "
      "LAST_MODIFIED_UTC_MILLIS = ? WHERE TEXT_MESSAGE_ID = ?";
constexpr char kDeleteById[] = "DELETE FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
constexpr char kDeleteByUserId[] = "DELETE FROM TEXT_MESSAGE WHERE USER_ID = ?";
constexpr char kDeleteByRoomId[] = "DELETE FROM TEXT_MESSAGE WHERE ROOM_ID = ?";
constexpr char kDeleteByRoomIdAndIdRange[]
    = "DELETE FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID >= ? AND TEXT_MESSAGE_ID <= ?";
constexpr char kSelectById[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
constexpr char kSelectLatestOfUserInRoom[]
    = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = (SELECT MAX(TEXT_MESSAGE_ID) FROM "
      "TEXT_MESSAGE WHERE USER_ID = ? AND ROOM_ID = ?)";
constexpr char kSelectLatestMainThreadInRoom[]
    = "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID < 1 ORDER BY "
      "TEXT_MESSAGE_ID DESC LIMIT 1";
constexpr char kSelectByIdsPrefix[] = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID IN (";
constexpr char kSelectByIdsSuffix[] = ") ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectAllIds[] = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectIdsByUserId[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE USER_ID = ? ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectIdsByUserIdAndRoomId[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE USER_ID = ? AND ROOM_ID = ? ORDER BY "
      "TEXT_MESSAGE_ID ASC";
constexpr char kSelectIdToLastModified[]
    = "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY "
      "TEXT_MESSAGE_ID DESC";
constexpr char kSelectIdToLastModifiedInRange[]
    = "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND ? <= "
      "TEXT_MESSAGE_ID AND TEXT_MESSAGE_ID <= ? ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectAfterId[]
    = "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID > ? ORDER BY TEXT_MESSAGE_ID "
      "DESC LIMIT ?";
constexpr char kSelectPreviousInThread[]
    = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID < ? AND ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID "
      "= ? ORDER BY TEXT_MESSAGE_ID DESC LIMIT ?";
constexpr char kSelectNextInThread[]
    = "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID "
      "= ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";
// The same conditions as the two above for the ids alone: the text and
// properties columns stay unread.
constexpr char kSelectPreviousIdsInThread[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID < ? AND ROOM_ID = ? AND "
      "PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID DESC LIMIT ?";
constexpr char kSelectNextIdsInThread[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = ? AND "
      "PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";
constexpr char kSelectUnread[]
    = "SELECT TEXT_MESSAGE_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID IN (SELECT ROOM_ID "
      "FROM USER_TO_ROOM_RELATION WHERE USER_ID = ?) ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectProperties[] = "SELECT PROPERTIES FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?";
constexpr char kUpdateProperties[] = "UPDATE TEXT_MESSAGE SET PROPERTIES = ? WHERE TEXT_MESSAGE_ID = ?";
constexpr char kSelectIdAndPropertiesByRoomId[]
    = "SELECT TEXT_MESSAGE_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID "
      "ASC";
constexpr char kSelectUserIdsByRoomId[]
    = "SELECT DISTINCT USER_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY USER_ID ASC";
constexpr char kSelectDiscussionRows[]
    = "SELECT TEXT_MESSAGE_ID, PARENT_TEXT_MESSAGE_ID, CREATED_UTC_MILLIS FROM TEXT_MESSAGE WHERE "
      "ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectCount[] = "SELECT COUNT (*) FROM TEXT_MESSAGE";
constexpr char kSelectFirstMainThreadIdAtOrAfter[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = 0 AND "
      "CREATED_UTC_MILLIS >= ? ORDER BY TEXT_MESSAGE_ID ASC";
constexpr char kSelectFirstIdsByRoomId[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";
constexpr char kSelectFirstIdsByUserId[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE USER_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";
constexpr char kSelectLastMainThreadIdBefore[]
    = "SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = 0 AND "
      "CREATED_UTC_MILLIS < ? ORDER BY TEXT_MESSAGE_ID DESC";

// Whether a stored PROPERTIES blob is readable at all. A blob that is not
// must not be decoded and written back: decoding gives the defaults, and
// the write would replace the message's issue, meeting and reaction data.
bool isReadablePropertiesBlob(const QByteArray& bytes)
{
    ArgMap map;
    return ArgMap::fromByteArray(bytes, &map);
}

void logUnreadablePropertiesBlob(qint64 textMessageId)
{
    qCritical() << "Cannot parse PROPERTIES, read timestamps left unchanged; textMessageId:" << textMessageId;
}

// The message text is stored as its UTF-8 bytes in a BLOB value, which the
// column's text form gives back unchanged.
void bindMessageColumnsAfterId(SQLiteStatementWrapper& statement, const TextMessage& textMessage)
{
    statement.bind(textMessage.userId())
        .bind(textMessage.roomId())
        .bind(textMessage.parentTextMessageId())
        .bind(qint32(textMessage.textMessageType().toInt()))
        .bind(qint32(textMessage.textMarkupType().toInt()))
        .bind(textMessage.text().toUtf8())
        .bind(textMessage.properties().toByteArray())
        .bind(textMessage.createdUtcMillis())
        .bind(textMessage.lastModifiedUtcMillis());
}

} // namespace

TextMessageDaoImpl::TextMessageDaoImpl(DaoContext* daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(kCreateTable);
    m_daoContext->createIndexes(
        QStringLiteral("TEXT_MESSAGE"), { QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID") });
}

qint32 TextMessageDaoImpl::boundedLimit(qint32 limit)
{
    return std::clamp(limit, qint32(0), kMaxTextMessagesLimit);
}

TextMessage TextMessageDaoImpl::fromRow(SQLiteStatementWrapper& row)
{
    const qint64 textMessageId = row.readInt64();
    const qint64 userId = row.readInt64();
    const qint64 roomId = row.readInt64();
    const qint64 parentTextMessageId = row.readInt64();
    const TextMessageType textMessageType = TextMessageType::fromInt(row.readInt());
    const TextMarkupType textMarkupType = TextMarkupType::fromInt(row.readInt());
    const QString text = row.readString();
    const TextMessageProperties properties = TextMessageProperties::fromByteArray(row.readByteArray());
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return TextMessage(textMessageId, userId, roomId, parentTextMessageId, textMessageType, textMarkupType,
        text, properties, createdUtcMillis, lastModifiedUtcMillis);
}

TextMessageSet TextMessageDaoImpl::readRowsNewestFirst(SQLiteStatementWrapper& rows)
{
    QList<TextMessage> list = readRows(rows, fromRow);
    std::reverse(list.begin(), list.end());
    return TextMessageSet(list);
}

TextMessage TextMessageDaoImpl::readFirstRow(SQLiteStatementWrapper& rows)
{
    return rows.nextRow() ? fromRow(rows) : TextMessage();
}

FlatSet<qint64> TextMessageDaoImpl::readIdSet(SQLiteStatementWrapper& rows)
{
    FlatSet<qint64> result;
    while (rows.nextRow()) {
        result.insert(rows.readInt64());
    }
    return result;
}

qint64 TextMessageDaoImpl::nextTextMessageId()
{
    return m_daoContext->idCounter()->nextId(EntityType::TextMessage);
}

void TextMessageDaoImpl::insertTextMessage(const TextMessage& textMessage)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(kInsert));
    insert.bind(textMessage.textMessageId());
    bindMessageColumnsAfterId(insert, textMessage);
    insert.exec();
}

void TextMessageDaoImpl::updateTextMessage(const TextMessage& textMessage)
{
    SQLiteStatementWrapper update(m_daoContext->statement(kUpdate));
    bindMessageColumnsAfterId(update, textMessage);
    update.bind(textMessage.textMessageId());
    update.exec();
}

void TextMessageDaoImpl::deleteTextMessageByTextMessageId(qint64 textMessageId)
{
    m_daoContext->execWithId(kDeleteById, textMessageId);
}

void TextMessageDaoImpl::deleteTextMessagesByUserId(qint64 userId)
{
    m_daoContext->execWithId(kDeleteByUserId, userId);
}

void TextMessageDaoImpl::deleteTextMessagesByRoomId(qint64 roomId)
{
    m_daoContext->execWithId(kDeleteByRoomId, roomId);
}

void TextMessageDaoImpl::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(kDeleteByRoomIdAndIdRange));
    statement.bind(roomId).bind(range.first()).bind(range.last()).exec();
}

TextMessage TextMessageDaoImpl::textMessageByTextMessageId(qint64 textMessageId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectById));
    select.bind(textMessageId);
    return readFirstRow(select);
}

TextMessage TextMessageDaoImpl::latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectLatestOfUserInRoom));
    select.bind(userId).bind(roomId);
    return readFirstRow(select);
}

TextMessage TextMessageDaoImpl::latestMainThreadTextMessageInRoom(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectLatestMainThreadInRoom));
    select.bind(roomId);
    return readFirstRow(select);
}

TextMessageSet TextMessageDaoImpl::textMessagesByRoomIdsAndType(
    const QList<qint64>& roomIds, TextMessageType textMessageType)
{
    const QString sql = QStringLiteral("SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID IN (")
        + QListUtil::join(roomIds) + QStringLiteral(") AND TEXT_MESSAGE_TYPE = ")
        + QString::number(textMessageType.toInt()) + QStringLiteral(" ORDER BY TEXT_MESSAGE_ID ASC");
    SQLiteStatementWrapper select(m_daoContext->database()->prepareStmt(sql));
    return TextMessageSet(readRows(select, fromRow));
}

IssueChart TextMessageDaoImpl::issueChart(const IssueChartFilter& filter)
{
    // The rooms are the only criterion SQL can apply cheaply; the others live
    // inside the properties blob and are tested row by row.
    QString sql = QStringLiteral("SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE ")
        + QStringLiteral("WHERE TEXT_MESSAGE_TYPE = ") + QString::number(int(TextMessageType::Issue));
    if (!filter.roomIds().isEmpty()) {
        sql += QStringLiteral(" AND ROOM_ID IN (") + QListUtil::join(filter.roomIds().toList())
            + QStringLiteral(") ");
    }
    sql += QStringLiteral(" ") + QStringLiteral("ORDER BY TEXT_MESSAGE_ID ASC");

    IssueChart::TextMessageIdsByIssueStatus textMessageIdsByIssueStatus;
    FlatSet<qint64> roomIds;
    FlatSet<qint64> userIds;
    FlatSet<qint64> assigneeIds;
    SQLiteStatementWrapper select(m_daoContext->database()->prepareStmt(sql));
    while (select.nextRow()) {
        const qint64 textMessageId = select.readInt64();
        const qint64 userId = select.readInt64();
        const qint64 roomId = select.readInt64();
        const TextMessageProperties properties = TextMessageProperties::fromByteArray(select.readByteArray());
        if (!filter.matches(userId, roomId, properties)) {
            continue;
        }
        textMessageIdsByIssueStatus[properties.issueStatus()].insert(textMessageId);
        roomIds.insert(roomId);
        userIds.insert(userId);
        for (qint64 assigneeId : properties.issueAssignees()) {
            assigneeIds.insert(assigneeId);
        }
    }
    return IssueChart(textMessageIdsByIssueStatus, roomIds.toList(), userIds.toList(), assigneeIds.toList());
}

FlatSet<qint64> TextMessageDaoImpl::allTextMessageIds()
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectAllIds));
    return readIdSet(select);
}

FlatSet<qint64> TextMessageDaoImpl::textMessageIdsByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectIdsByUserId));
    select.bind(userId);
    return readIdSet(select);
}

FlatSet<qint64> TextMessageDaoImpl::textMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectIdsByUserIdAndRoomId));
    select.bind(userId).bind(roomId);
    return readIdSet(select);
}

TextMessageSet TextMessageDaoImpl::textMessagesByTextMessageIds(const QList<qint64>& textMessageIds)
{
    SQLiteStatementWrapper select(
        m_daoContext->prepareWithIdList(kSelectByIdsPrefix, textMessageIds, kSelectByIdsSuffix));
    return TextMessageSet(readRows(select, fromRow));
}

EntityIdToLastModifiedMap TextMessageDaoImpl::textMessageIdToLastModifiedMap(qint64 roomId)
{
    // Rows come highest id first, so each entry goes in front of the others:
    // with the begin hint every insert is constant work.
    QMap<qint64, qint64> map;
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectIdToLastModified));
    select.bind(roomId);
    while (select.nextRow()) {
        const qint64 textMessageId = select.readInt64();
        const qint64 lastModifiedUtcMillis = select.readInt64();
        map.insert(map.cbegin(), textMessageId, lastModifiedUtcMillis);
    }
    return EntityIdToLastModifiedMap(map);
}

EntityIdToLastModifiedMap TextMessageDaoImpl::textMessageIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    QMap<qint64, qint64> map;
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectIdToLastModifiedInRange));
    select.bind(roomId).bind(range.first()).bind(range.last());
    while (select.nextRow()) {
        const qint64 textMessageId = select.readInt64();
        const qint64 lastModifiedUtcMillis = select.readInt64();
        map.insert(map.cend(), textMessageId, lastModifiedUtcMillis);
    }
    return EntityIdToLastModifiedMap(map);
}

QByteArray TextMessageDaoImpl::textMessageSummaryChecksum(qint64 roomId, qint32 pageSize)
{
    // Through the interface, so a subclass's map (e.g. one kept in memory) is
    // the one summed.
    const EntityIdToLastModifiedMap map = textMessageIdToLastModifiedMap(roomId);
    return EntityPageList(map.toEntityPages(pageSize)).checksum();
}

TextMessageSet TextMessageDaoImpl::textMessagesAfterTextMessageId(
    qint64 roomId, qint64 textMessageId, qint32 limit)
{
    // Highest ids first, so LIMIT keeps the newest; the rows are put back in
    // ascending order afterwards.
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectAfterId));
    select.bind(roomId).bind(textMessageId).bind(boundedLimit(limit));
    return readRowsNewestFirst(select);
}

TextMessageSet TextMessageDaoImpl::previousTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    // Nearest (highest) ids below the boundary first, as above.
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectPreviousInThread));
    select.bind(textMessageId).bind(roomId).bind(parentTextMessageId).bind(boundedLimit(limit));
    return readRowsNewestFirst(select);
}

TextMessageSet TextMessageDaoImpl::nextTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectNextInThread));
    select.bind(textMessageId).bind(roomId).bind(parentTextMessageId).bind(boundedLimit(limit));
    return TextMessageSet(readRows(select, fromRow));
}

QList<qint64> TextMessageDaoImpl::previousTextMessageIdsInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectPreviousIdsInThread));
    select.bind(textMessageId).bind(roomId).bind(parentTextMessageId).bind(boundedLimit(limit));
    QList<qint64> ids;
    while (select.nextRow()) {
        ids.append(select.readInt64());
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

QList<qint64> TextMessageDaoImpl::nextTextMessageIdsInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectNextIdsInThread));
    select.bind(textMessageId).bind(roomId).bind(parentTextMessageId).bind(boundedLimit(limit));
    QList<qint64> ids;
    while (select.nextRow()) {
        ids.append(select.readInt64());
    }
    return ids;
}

UnreadTextMessagesSummary TextMessageDaoImpl::unreadTextMessagesSummary(qint64 userId)
{
    UnreadTextMessagesSummary::RoomIdToTextMessageIds roomIdToUnreadTextMessageIds;
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectUnread));
    select.bind(userId);
    while (select.nextRow()) {
        const qint64 textMessageId = select.readInt64();
        const qint64 roomId = select.readInt64();
        if (!TextMessageProperties::readTimestampsFromByteArray(select.readByteArray()).contains(userId)) {
            roomIdToUnreadTextMessageIds[roomId].insert(textMessageId);
        }
    }
    return UnreadTextMessagesSummary(userId, roomIdToUnreadTextMessageIds);
}

FlatSet<qint64> TextMessageDaoImpl::setReadTimestamps(
    const QList<qint64>& textMessageIds, qint64 userId, qint64 readUtcMillis)
{
    FlatSet<qint64> markedTextMessageIds;
    for (qint64 textMessageId : textMessageIds) {
        QByteArray blob;
        {
            SQLiteStatementWrapper select(m_daoContext->statement(kSelectProperties));
            select.bind(textMessageId);
            if (!select.nextRow()) {
                continue; // no such message: nothing to update
            }
            blob = select.readByteArray();
        }
        if (!isReadablePropertiesBlob(blob)) {
            logUnreadablePropertiesBlob(textMessageId);
            continue;
        }
        TextMessageProperties properties = TextMessageProperties::fromByteArray(blob);
        TextMessageReadTimestamps readTimestamps = properties.textMessageReadTimestamps();
        readTimestamps.insert(userId, readUtcMillis);
        properties.setTextMessageReadTimestamps(readTimestamps);

        // Only PROPERTIES changes: LAST_MODIFIED_UTC_MILLIS, and with it the
        // room's checksums, stay as they are.
        SQLiteStatementWrapper update(m_daoContext->statement(kUpdateProperties));
        update.bind(properties.toByteArray()).bind(textMessageId).exec();
        markedTextMessageIds.insert(textMessageId);
    }
    return markedTextMessageIds;
}

FlatSet<qint64> TextMessageDaoImpl::markRoomAsRead(qint64 roomId, qint64 userId, qint64 readUtcMillis)
{
    FlatSet<qint64> unreadTextMessageIds;
    {
        SQLiteStatementWrapper select(m_daoContext->statement(kSelectIdAndPropertiesByRoomId));
        select.bind(roomId);
        while (select.nextRow()) {
            const qint64 textMessageId = select.readInt64();
            const QByteArray blob = select.readByteArray();
            if (TextMessageProperties::readTimestampsFromByteArray(blob).contains(userId)) {
                continue;
            }
            // An unreadable blob also reads as "not read"; it cannot be
            // marked, so it is not reported as marked either.
            if (!isReadablePropertiesBlob(blob)) {
                logUnreadablePropertiesBlob(textMessageId);
                continue;
            }
            unreadTextMessageIds.insert(textMessageId);
        }
    }
    return setReadTimestamps(unreadTextMessageIds.toList(), userId, readUtcMillis);
}

FlatSet<qint64> TextMessageDaoImpl::userIdsByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectUserIdsByRoomId));
    select.bind(roomId);
    return readIdSet(select);
}

DiscussionChart TextMessageDaoImpl::discussionChart(qint64 roomId)
{
    FlatSet<qint64> mainThreadTextMessageIds;
    QMap<qint64, FlatSet<qint64>> discussionIdToTextMessageIds;
    QMap<qint64, qint64> textMessageIdToCreatedUtcMillis;
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectDiscussionRows));
    select.bind(roomId);
    while (select.nextRow()) {
        const qint64 textMessageId = select.readInt64();
        const qint64 parentTextMessageId = select.readInt64();
        const qint64 createdUtcMillis = select.readInt64();
        if (parentTextMessageId < 1) {
            mainThreadTextMessageIds.insert(textMessageId);
        } else {
            // The parent's entry exists from its first comment on, whether
            // or not the parent row is still there.
            discussionIdToTextMessageIds[parentTextMessageId].insert(textMessageId);
        }
        textMessageIdToCreatedUtcMillis.insert(
            textMessageIdToCreatedUtcMillis.cend(), textMessageId, createdUtcMillis);
    }
    return DiscussionChart(
        roomId, mainThreadTextMessageIds, discussionIdToTextMessageIds, textMessageIdToCreatedUtcMillis);
}

qint64 TextMessageDaoImpl::textMessageCount()
{
    return m_daoContext->selectCount(kSelectCount);
}

EntityIdRange TextMessageDaoImpl::mainThreadTextMessageIdsAroundTime(
    qint64 roomId, const TimeRange& timeRange)
{
    // Only the first row of each query counts; nothing compares the two ends,
    // so an empty time range yields an inverted id range.
    qint64 first = 0;
    {
        SQLiteStatementWrapper select(m_daoContext->statement(kSelectFirstMainThreadIdAtOrAfter));
        select.bind(roomId).bind(timeRange.start());
        if (!select.nextRow()) {
            return EntityIdRange();
        }
        first = select.readInt64();
    }
    SQLiteStatementWrapper select(m_daoContext->statement(kSelectLastMainThreadIdBefore));
    select.bind(roomId).bind(timeRange.end());
    if (!select.nextRow()) {
        return EntityIdRange();
    }
    return EntityIdRange(first, select.readInt64());
}

QList<qint64> TextMessageDaoImpl::firstTextMessageIds(const char* sql, qint64 id, qint32 limit)
{
    // SQLite reads a negative LIMIT as no limit at all.
    if (limit < 1) {
        return {};
    }
    SQLiteStatementWrapper select(m_daoContext->statement(sql));
    select.bind(id).bind(limit);
    QList<qint64> ids;
    while (select.nextRow()) {
        ids.append(select.readInt64());
    }
    return ids;
}

QList<qint64> TextMessageDaoImpl::firstTextMessageIdsByRoomId(qint64 roomId, qint32 limit)
{
    return firstTextMessageIds(kSelectFirstIdsByRoomId, roomId, limit);
}

QList<qint64> TextMessageDaoImpl::firstTextMessageIdsByUserId(qint64 userId, qint32 limit)
{
    return firstTextMessageIds(kSelectFirstIdsByUserId, userId, limit);
}

void TextMessageDaoImpl::deleteTextMessagesByTextMessageIds(const QList<qint64>& textMessageIds)
{
    // The one-row statement, prepared once: a built IN list would be parsed
    // anew for every piece.
    for (const qint64 textMessageId : textMessageIds) {
        m_daoContext->execWithId(kDeleteById, textMessageId);
    }
}

} // namespace storage_impl
