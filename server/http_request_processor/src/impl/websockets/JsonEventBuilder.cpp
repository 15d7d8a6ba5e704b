#include "impl/websockets/JsonEventBuilder.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageEngine.h"
#include "UserSession.h"
#include "UserToRoomRelationEngine.h"
#include "impl/EntityJsonForms.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <QJsonArray>

#include <algorithm>

namespace http_request_processor_impl {

namespace {

QJsonObject messagesData(const QJsonArray& messages)
{
    return QJsonObject { { QStringLiteral("messages"), messages } };
}

QJsonObject roomData(const QJsonObject& room)
{
    return QJsonObject { { QStringLiteral("room"), room } };
}

// Appends the id once, keeping first-seen order.
void addRoomId(qint64 roomId, QList<qint64>* roomIds)
{
    if (!roomIds->contains(roomId)) {
        roomIds->append(roomId);
    }
}

} // namespace

JsonEventBuilder::JsonEventBuilder(UserSession* userSession)
    : m_engine(userSession->server()->engine())
    , m_viewerUserId(userSession->userId())
{
}

JsonEventBuilder::JsonEventBuilder(Engine* engine, qint64 viewerUserId)
    : m_engine(engine)
    , m_viewerUserId(viewerUserId)
{
}

bool JsonEventBuilder::isRoomMember(qint64 roomId) const
{
    const QList<qint64> userIds = m_engine->userToRoomRelationEngine()->userIdsOfRoom(roomId);
    return std::binary_search(userIds.begin(), userIds.end(), m_viewerUserId);
}

QJsonObject JsonEventBuilder::messageJson(const TextMessage& textMessage) const
{
    const AttachmentSet attachments
        = m_engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId());
    // Only a main-thread message has comments; asking for a comment's
    // comments is an error to the engine.
    const int commentCount = textMessage.isInDiscussion()
        ? 0
        : int(m_engine->textMessageEngine()->discussionTextMessageIds(textMessage.textMessageId()).size());
    return textMessageToJson(textMessage, attachments.attachments(), commentCount);
}

QJsonObject JsonEventBuilder::messageJsonById(qint64 textMessageId) const
{
    const TextMessage textMessage = m_engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull() || !isRoomMember(textMessage.roomId())) {
        return QJsonObject();
    }
    return messageJson(textMessage);
}

QJsonObject JsonEventBuilder::roomJson(qint64 roomId) const
{
    return roomJson(roomId, m_engine->textMessageEngine()->unreadTextMessagesSummary(m_viewerUserId));
}

QJsonObject JsonEventBuilder::roomJson(qint64 roomId, const UnreadTextMessagesSummary& summary) const
{
    const Room room = m_engine->roomEngine()->roomById(roomId);
    if (room.isNull()) {
        return QJsonObject();
    }
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelation(m_viewerUserId, roomId);
    const QString displayName
        = RoomsDisplayNamesWatcher::instance(m_engine)->roomDisplayName(roomId, m_viewerUserId);
    const TextMessage latest = m_engine->textMessageEngine()->latestMainThreadTextMessageInRoom(roomId);
    return roomToJson(room, relation, displayName, summary.unreadCountInRoom(roomId), latest);
}

JsonEventList JsonEventBuilder::build(const EngineEvent& event) const
{
    switch (event.type()) {
    case EngineEvent::RoomCreated: {
        const qint64 roomId = static_cast<const RoomCreatedEngineEvent&>(event).roomId();
        if (!isRoomMember(roomId)) {
            return {};
        }
        return { JsonEvent(JsonEventType::RoomCreated, roomData(roomJson(roomId))) };
    }
    case EngineEvent::RoomUpdated: {
        const qint64 roomId = static_cast<const RoomUpdatedEngineEvent&>(event).roomId();
        if (!isRoomMember(roomId)) {
            return {};
        }
        return { JsonEvent(JsonEventType::RoomUpdated, roomData(roomJson(roomId))) };
    }
    case EngineEvent::RoomDeleted: {
        const auto& deleted = static_cast<const RoomDeletedEngineEvent&>(event);
        if (!deleted.usersToNotify().contains(m_viewerUserId)) {
            return {};
        }
        return { JsonEvent(
            JsonEventType::RoomDeleted, QJsonObject { { QStringLiteral("roomId"), deleted.roomId() } }) };
    }
    case EngineEvent::TextMessagesCreated:
        return buildTextMessagesCreated(event);
    case EngineEvent::TextMessagesUpdated:
        return buildTextMessagesUpdated(event);
    case EngineEvent::TextMessageDeleted:
        return buildTextMessageDeleted(event);
    case EngineEvent::AttachmentUpdated: {
        const Attachment& attachment = static_cast<const AttachmentUpdatedEngineEvent&>(event).attachment();
        // Earlier states are steps of an upload: the message shows only
        // attachments that can be downloaded.
        if (attachment.attachmentState() != AttachmentState::ReadyForDownloadFromServerToClient
            || !isRoomMember(attachment.roomId())) {
            return {};
        }
        const QJsonObject message = messageJsonById(attachment.textMessageId());
        if (message.isEmpty()) {
            return {};
        }
        return { JsonEvent(JsonEventType::TextMessagesUpdated, messagesData(QJsonArray { message })) };
    }
    case EngineEvent::AttachmentDeleted: {
        const QJsonObject message
            = messageJsonById(static_cast<const AttachmentDeletedEngineEvent&>(event).textMessageId());
        if (message.isEmpty()) {
            return {};
        }
        return { JsonEvent(JsonEventType::TextMessagesUpdated, messagesData(QJsonArray { message })) };
    }
    default:
        return {};
    }
}

