#pragma once

#include "TextMessageDao.h"
#include "impl/ChartCaches.h"
#include "impl/TextMessageIndexes.h"
#include "impl/UnreadTextMessagesSummaryCache.h"

#include <QString>

class Storage;

namespace storage_cache_impl {

// The text-message DAO with seven in-memory indexes in front of it: messages
// by id (bounded), per-room last-modified maps, unread summaries per user,
// per-room summary checksums, authors per room, discussion charts and issue
// charts. Every write goes to the DAO first; single-message writes then patch
// every index in one fixed order, bulk deletes clear them all before they are
// forwarded. The thread pages take their ids from the DAO and their messages
// from the message index. Reads not listed among the indexes go straight to
// the DAO. Does not own the DAO nor the storage cache.
class TextMessageCache : public TextMessageDao
{
public:
    TextMessageCache(TextMessageDao* textMessageDao, Storage* storageCache);
    ~TextMessageCache() override;

    qint64 nextTextMessageId() override;
    // Refused with a critical line when the id is already stored, or when the
    // row cannot be read back after the insert.
    void insertTextMessage(const TextMessage& textMessage) override;
    // Refused with a critical line when no row has the id. When the row read
    // back differs from the message, the line is logged and the message and
    // its rooms are forgotten, as memory can no longer be patched from it.
    void updateTextMessage(const TextMessage& textMessage) override;
    // Refused with a critical line when no row has the id.
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) override;
    // Reads the listed rows, deletes those found, and patches every index
    // with them (the unread summaries once per room), so a deletion in
    // pieces leaves the rest of memory as it was.
    void deleteTextMessagesByTextMessageIds(const QList<qint64>& textMessageIds) override;
    QList<qint64> firstTextMessageIdsByRoomId(qint64 roomId, qint32 limit) override;
    QList<qint64> firstTextMessageIdsByUserId(qint64 userId, qint32 limit) override;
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
    FlatSet<qint64> setReadTimestamps(
        const QList<qint64>& textMessageIds, qint64 userId, qint64 readUtcMillis) override;
    FlatSet<qint64> markRoomAsRead(qint64 roomId, qint64 userId, qint64 readUtcMillis) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    DiscussionChart discussionChart(qint64 roomId) override;
    qint64 textMessageCount() override;
    EntityIdRange mainThreadTextMessageIdsAroundTime(qint64 roomId, const TimeRange& timeRange) override;

    // The user joined or left the room. Joining brings the room's older
    // messages, which only a read of the database tells: the user is
    // forgotten. Leaving only takes the room away.
    void onMembershipChanged(qint64 userId, qint64 roomId, bool joined)
    {
        if (joined) {
            m_unreadTextMessagesSummaryCache.forgetUser(userId);
        } else {
            m_unreadTextMessagesSummaryCache.onRoomLeft(userId, roomId);
        }
    }

    // Loads the snapshot content (unread summaries, discussion charts,
    // summary checksums); false when a piece cannot be read, in which case
    // the pieces before it stay loaded and the caller clears.
    bool fromByteArray(const QByteArray& bytes);
    // The snapshot content: an ArgList of the three pieces as byte arrays.
    QByteArray toByteArray() const;
    void clearIndexes();
    QString toString() const;

    // For tests.
    const TextMessageHash& textMessageHash() const { return m_textMessageHash; }
    const UnreadTextMessagesSummaryCache& unreadTextMessagesSummaryCache() const
    {
        return m_unreadTextMessagesSummaryCache;
    }
    // For the storage cache's background rebuild.
    UnreadTextMessagesSummaryCache& unreadTextMessagesSummaryCache()
    {
        return m_unreadTextMessagesSummaryCache;
    }
    TextMessageIdToLastModifiedCache& textMessageIdToLastModifiedCache()
    {
        return m_textMessageIdToLastModifiedCache;
    }

private:
    // Runs the patch on every index in the patch order. A storage error in a
    // patch (some load on the way) would leave the later indexes unpatched,
    // so all of them are cleared before the error goes on.
    template <typename Patch> void patchIndexes(Patch patch);
    // Memory can no longer follow what the database holds for the message:
    // forget it and whatever was derived from its rooms.
    void forgetTextMessage(qint64 textMessageId, const QList<qint64>& roomIds);
    // Runs a read-state write of the DAO and brings the held messages and
    // the user's unread summary after it; the write's marked ids.
    template <typename Write> FlatSet<qint64> writeReadState(qint64 userId, Write write);

    TextMessageDao* m_textMessageDao;
    TextMessageHash m_textMessageHash;
    TextMessageIdToLastModifiedCache m_textMessageIdToLastModifiedCache;
    UnreadTextMessagesSummaryCache m_unreadTextMessagesSummaryCache;
    TextMessageSummaryChecksumCache m_textMessageSummaryChecksumCache;
    UserIdsByRoomIdCache m_userIdsByRoomIdCache;
    DiscussionChartCache m_discussionChartCache;
    IssueChartCache m_issueChartCache;
};

} // namespace storage_cache_impl
