#include "impl/websockets/JsonEventFanout.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/EntityJsonForms.h"
#include "impl/IndentedJsonWriter.h"
#include "room/UserToRoomRelation.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <algorithm>

namespace http_request_processor_impl {

using namespace Qt::StringLiterals;

namespace {

// {"data": {...}, "type": name} with the data object written by `writeData`.
template <typename WriteData>
QString eventText(JsonEventType type, qsizetype expectedBytes, WriteData writeData)
{
    IndentedJsonWriter writer(expectedBytes);
    writer.beginObject();
    writer.key("data"_L1).beginObject();
    writeData(writer);
    writer.endObject();
    writer.key("type"_L1).string(type.name());
    writer.endObject();
    return QString::fromUtf8(writer.take());
}

void appendOnce(qint64 id, QList<qint64>* ids)
{
    if (!ids->contains(id)) {
        ids->append(id);
    }
}

} // namespace

JsonEventFanout::JsonEventFanout(Engine* engine, const EngineEvent& event)
    : m_engine(engine)
    , m_event(event)
{
    switch (event.type()) {
    case EngineEvent::RoomCreated:
    case EngineEvent::RoomUpdated: {
        const qint64 roomId = event.type() == EngineEvent::RoomCreated
            ? static_cast<const RoomCreatedEngineEvent&>(event).roomId()
            : static_cast<const RoomUpdatedEngineEvent&>(event).roomId();
        m_roomEventType = event.type() == EngineEvent::RoomCreated ? JsonEventType::RoomCreated
                                                                   : JsonEventType::RoomUpdated;
        addInvolvedRoom(roomId);
        addConcernedMembers(roomId);
        break;
    }
    case EngineEvent::RoomDeleted: {
        const auto& deleted = static_cast<const RoomDeletedEngineEvent&>(event);
        m_concernedUserIds = deleted.usersToNotify();
        m_roomDeletedText = eventText(JsonEventType::RoomDeleted, 96,
            [&](IndentedJsonWriter& w) { w.key("roomId"_L1).integer(deleted.roomId()); });
        break;
    }
    case EngineEvent::TextMessagesCreated:
    case EngineEvent::TextMessagesUpdated: {
        const TextMessageSet& messages = event.type() == EngineEvent::TextMessagesCreated
            ? static_cast<const TextMessagesCreatedEngineEvent&>(event).textMessages()
            : static_cast<const TextMessagesUpdatedEngineEvent&>(event).textMessages();
        for (const TextMessage& message : messages) {
            addInvolvedRoom(message.roomId());
            addConcernedMembers(message.roomId());
        }
        // A comment's parent is shown to the members of the parent's room.
        if (event.type() == EngineEvent::TextMessagesCreated) {
            for (const TextMessage& message : messages) {
                if (message.parentTextMessageId() != 0) {
                    const TextMessage& parent = storedMessage(message.parentTextMessageId());
                    if (!parent.isNull()) {
                        addInvolvedRoom(parent.roomId());
                    }
                }
            }
        }
        break;
    }
    case EngineEvent::TextMessageDeleted: {
        const TextMessage& deleted
            = static_cast<const TextMessageDeletedEngineEvent&>(event).deletedTextMessage();
        m_skipsMissingRooms = true;
        addInvolvedRoom(deleted.roomId());
        addConcernedMembers(deleted.roomId());
        if (deleted.parentTextMessageId() != 0) {
            const TextMessage& parent = storedMessage(deleted.parentTextMessageId());
            if (!parent.isNull()) {
                addInvolvedRoom(parent.roomId());
            }
        }
        break;
    }
    case EngineEvent::AttachmentUpdated: {
        const Attachment& attachment = static_cast<const AttachmentUpdatedEngineEvent&>(event).attachment();
        // Earlier states are steps of an upload: the message shows only
        // attachments that can be downloaded.
        if (attachment.attachmentState() != AttachmentState::ReadyForDownloadFromServerToClient) {
            break;
        }
        const TextMessage& message = storedMessage(attachment.textMessageId());
        if (message.isNull()) {
            break;
        }
        addInvolvedRoom(attachment.roomId());
        addInvolvedRoom(message.roomId());
        addConcernedMembers(attachment.roomId());
        break;
    }
    case EngineEvent::AttachmentDeleted: {
        const TextMessage& message
            = storedMessage(static_cast<const AttachmentDeletedEngineEvent&>(event).textMessageId());
        if (message.isNull()) {
            break;
        }
        addInvolvedRoom(message.roomId());
        addConcernedMembers(message.roomId());
        break;
    }
    default:
        break;
    }
    std::sort(m_concernedUserIds.begin(), m_concernedUserIds.end());
    m_concernedUserIds.erase(
        std::unique(m_concernedUserIds.begin(), m_concernedUserIds.end()), m_concernedUserIds.end());
}

JsonEventFanout::~JsonEventFanout() = default;

const QList<qint64>& JsonEventFanout::membersOf(qint64 roomId)
{
    auto it = m_membersByRoomId.find(roomId);
    if (it == m_membersByRoomId.end()) {
        // Ascending: searched by halves.
        it = m_membersByRoomId.insert(roomId, m_engine->userToRoomRelationEngine()->userIdsOfRoom(roomId));
    }
    return it.value();
}

bool JsonEventFanout::isMember(qint64 roomId, qint64 userId)
{
    const QList<qint64>& members = membersOf(roomId);
    return std::binary_search(members.begin(), members.end(), userId);
}

const TextMessage& JsonEventFanout::storedMessage(qint64 textMessageId)
{
    auto it = m_storedMessages.find(textMessageId);
    if (it == m_storedMessages.end()) {
        it = m_storedMessages.insert(
            textMessageId, m_engine->textMessageEngine()->textMessageByTextMessageId(textMessageId));
    }
    return it.value();
}

void JsonEventFanout::addInvolvedRoom(qint64 roomId)
{
    appendOnce(roomId, &m_involvedRoomIds);
}

void JsonEventFanout::addConcernedMembers(qint64 roomId)
{
    m_concernedUserIds.append(membersOf(roomId));
}

QList<QString> JsonEventFanout::textsFor(qint64 viewerUserId)
{
    if (m_event.type() == EngineEvent::RoomDeleted) {
        if (std::binary_search(m_concernedUserIds.begin(), m_concernedUserIds.end(), viewerUserId)) {
            return { m_roomDeletedText };
        }
        return {};
    }
    if (!std::binary_search(m_concernedUserIds.begin(), m_concernedUserIds.end(), viewerUserId)) {
        return {};
    }
    // Which of the event's rooms the viewer is in decides everything but
    // the room forms.
    QList<qint64> visibleRoomIds;
    for (const qint64 roomId : std::as_const(m_involvedRoomIds)) {
        if (isMember(roomId, viewerUserId)) {
            visibleRoomIds.append(roomId);
        }
    }
    auto shared = m_sharedParts.constFind(visibleRoomIds);
    if (shared == m_sharedParts.constEnd()) {
        shared = m_sharedParts.insert(visibleRoomIds, buildSharedPart(visibleRoomIds));
    }
    QList<QString> texts = shared->texts;
    if (shared->roomIds.isEmpty()) {
        return texts;
    }
    // One summary for all rooms of the event, not one per room.
    const UnreadTextMessagesSummary summary
        = m_engine->textMessageEngine()->unreadTextMessagesSummary(viewerUserId);
    for (const qint64 roomId : shared->roomIds) {
        if (m_skipsMissingRooms && roomState(roomId).room.isNull()) {
            continue;
        }
        const RoomView view = roomView(m_roomEventType, roomId, viewerUserId, summary);
        auto text = m_roomTexts.constFind(view);
        if (text == m_roomTexts.constEnd()) {
            text = m_roomTexts.insert(view, roomText(view));
        }
        texts.append(text.value());
    }
    return texts;
}

JsonEventFanout::SharedPart JsonEventFanout::buildSharedPart(const QList<qint64>& visibleRoomIds)
{
    SharedPart part;
    switch (m_event.type()) {
    case EngineEvent::RoomCreated:
    case EngineEvent::RoomUpdated:
        part.roomIds = visibleRoomIds;
        break;
    case EngineEvent::TextMessagesCreated:
    case EngineEvent::TextMessagesUpdated: {
        const bool created = m_event.type() == EngineEvent::TextMessagesCreated;
        const TextMessageSet& messages = created
            ? static_cast<const TextMessagesCreatedEngineEvent&>(m_event).textMessages()
            : static_cast<const TextMessagesUpdatedEngineEvent&>(m_event).textMessages();
        QList<TextMessage> shown;
        QList<TextMessage> parents;
        for (const TextMessage& message : messages) {
            if (!visibleRoomIds.contains(message.roomId())) {
                continue;
            }
            shown.append(message);
            // Each comment changes its parent's comment count: the parent
            // goes along once per comment.
            if (created && message.parentTextMessageId() != 0) {
                const TextMessage& parent = storedMessage(message.parentTextMessageId());
                if (!parent.isNull() && visibleRoomIds.contains(parent.roomId())) {
                    parents.append(parent);
                }
            }
            appendOnce(message.roomId(), &part.roomIds);
        }
        if (!shown.isEmpty()) {
            part.texts.append(messagesText(
                created ? JsonEventType::TextMessagesCreated : JsonEventType::TextMessagesUpdated, shown));
        }
        if (!parents.isEmpty()) {
            part.texts.append(messagesText(JsonEventType::TextMessagesUpdated, parents));
        }
        break;
    }
    case EngineEvent::TextMessageDeleted: {
        const TextMessage& deleted
            = static_cast<const TextMessageDeletedEngineEvent&>(m_event).deletedTextMessage();
        if (!visibleRoomIds.contains(deleted.roomId())) {
            break;
        }
        part.texts.append(eventText(JsonEventType::TextMessageDeleted, 160, [&](IndentedJsonWriter& w) {
            w.key("messageId"_L1).integer(deleted.textMessageId());
            w.key("parentMessageId"_L1).integer(deleted.parentTextMessageId());
            w.key("roomId"_L1).integer(deleted.roomId());
        }));
        if (deleted.parentTextMessageId() != 0) {
            const TextMessage& parent = storedMessage(deleted.parentTextMessageId());
            if (!parent.isNull() && visibleRoomIds.contains(parent.roomId())) {
                part.texts.append(messagesText(JsonEventType::TextMessagesUpdated, { parent }));
            }
        }
        part.roomIds = { deleted.roomId() };
        break;
    }
    case EngineEvent::AttachmentUpdated: {
        const Attachment& attachment = static_cast<const AttachmentUpdatedEngineEvent&>(m_event).attachment();
        const TextMessage& message = storedMessage(attachment.textMessageId());
        if (visibleRoomIds.contains(attachment.roomId()) && visibleRoomIds.contains(message.roomId())) {
            part.texts.append(messagesText(JsonEventType::TextMessagesUpdated, { message }));
        }
        break;
    }
    case EngineEvent::AttachmentDeleted: {
        const TextMessage& message
            = storedMessage(static_cast<const AttachmentDeletedEngineEvent&>(m_event).textMessageId());
        if (visibleRoomIds.contains(message.roomId())) {
            part.texts.append(messagesText(JsonEventType::TextMessagesUpdated, { message }));
        }
        break;
    }
    default:
        break;
    }
    return part;
}

QString JsonEventFanout::messagesText(JsonEventType type, const QList<TextMessage>& messages)
{
    qsizetype expectedBytes = 128;
    for (const TextMessage& message : messages) {
        expectedBytes += 768 + 2 * message.text().size();
    }
    return eventText(type, expectedBytes, [&](IndentedJsonWriter& w) {
        w.key("messages"_L1).beginArray();
        for (const TextMessage& message : messages) {
            const qint64 id = message.textMessageId();
            auto attachments = m_attachmentsByMessageId.constFind(id);
            if (attachments == m_attachmentsByMessageId.constEnd()) {
                attachments = m_attachmentsByMessageId.insert(
                    id, m_engine->attachmentEngine()->attachmentsByTextMessageId(id).attachments());
            }
            // Only a main-thread message has comments; asking for a
            // comment's comments is an error to the engine.
            int commentCount = 0;
            if (!message.isInDiscussion()) {
                auto count = m_commentCounts.constFind(id);
                if (count == m_commentCounts.constEnd()) {
                    count = m_commentCounts.insert(
                        id, int(m_engine->textMessageEngine()->discussionTextMessageIds(id).size()));
                }
                commentCount = count.value();
            }
            writeTextMessageJson(w, message, attachments.value(), commentCount);
        }
        w.endArray();
    });
}

const JsonEventFanout::RoomState& JsonEventFanout::roomState(qint64 roomId)
{
    auto it = m_roomStates.find(roomId);
    if (it == m_roomStates.end()) {
        RoomState state;
        state.room = m_engine->roomEngine()->roomById(roomId);
        // The latest message is a storage query: once per event, whoever
        // the viewers.
        if (!state.room.isNull()) {
            state.latest = m_engine->textMessageEngine()->latestMainThreadTextMessageInRoom(roomId);
        }
        it = m_roomStates.insert(roomId, state);
    }
    return it.value();
}

JsonEventFanout::RoomView JsonEventFanout::roomView(
    JsonEventType type, qint64 roomId, qint64 viewerUserId, const UnreadTextMessagesSummary& summary)
{
    RoomView view;
    view.type = type;
    view.roomId = roomId;
    // A missing room has an empty form, whoever looks.
    if (roomState(roomId).room.isNull()) {
        return view;
    }
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelation(viewerUserId, roomId);
    const UserToRoomRelationProperties& properties = relation.properties();
    view.displayName = RoomsDisplayNamesWatcher::instance(m_engine)->roomDisplayName(roomId, viewerUserId);
    view.isArchived = !relation.isNull() && properties.isArchived();
    view.isModerator = !relation.isNull() && properties.isModerator();
    view.isPinned = !relation.isNull() && properties.isPinned();
    view.unreadCount = summary.unreadCountInRoom(roomId);
    return view;
}

QString JsonEventFanout::roomText(const RoomView& view)
{
    const RoomState& state = roomState(view.roomId);
    return eventText(view.type, 512 + 2 * view.displayName.size(), [&](IndentedJsonWriter& w) {
        w.key("room"_L1);
        if (state.room.isNull()) {
            w.beginObject().endObject();
            return;
        }
        // The writer takes the flags from a relation; one that carries them.
        UserToRoomRelationProperties properties;
        properties.setIsArchived(view.isArchived);
        properties.setIsModerator(view.isModerator);
        properties.setIsPinned(view.isPinned);
        writeRoomJson(w, state.room, UserToRoomRelation(0, view.roomId, properties), view.displayName,
            view.unreadCount, state.latest);
    });
}

} // namespace http_request_processor_impl
