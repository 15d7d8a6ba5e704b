#pragma once

#include "chart/IssueChart.h"
#include "chart/IssueChartFilter.h"
#include "discussion_chart/DiscussionChart.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessageType.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "sets/FlatSet.h"
#include "sets/TextMessageSet.h"
#include "text_message/TextMessage.h"
#include "text_message/TextMessageProperties.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// Text messages of every kind (main-thread messages, comments, issues,
// meetings): creation, change, deletion with comments and attachments, the
// reads clients synchronise with, and read state. Single-message reads give
// the null message when nothing matches; set, list and map reads give empty
// values.
class TextMessageEngine : public QObject
{
    Q_OBJECT
public:
    explicit TextMessageEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual qint64 nextTextMessageId() = 0;
    // Stores the message as given; emits TextMessagesCreatedEngineEvent.
    virtual void createTextMessage(const TextMessage& textMessage) = 0;
    // Builds a message read by its author now and stores it; returns its id
    // whether or not it could be stored.
    virtual qint64 createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
        const TextMessageProperties& properties)
        = 0;
    virtual void updateTextMessage(const TextMessage& textMessage) = 0;
    // One created event for all new messages, then one updated event.
    virtual void createOrUpdateTextMessages(const QList<TextMessage>& textMessages) = 0;
    virtual void deleteTextMessage(qint64 textMessageId) = 0;
    virtual void deleteTextMessagesByUserId(qint64 userId) = 0;
    virtual void deleteTextMessagesByRoomId(qint64 roomId) = 0;
    // Both bounds included.
    virtual void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) = 0;
    virtual TextMessage textMessageByTextMessageId(qint64 textMessageId) = 0;
    virtual TextMessage previousTextMessageInRoom(qint64 textMessageId) = 0;
    virtual TextMessage latestTextMessageInRoom(qint64 roomId) = 0;
    virtual TextMessage latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId) = 0;
    virtual TextMessage latestMainThreadTextMessageInRoom(qint64 roomId) = 0;
    virtual TextMessage latestMainThreadTextMessageOfUserInRoom(qint64 userId, qint64 roomId) = 0;
    virtual TextMessage latestTextMessageOfUserInDiscussion(qint64 userId, qint64 mainTextMessageId) = 0;
    // The listed messages that lie in rooms of the requester.
    virtual TextMessageSet textMessagesByTextMessageIds(
        const QList<qint64>& textMessageIds, qint64 requesterUserId)
        = 0;
    virtual TextMessageSet textMessagesByRoomIdsAndType(
        const QList<qint64>& roomIds, TextMessageType textMessageType)
        = 0;
    virtual IssueChart issueChart(const IssueChartFilter& filter) = 0;
    // In meeting-date order.
    virtual QList<qint64> meetingTextMessageIdsOfUser(qint64 userId) = 0;
    // Both bounds included.
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range)
        = 0;
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId) = 0;
    virtual DiscussionChart discussionChart(qint64 roomId) = 0;
    virtual FlatSet<qint64> discussionTextMessageIds(qint64 mainTextMessageId) = 0;
    virtual FlatSet<qint64> discussionParticipantUserIds(qint64 mainTextMessageId) = 0;
    virtual QByteArray textMessageSummaryChecksum(qint64 roomId, qint32 textMessagesPerPage) = 0;
    virtual TextMessageSet textMessagesAfterTextMessageId(qint64 roomId, qint64 textMessageId, qint32 limit)
        = 0;
    virtual TextMessageSet previousTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    virtual TextMessageSet nextTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
        = 0;
    // Read time (UTC milliseconds) by text message id; each accepted entry
    // changes its message.
    virtual void setTextMessagesReadTimestamps(
        qint64 readerUserId, const QMap<qint64, qint64>& readUtcMillisById)
        = 0;
    virtual UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId) = 0;
    // Calls `callback` on the context object's thread once the reads that
    // scan the message table when cold (a user's unread summary, a room's
    // id-to-last-modified map and the summary checksums cut from it) are
    // answered from memory: after a start without the storage's snapshot,
    // in an event-loop turn of its own once the storage has rebuilt them all
    // in the background; otherwise at once, before returning. Readers that can wait (a
    // request answered later) take this road, so a cold start costs one pass
    // over the messages instead of one scan per reader. Not called when the
    // context object or the engine is deleted first.
    virtual void whenIndexesRebuilt(QObject* context, std::function<void()> callback) = 0;
    // The user's unread summary, handed to `receiver` as whenIndexesRebuilt
    // would call it.
    virtual void unreadTextMessagesSummaryWhenReady(
        qint64 userId, QObject* context, std::function<void(const UnreadTextMessagesSummary&)> receiver)
        = 0;
    virtual void markTextMessagesAsRead(const QList<qint64>& textMessageIds, qint64 userId) = 0;
    virtual void markRoomAsRead(qint64 roomId, qint64 userId) = 0;
    // The authors of the room's messages.
    virtual FlatSet<qint64> userIdsByRoomId(qint64 roomId) = 0;
    virtual qint64 textMessageCount() = 0;
};
