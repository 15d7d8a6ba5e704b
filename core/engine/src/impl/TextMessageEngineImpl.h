#pragma once

#include "TextMessageEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class BackgroundDeleter;

// Text messages through the text-message data-access object. A change is
// refused with one critical line when the author, the room or the parent is
// not what it must be; a parent is 0 (or less) or an existing main-thread
// message of the same room, never the message itself. Deleting a message
// deletes its comments first (each with its attachments), then its own
// attachments, then the message, every step announced as it happens.
class TextMessageEngineImpl : public TextMessageEngine
{
    Q_OBJECT
public:
    // No pointer is owned; the engine is also the parent. The engine
    // gives the attachment, membership and local data item engines.
    TextMessageEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter);

    qint64 nextTextMessageId() override;
    void createTextMessage(const TextMessage& textMessage) override;
    qint64 createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
        const TextMessageProperties& properties) override;
    void updateTextMessage(const TextMessage& textMessage) override;
    void createOrUpdateTextMessages(const QList<TextMessage>& textMessages) override;
    void deleteTextMessage(qint64 textMessageId) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) override;
    TextMessage textMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage previousTextMessageInRoom(qint64 textMessageId) override;
    TextMessage latestTextMessageInRoom(qint64 roomId) override;
    TextMessage latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId) override;
    TextMessage latestMainThreadTextMessageInRoom(qint64 roomId) override;
    TextMessage latestMainThreadTextMessageOfUserInRoom(qint64 userId, qint64 roomId) override;
    TextMessage latestTextMessageOfUserInDiscussion(qint64 userId, qint64 mainTextMessageId) override;
    TextMessageSet textMessagesByTextMessageIds(
        const QList<qint64>& textMessageIds, qint64 requesterUserId) override;
    TextMessageSet textMessagesByRoomIdsAndType(
        const QList<qint64>& roomIds, TextMessageType textMessageType) override;
    IssueChart issueChart(const IssueChartFilter& filter) override;
    QList<qint64> meetingTextMessageIdsOfUser(qint64 userId) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId) override;
    DiscussionChart discussionChart(qint64 roomId) override;
    FlatSet<qint64> discussionTextMessageIds(qint64 mainTextMessageId) override;
    FlatSet<qint64> discussionParticipantUserIds(qint64 mainTextMessageId) override;
    QByteArray textMessageSummaryChecksum(qint64 roomId, qint32 textMessagesPerPage) override;
    TextMessageSet textMessagesAfterTextMessageId(qint64 roomId, qint64 textMessageId, qint32 limit) override;
    TextMessageSet previousTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    TextMessageSet nextTextMessagesInThread(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit) override;
    void setTextMessagesReadTimestamps(
        qint64 readerUserId, const QMap<qint64, qint64>& readUtcMillisById) override;
    UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId) override;
    void whenIndexesRebuilt(QObject* context, std::function<void()> callback) override;
    void unreadTextMessagesSummaryWhenReady(qint64 userId, QObject* context,
        std::function<void(const UnreadTextMessagesSummary&)> receiver) override;
    void markTextMessagesAsRead(const QList<qint64>& textMessageIds, qint64 userId) override;
    void markRoomAsRead(qint64 roomId, qint64 userId) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    qint64 textMessageCount() override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // Whether the room's row exists and the room is not being deleted.
    bool roomExists(qint64 roomId);
    // Checks that the author and the room exist and that the parent is
    // acceptable for the message; false, after one critical line, when not.
    bool hasValidKeys(const TextMessage& textMessage);
    // Stores a message whose id is free; false, after one critical line,
    // when the id is taken or a key is not valid. Emits nothing.
    bool doCreateTextMessage(const TextMessage& textMessage);
    // Writes the message over the stored one of its id and hands back the
    // stored one. When the author, room or parent changed, the stored message
    // is deleted with its cascade and the given one created in its place, but
    // only after the new keys were checked. False, after a critical line,
    // when nothing (or, should the re-create fail, only the deletion) was
    // done. Emits only the cascade's deleted events.
    bool doUpdateTextMessage(const TextMessage& textMessage, TextMessage* oldTextMessage);
    // The keys-changed path of an update on the stored message.
    bool replaceTextMessage(const TextMessage& storedTextMessage, const TextMessage& textMessage);
    // The last steps of a deletion once its comments are gone: the message's
    // attachments, its row, its deleted event.
    void deleteTextMessageWithoutComments(const TextMessage& textMessage);
    // Calls deleteTextMessage for every listed id, in order.
    void deleteTextMessages(const QList<qint64>& textMessageIds);
    // The rooms of the user, ascending.
    FlatSet<qint64> roomIdsOfUser(qint64 userId);

    Storage* m_storage;
    Engine* m_engine;
    BackgroundDeleter* m_backgroundDeleter;
};

} // namespace engine_impl
