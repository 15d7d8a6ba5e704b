/*
 * Carries out the bulk room requests of moderators and administrators through the server's engine:
 * joining a user to many rooms, cloning a public room, setting a room's three self-service flags,
 * clearing chat history later on a timer, and refusing broadcasts. Each handle() reads its copied
 * request, checks through the engine that the user or rooms it names exist, acts, and returns a
 * new response carrying the request id and either an empty error or a refusal text. The three flag
 * handlers share one helper that takes the flag's getter and setter as member pointers.
 */
#include "RoomAdministrationRequestHandlers.h"

#include "ClonePublicRoomResponse.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QTimer>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Milliseconds since the epoch, used as the rooms' creation and last-modified stamps.
qint64 nowUtcMillis()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Stores one self-service flag of a room when it differs from the stored
// one. The error is empty on success; a room that does not exist gives the
// engine's not-found text, also logged.
ResponseError setRoomFlag(Engine* engine, qint64 roomId, bool value, bool (RoomProperties::*get)() const,
    void (RoomProperties::*set)(bool))
{
    RoomEngine* rooms = engine->roomEngine();
    const Room room = rooms->roomById(roomId);
    if (room.isNull()) {
        const QString text = Engine::roomNotFoundText(roomId);
        qCritical().noquote() << text;
        return ResponseError(text);
    }
    // Comparing first keeps an unchanged room from being rewritten with a new modification time.
    if ((room.properties().*get)() == value)
        return ResponseError();
    // The room value is rebuilt rather than edited: same id, type, name and creation time, with
    // the changed properties and now as its last-modified time.
    RoomProperties properties = room.properties();
    (properties.*set)(value);
    rooms->updateRoom(Room(room.roomId(), room.roomType(), room.roomName(), properties,
        room.createdUtcMillis(), nowUtcMillis()));
    return ResponseError();
}

} // namespace

Response* AddUserToPublicRoomsRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    UserToRoomRelationEngine* relations = engine->userToRoomRelationEngine();
    QList<qint64> memberRoomIds;
    if (engine->userEngine()->userById(targetUserId).isNull()) {
        qWarning().noquote() << "No room joined:" << Engine::userNotFoundText(targetUserId);
        // An unknown user is not an error: the reply has an empty error and an empty room list.
        return new AddUserToPublicRoomsResponse(m_request.requestId(), ResponseError(), memberRoomIds);
    }
    // listed holds the rooms already answered, so a repeated id is skipped only after it has once
    // succeeded: for ids 7, 3, 7, 99 with no room 99, the answer is 7, 3.
    QSet<qint64> listed;
    for (const qint64 roomId : m_request.roomIds()) {
        if (listed.contains(roomId))
            continue;
        // Storage refuses a membership of a room that does not exist by an
        // exception; such a room is left out of the answer instead.
        if (engine->roomEngine()->roomById(roomId).isNull()) {
            qWarning().noquote() << "User" << targetUserId
                                 << "not added:" << Engine::roomNotFoundText(roomId);
            continue;
        }
        if (relations->userToRoomRelation(targetUserId, roomId).isNull())
            relations->createUserToRoomRelation(
                UserToRoomRelation(targetUserId, roomId, UserToRoomRelationProperties()));
        // Read again after the create: the membership counts only once it can be found, so a
        // create the engine refused leaves the room out of the answer.
        if (relations->userToRoomRelation(targetUserId, roomId).isNull()) {
            qWarning().noquote() << "User" << targetUserId << "not added to room" << roomId;
            continue;
        }
        listed.insert(roomId);
        memberRoomIds.append(roomId);
    }
    return new AddUserToPublicRoomsResponse(m_request.requestId(), ResponseError(), memberRoomIds);
}

