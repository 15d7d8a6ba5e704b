#pragma once

#include "impl/websockets/JsonEvent.h"

#include "attachment/Attachment.h"
#include "room/Room.h"
#include "text_message/TextMessage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Engine;
class EngineEvent;
class UnreadTextMessagesSummary;

namespace http_request_processor_impl {

// The JSON event texts of one engine event for every viewer it concerns,
// each distinct text built once and shared (the same implicitly shared
// QString) by the viewers who see the same. Gives per viewer exactly the
// texts, in the same order, that JsonEventBuilder's events give through
// JsonEvent::toJson; what it changes is how they are made:
//  - what a viewer sees of the messages depends only on which of the
//    event's rooms the viewer is a member of: those texts are built once per
//    such set of rooms (nearly always one set: the room's members);
//  - a room form depends on the viewer through the display name, the
//    relation's three flags and the unread count only: the room and its
//    latest message are read once per event, and a text is written once per
//    distinct set of those values;
//  - everything is read from the engine at most once per event.
// Lives for one engine event, inside its emission (the engine's state must
// not change meanwhile). Main thread only.
class JsonEventFanout
{
public:
    // Reads nothing but what tells who is concerned.
    JsonEventFanout(Engine* engine, const EngineEvent& event);
    ~JsonEventFanout();

    // Ascending and distinct: the users who may see anything of the event
    // (the members of its rooms, or the users it names). Empty for an event
    // that shows nothing to anyone; textsFor is then empty for everyone.
    const QList<qint64>& concernedUserIds() const { return m_concernedUserIds; }

    // The event's texts for the viewer, in sending order; empty when it
    // shows this viewer nothing.
    QList<QString> textsFor(qint64 viewerUserId);

private:
    // What viewers with the same rooms share: the texts before the room
    // forms, and the rooms whose form follows, in order.
    struct SharedPart
    {
        QList<QString> texts;
        QList<qint64> roomIds;
    };
    // A room as read once for the event.
    struct RoomState
    {
        Room room;
        TextMessage latest;
    };
    // What a room form takes from its viewer.
    struct RoomView
    {
        JsonEventType type;
        qint64 roomId = 0;
        QString displayName;
        bool isArchived = false;
        bool isModerator = false;
        bool isPinned = false;
        qint32 unreadCount = 0;

        bool operator==(const RoomView& other) const = default;
        friend size_t qHash(const RoomView& view, size_t seed = 0)
        {
            return qHashMulti(seed, int(view.type.value()), view.roomId, view.displayName, view.unreadCount,
                view.isArchived, view.isModerator, view.isPinned);
        }
    };

    const QList<qint64>& membersOf(qint64 roomId);
    bool isMember(qint64 roomId, qint64 userId);
    // The stored message, read once; null when missing.
    const TextMessage& storedMessage(qint64 textMessageId);
    void addInvolvedRoom(qint64 roomId);
    void addConcernedMembers(qint64 roomId);

    SharedPart buildSharedPart(const QList<qint64>& visibleRoomIds);
    // The text of a TextMessagesCreated/Updated event over these messages.
    QString messagesText(JsonEventType type, const QList<TextMessage>& messages);
    QString roomText(const RoomView& view);
    const RoomState& roomState(qint64 roomId);
    RoomView roomView(
        JsonEventType type, qint64 roomId, qint64 viewerUserId, const UnreadTextMessagesSummary& summary);

    Engine* m_engine;
    const EngineEvent& m_event;
    QList<qint64> m_concernedUserIds;
    // The rooms whose membership decides what a viewer sees, in first-seen
    // order.
    QList<qint64> m_involvedRoomIds;
    // The type of the room forms this event ends with.
    JsonEventType m_roomEventType = JsonEventType::RoomUpdated;
    // A room form for a missing room is left out (a deleted message) rather
    // than sent empty (created and updated messages).
    bool m_skipsMissingRooms = false;
    // RoomDeleted: one text for every user it names.
    QString m_roomDeletedText;

    QHash<qint64, QList<qint64>> m_membersByRoomId;
    QHash<qint64, TextMessage> m_storedMessages;
    QHash<qint64, QList<Attachment>> m_attachmentsByMessageId;
    QHash<qint64, int> m_commentCounts;
    QHash<qint64, RoomState> m_roomStates;
    QHash<QList<qint64>, SharedPart> m_sharedParts;
    QHash<RoomView, QString> m_roomTexts;
};

} // namespace http_request_processor_impl