JsonEventList JsonEventBuilder::buildTextMessagesCreated(const EngineEvent& event) const
{
    QJsonArray created;
    QJsonArray parents;
    QList<qint64> roomIds;
    for (const TextMessage& message :
        static_cast<const TextMessagesCreatedEngineEvent&>(event).textMessages()) {
        if (!isRoomMember(message.roomId())) {
            continue;
        }
        created.append(messageJson(message));
        // Each comment changes its parent's comment count: the parent goes
        // along once per comment.
        if (message.parentTextMessageId() != 0) {
            const QJsonObject parent = messageJsonById(message.parentTextMessageId());
            if (!parent.isEmpty()) {
                parents.append(parent);
            }
        }
        addRoomId(message.roomId(), &roomIds);
    }
    JsonEventList events;
    if (!created.isEmpty()) {
        events.append(JsonEvent(JsonEventType::TextMessagesCreated, messagesData(created)));
    }
    if (!parents.isEmpty()) {
        events.append(JsonEvent(JsonEventType::TextMessagesUpdated, messagesData(parents)));
    }
    appendRoomsUpdated(roomIds, &events);
    return events;
}

JsonEventList JsonEventBuilder::buildTextMessagesUpdated(const EngineEvent& event) const
{
    QJsonArray updated;
    QList<qint64> roomIds;
    for (const TextMessage& message :
        static_cast<const TextMessagesUpdatedEngineEvent&>(event).textMessages()) {
        if (!isRoomMember(message.roomId())) {
            continue;
        }
        updated.append(messageJson(message));
        addRoomId(message.roomId(), &roomIds);
    }
    JsonEventList events;
    if (!updated.isEmpty()) {
        events.append(JsonEvent(JsonEventType::TextMessagesUpdated, messagesData(updated)));
    }
    appendRoomsUpdated(roomIds, &events);
    return events;
}

JsonEventList JsonEventBuilder::buildTextMessageDeleted(const EngineEvent& event) const
{
    const TextMessage& deleted
        = static_cast<const TextMessageDeletedEngineEvent&>(event).deletedTextMessage();
    if (!isRoomMember(deleted.roomId())) {
        return {};
    }
    JsonEventList events;
    events.append(JsonEvent(JsonEventType::TextMessageDeleted,
        QJsonObject { { QStringLiteral("roomId"), deleted.roomId() },
            { QStringLiteral("messageId"), deleted.textMessageId() },
            { QStringLiteral("parentMessageId"), deleted.parentTextMessageId() } }));
    if (deleted.parentTextMessageId() != 0) {
        const QJsonObject parent = messageJsonById(deleted.parentTextMessageId());
        if (!parent.isEmpty()) {
            events.append(JsonEvent(JsonEventType::TextMessagesUpdated, messagesData(QJsonArray { parent })));
        }
    }
    const QJsonObject room = roomJson(deleted.roomId());
    if (!room.isEmpty()) {
        events.append(JsonEvent(JsonEventType::RoomUpdated, roomData(room)));
    }
    return events;
}

void JsonEventBuilder::appendRoomsUpdated(const QList<qint64>& roomIds, JsonEventList* events) const
{
    if (roomIds.isEmpty()) {
        return;
    }
    // One summary for all rooms of the event, not one per room.
    const UnreadTextMessagesSummary summary
        = m_engine->textMessageEngine()->unreadTextMessagesSummary(m_viewerUserId);
    for (const qint64 roomId : roomIds) {
        events->append(JsonEvent(JsonEventType::RoomUpdated, roomData(roomJson(roomId, summary))));
    }
}

} // namespace http_request_processor_impl
