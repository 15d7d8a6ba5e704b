#pragma once

#include "TextMessageDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The SQLite text-message store, table TEXT_MESSAGE. Holds only the context
// (not owned); every call takes its statement, binds, steps and releases it
// before returning. Main thread only.
class TextMessageDaoImpl : public TextMessageDao
{
public:
    // Creates the table and its indexes on ROOM_ID and USER_ID when missing.
    // Throws DataLayerException.
    explicit TextMessageDaoImpl(DaoContext* daoContext);

    qint64 nextTextMessageId() override;
    void insertTextMessage(const TextMessage& textMessage) override;
    void updateTextMessage(const TextMessage& textMessage) override;
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) override;
    TextMessage textMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId) override;
    TextMessage latestMainThreadTextMessageInRoom(qint64 roomId) override;
    TextMessageSet textMessagesByRoomIdsAndType(
        const QList<qint64>& roomIds, TextMessageType textMessageType) override;
    IssueChart issueChart(const IssueChartFilter& filter) override;
    FlatSet<qint64> allTextMessageIds() override;
    FlatSet<qint64> textMessageIdsByUserId(qint64 userId) override;
    FlatSet<qint64> textMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessageSet textMessagesByTextMessageIds(const QList<qint64>& textMessageIds) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range) override;
    QByteArray textMessageSummaryChecksum(qint64 roomId, qint32 pageSize) override;
    TextMessageSet textMessagesAfterTextMessageId(qint64 roomId, qint64 textMessageId, qint32 limit) override;
    TextMessageSet previousTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    TextMessageSet nextTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    QList<qint64> previousTextMessageIdsInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    QList<qint64> nextTextMessageIdsInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId) override;
    // A row whose PROPERTIES blob does not parse is left as it is and logged:
    // rewriting it would replace its issue, meeting and reaction data with
    // defaults.
    FlatSet<qint64> setReadTimestamps(
        const QList<qint64>& textMessageIds, qint64 userId, qint64 readUtcMillis) override;
    // Rows whose PROPERTIES blob does not parse are neither marked nor
    // returned (see setReadTimestamps).
    FlatSet<qint64> markRoomAsRead(qint64 roomId, qint64 userId, qint64 readUtcMillis) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    DiscussionChart discussionChart(qint64 roomId) override;
    qint64 textMessageCount() override;
    EntityIdRange mainThreadTextMessageIdsAroundTime(qint64 roomId, const TimeRange& timeRange) override;
    QList<qint64> firstTextMessageIdsByRoomId(qint64 roomId, qint32 limit) override;
    QList<qint64> firstTextMessageIdsByUserId(qint64 userId, qint32 limit) override;
    void deleteTextMessagesByTextMessageIds(const QList<qint64>& textMessageIds) override;

    // The limit bound to "LIMIT ?": clamped to 0..kMaxTextMessagesLimit.
    static qint32 boundedLimit(qint32 limit);

private:
    // One "SELECT *" row, the ten columns in table order.
    static TextMessage fromRow(SQLiteStatementWrapper& row);
    // Rows that come highest id first (so that LIMIT kept the newest), put
    // back in ascending order.
    static TextMessageSet readRowsNewestFirst(SQLiteStatementWrapper& rows);
    // The first remaining row, or the null message.
    static TextMessage readFirstRow(SQLiteStatementWrapper& rows);
    // Every remaining row's first column into a set.
    static FlatSet<qint64> readIdSet(SQLiteStatementWrapper& rows);
    // The ids a (key, LIMIT) statement gives, in its order.
    QList<qint64> firstTextMessageIds(const char* sql, qint64 id, qint32 limit);

    DaoContext* m_daoContext = nullptr;
};

} // namespace storage_impl
