#pragma once

#include "impl/websockets/JsonEvent.h"

#include <QJsonObject>

class Engine;
class EngineEvent;
class TextMessage;
class UnreadTextMessagesSummary;
class UserSession;

namespace http_request_processor_impl {

// Turns engine events into the JSON events one viewer may see: changes of
// messages, rooms and attachments in the viewer's rooms, as the same JSON
// forms the routes answer. Keeps no state and caches nothing: every call
// reads the engine's current state, which already holds the change the
// event announces. Main thread only.
//
// The event channel sends the texts of JsonEventFanout, which builds them
// for all viewers of an event at once; this per-viewer form states the
// rules that it must give the same bytes as.
class JsonEventBuilder
{
public:
    // The viewer is the session's user, the engine its server's. The
    // session must outlive every call.
    explicit JsonEventBuilder(UserSession* userSession);
    JsonEventBuilder(Engine* engine, qint64 viewerUserId);

    // The JSON events in sending order; empty for events that show nothing
    // to this viewer.
    JsonEventList build(const EngineEvent& event) const;

    bool isRoomMember(qint64 roomId) const;
    // The message form with the message's ready attachments and its comment
    // count (0 for a comment).
    QJsonObject messageJson(const TextMessage& textMessage) const;
    // The stored message's form; empty for a missing message or one outside
    // the viewer's rooms.
    QJsonObject messageJsonById(qint64 textMessageId) const;
    // The room form for the viewer; empty for a missing room. Without a
    // summary the viewer's is fetched.
    QJsonObject roomJson(qint64 roomId) const;
    QJsonObject roomJson(qint64 roomId, const UnreadTextMessagesSummary& summary) const;

private:
    JsonEventList buildTextMessagesCreated(const EngineEvent& event) const;
    JsonEventList buildTextMessagesUpdated(const EngineEvent& event) const;
    JsonEventList buildTextMessageDeleted(const EngineEvent& event) const;
    void appendRoomsUpdated(const QList<qint64>& roomIds, JsonEventList* events) const;

    Engine* m_engine = nullptr;
    qint64 m_viewerUserId = -1;
};

} // namespace http_request_processor_impl