Response* ClonePublicRoomRequestHandler::handle()
{
    Engine* engine = server()->engine();
    RoomEngine* rooms = engine->roomEngine();
    const qint64 sourceRoomId = m_request.roomIdToBeCloned();
    if (rooms->roomById(sourceRoomId).isNull()) {
        return new ClonePublicRoomResponse(
            m_request.requestId(), ResponseError(Engine::roomNotFoundText(sourceRoomId)));
    }

    // The new id is taken before the room exists, so the member relations built below can already
    // point at it.
    const qint64 roomId = rooms->nextRoomId();
    QList<UserToRoomRelation> members;
    for (const UserToRoomRelation& relation :
        engine->userToRoomRelationEngine()->relationsOfRoom(sourceRoomId)) {
        UserToRoomRelationProperties properties = relation.properties();
        // Properties are copied member by member; only the requester's moderator flag may change.
        if (relation.userId() == userId())
            properties.setIsModerator(true);
        members.append(UserToRoomRelation(relation.userId(), roomId, properties));
    }
    const qint64 now = nowUtcMillis();
    rooms->createRoom(Room(roomId, RoomType::Public, m_request.clonedRoomName(), RoomProperties(), now, now),
        UserToRoomRelationSet(members));
    // The engine refuses with a log line only (a source without members
    // gives an empty membership list); another room under the id would be
    // no sign of success either.
    const Room created = rooms->roomById(roomId);
    if (created.isNull() || created.createdUtcMillis() != now
        || created.roomName() != m_request.clonedRoomName()) {
        const QString text = QStringLiteral("Cannot create room in database.");
        qWarning().noquote() << "Room" << sourceRoomId << "not cloned:" << text;
        return new ClonePublicRoomResponse(m_request.requestId(), ResponseError(text));
    }
    // On success the response carries the new room id instead of an error.
    return new ClonePublicRoomResponse(m_request.requestId(), roomId);
}

Response* SetAutoAddNewUsersToRoomRequestHandler::handle()
{
    // Each flag handler passes its flag's RoomProperties getter and setter to setRoomFlag, and the
    // error it returns becomes the response's error unchanged.
    return new SetAutoAddNewUsersToRoomResponse(m_request.requestId(),
        setRoomFlag(server()->engine(), m_request.roomId(), m_request.autoAddNewUsersToRoom(),
            &RoomProperties::autoAddNewUsersToThisRoom, &RoomProperties::setAutoAddNewUsersToThisRoom));
}

Response* SetCanUsersSelfAddToRoomRequestHandler::handle()
{
    return new SetCanUsersSelfAddToRoomResponse(m_request.requestId(),
        setRoomFlag(server()->engine(), m_request.roomId(), m_request.canUsersSelfAddToRoom(),
            &RoomProperties::canUserSelfAddToThisRoom, &RoomProperties::setCanUserSelfAddToThisRoom));
}

Response* SetCanUsersSelfRemoveFromRoomRequestHandler::handle()
{
    return new SetCanUsersSelfRemoveFromRoomResponse(m_request.requestId(),
        setRoomFlag(server()->engine(), m_request.roomId(), m_request.canUsersSelfRemoveFromRoom(),
            &RoomProperties::canUserSelfRemoveFromThisRoom,
            &RoomProperties::setCanUserSelfRemoveFromThisRoom));
}

Response* ClearChatHistoryRequestHandler::handle()
{
    const qint64 roomId = m_request.roomId();
    if (server()->engine()->roomEngine()->roomById(roomId).isNull()) {
        return new ClearChatHistoryResponse(
            m_request.requestId(), ResponseError(Engine::roomNotFoundText(roomId)));
    }
    const TimeRange range = m_request.toLocalTimeTopLevelTextMessageCreatedTimeRange();
    if (range.isNull()) {
        // The request logged why its range does not read; clearing nothing
        // would pass for done.
        return new ClearChatHistoryResponse(
            m_request.requestId(), ResponseError(QStringLiteral("The time range to clear is invalid.")));
    }
    HalvetServer* halvetServer = server();
    // The lambda captures the server pointer, the room id and the range by value, and the server
    // is the timer's context, so nothing of the handler is needed later; if the server is
    // destroyed first, the clearing never runs. The room is checked only now, and the result of
    // clearChatHistory is not reported: the empty error below only says that the clearing was
    // scheduled.
    QTimer::singleShot(kClearingDelayMillis, Qt::PreciseTimer, halvetServer, [halvetServer, roomId, range] {
        halvetServer->engine()->roomEngine()->clearChatHistory(roomId, range);
    });
    return new ClearChatHistoryResponse(m_request.requestId(), ResponseError());
}

Response* BroadcastTextMessageRequestHandler::handle()
{
    // Refused for every requester; the warning names the requesting user id.
    const QString text = QStringLiteral("Broadcast text messages are not sent by this server.");
    qWarning().noquote() << "Broadcast refused, user" << userId() << "-" << text;
    return new BroadcastTextMessageResponse(m_request.requestId(), ResponseError(text));
}

} // namespace network_message_processor_impl
