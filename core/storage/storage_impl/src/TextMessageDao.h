#pragma once

#include "chart/IssueChart.h"
#include "chart/IssueChartFilter.h"
#include "discussion_chart/DiscussionChart.h"
#include "enums/TextMessageType.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "misc/TimeRange.h"
#include "sets/FlatSet.h"
#include "sets/TextMessageSet.h"
#include "text_message/TextMessage.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QList>

// Every read and write of text messages: main-thread messages, comments,
// issues and meetings, plus four values derived from the whole table (a room's
// discussion chart, an issue chart, a user's unread summary, a room's summary
// checksum) and the two read-state writes.
//
// Single-message reads give the null message when nothing matches; set, list
// and map reads give empty values. No write reports whether a row existed.
// Storage failures leave every operation as DataLayerException.
class TextMessageDao
{
public:
    // Page reads (after an id, previous and next in a thread) never return
    // more messages than this, whatever the caller asks for; a negative limit
    // returns none. Limits come from clients (a Web API default is 2^31 - 1),
    // and SQLite would read a negative LIMIT as "no limit".
    static constexpr qint32 kMaxTextMessagesLimit = 1000;

    virtual ~TextMessageDao() = default;

    // A fresh id, never handed out before.
    virtual qint64 nextTextMessageId() = 0;
    virtual void insertTextMessage(const TextMessage& textMessage) = 0;
    // Overwrites every column of the row with the message's id, the creation
    // time included.
    virtual void updateTextMessage(const TextMessage& textMessage) = 0;
    virtual void deleteTextMessageByTextMessageId(qint64 textMessageId) = 0;
    virtual void deleteTextMessagesByUserId(qint64 userId) = 0;
    virtual void deleteTextMessagesByRoomId(qint64 roomId) = 0;
    // Both bounds included; the range's null flag is not consulted (the null
    // range is 0..0, which holds no message).
    virtual void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) = 0;
    virtual TextMessage textMessageByTextMessageId(qint64 textMessageId) = 0;
    // The message of that author in that room with the highest id.
    virtual TextMessage latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId) = 0;
    // The room's highest-id message whose parent id is below 1.
    virtual TextMessage latestMainThreadTextMessageInRoom(qint64 roomId) = 0;
    virtual TextMessageSet textMessagesByRoomIdsAndType(
        const QList<qint64>& roomIds, TextMessageType textMessageType)
        = 0;
    // The Issue messages the filter matches.
    virtual IssueChart issueChart(const IssueChartFilter& filter) = 0;
    virtual FlatSet<qint64> allTextMessageIds() = 0;
    virtual FlatSet<qint64> textMessageIdsByUserId(qint64 userId) = 0;
    virtual FlatSet<qint64> textMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual TextMessageSet textMessagesByTextMessageIds(const QList<qint64>& textMessageIds) = 0;
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId) = 0;
    // Both bounds included.
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range)
        = 0;
    // SHA-1 over the checksums of the room's id-to-last-modified pages of
    // `pageSize` entries; the SHA-1 of no input for a room without messages.
    virtual QByteArray textMessageSummaryChecksum(qint64 roomId, qint32 pageSize) = 0;
    // Of the room's messages with a higher id, the `limit` newest.
    virtual TextMessageSet textMessagesAfterTextMessageId(qint64 roomId, qint64 textMessageId, qint32 limit)
        = 0;
    // Of the thread's messages with a lower id, the `limit` nearest.
    virtual TextMessageSet previousTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    // Of the thread's messages with a higher id, the `limit` nearest.
    virtual TextMessageSet nextTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    // The ids of the two page reads above, ascending, without reading the
    // messages: for a reader that keeps messages decoded already.
    virtual QList<qint64> previousTextMessageIdsInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    virtual QList<qint64> nextTextMessageIdsInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    // Per room the user belongs to, the messages without the user's read
    // time. Never null, also for a user without rooms.
    virtual UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId) = 0;
    // Records that the user read each message at the given time. The
    // last-modified time stays, so read state never changes a room's
    // checksums. Returns the ids it marked: an absent message, or one whose
    // stored properties cannot be read, is skipped and not returned.
    virtual FlatSet<qint64> setReadTimestamps(
        const QList<qint64>& textMessageIds, qint64 userId, qint64 readUtcMillis)
        = 0;
    // Marks every message of the room the user has not read yet; returns
    // the ids it marked (empty when all were read already).
    virtual FlatSet<qint64> markRoomAsRead(qint64 roomId, qint64 userId, qint64 readUtcMillis) = 0;
    // The authors of the room's messages.
    virtual FlatSet<qint64> userIdsByRoomId(qint64 roomId) = 0;
    // Never null, also for a room without messages.
    virtual DiscussionChart discussionChart(qint64 roomId) = 0;
    virtual qint64 textMessageCount() = 0;
    // From the lowest main-thread id created at or after the range's start
    // to the highest created before its end; null when either side has no
    // message. When nothing was created inside the range the result is
    // inverted (first > last). Comments and the range's null flag are not
    // consulted.
    virtual EntityIdRange mainThreadTextMessageIdsAroundTime(qint64 roomId, const TimeRange& timeRange) = 0;

    // Work in pieces, for deletions that must not hold the caller for long:
    // the lowest `limit` ids (ascending) of the room's, or of the author's,
    // messages; none for a limit below 1.
    virtual QList<qint64> firstTextMessageIdsByRoomId(qint64 roomId, qint32 limit) = 0;
    virtual QList<qint64> firstTextMessageIdsByUserId(qint64 userId, qint32 limit) = 0;
    // Deletes the listed messages, one row at a time; ids without a row are
    // skipped. Unlike the other bulk deletes, a caching storage keeps what
    // it holds for other messages.
    virtual void deleteTextMessagesByTextMessageIds(const QList<qint64>& textMessageIds) = 0;
};
