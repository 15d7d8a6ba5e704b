/*
 * Handles single-room requests: creating private and public rooms, renaming and deleting rooms,
 * adding and removing a member, setting a moderator, and the requester's own pinned, archived and
 * muted flags. Each handle() checks through the engine what it will touch, changes it, and returns
 * a new response carrying the request id and either an empty error or a CommonError text. The
 * three own-flag handlers share one template handle(): it loads the requester's membership, lets
 * the subclass change one flag, and stores the result.
 */
#include "RoomRequestHandlers.h"

#include "AddUserToPublicRoomRequest.h"
#include "CreatePrivateRoomResponse.h"
#include "CreatePublicRoomResponse.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

qint64 nowUtcMillis()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A refusal: CommonError with the text.
ResponseError commonError(const QString& text)
{
    return ResponseError(text);
}

} // namespace

Response* CreatePrivateRoomRequestHandler::handle()
{
    Engine* engine = server()->engine();
    RoomEngine* rooms = engine->roomEngine();
    const qint64 otherUserId = m_request.userId();
    // The pair is looked up first, so an existing private room is reused rather than created a
    // second time.
    const Room existing = rooms->privateRoomOfUsers(userId(), otherUserId);
    if (existing.isNull()) {
        // The engine refuses an unknown partner with a log line only; say
        // why instead of answering a room that was not made.
        if (engine->userEngine()->userById(otherUserId).isNull()) {
            const QString text = Engine::userNotFoundText(otherUserId);
            qWarning().noquote() << "Private room not created:" << text;
            return new CreatePrivateRoomResponse(m_request.requestId(), commonError(text));
        }
        rooms->createPrivateRoom(userId(), otherUserId);
        // The room is read back, and the result of createPrivateRoom is not used: only a room
        // found for the pair afterwards counts as made.
        const Room created = rooms->privateRoomOfUsers(userId(), otherUserId);
        if (created.isNull()) {
            const QString text = QStringLiteral("Cannot create room in database.");
            qWarning().noquote() << "Private room not created:" << text;
            return new CreatePrivateRoomResponse(m_request.requestId(), commonError(text));
        }
        return new CreatePrivateRoomResponse(m_request.requestId(), created.roomId());
    }

    UserToRoomRelationEngine* relations = engine->userToRoomRelationEngine();
    const UserToRoomRelation membership = relations->userToRoomRelation(userId(), existing.roomId());
    if (membership.isNull()) {
        return new CreatePrivateRoomResponse(m_request.requestId(),
            commonError(Engine::userToRoomRelationNotFoundText(userId(), existing.roomId())));
    }
    // An existing room whose membership is not archived is refused: asking again for a live
    // conversation gets this error text, not the room id.
    if (!membership.properties().isArchived()) {
        return new CreatePrivateRoomResponse(m_request.requestId(),
            commonError(QStringLiteral("UserToRoomRelationState::Abandoned expected")));
    }
    // Coming back to a conversation one left: the same room, as new.
    relations->updateUserToRoomRelation(
        UserToRoomRelation(userId(), existing.roomId(), UserToRoomRelationProperties()));
    // The membership above is replaced by default-built properties rather than edited, so none of
    // the requester's earlier flags are carried over; only the requester's membership changes.
    return new CreatePrivateRoomResponse(m_request.requestId(), existing.roomId());
}

Response* CreatePublicRoomRequestHandler::handle()
{
    // Trimmed first, so a name made only of spaces is refused and the stored name has no outer
    // spaces: "  Team  " is stored as "Team".
    const QString name = m_request.roomName().trimmed();
    if (name.isEmpty())
        return new CreatePublicRoomResponse(
            m_request.requestId(), commonError(QStringLiteral("Room name is empty.")));

    RoomEngine* rooms = server()->engine()->roomEngine();
    const qint64 roomId = rooms->nextRoomId();
    const qint64 now = nowUtcMillis();
    // The creator becomes the only member of the new room, and a moderator of it.
    UserToRoomRelationProperties moderator;
    moderator.setIsModerator(true);
    rooms->createRoom(Room(roomId, RoomType::Public, name, RoomProperties(), now, now),
        UserToRoomRelationSet({ UserToRoomRelation(userId(), roomId, moderator) }));
    // Another room under the id would be no sign of success.
    const Room stored = rooms->roomById(roomId);
    // The stored name is compared with the trimmed one, which is the name that was given to
    // createRoom.
    if (stored.isNull() || stored.roomName() != name || stored.createdUtcMillis() != now) {
        return new CreatePublicRoomResponse(
            m_request.requestId(), commonError(QStringLiteral("Cannot create room in database.")));
    }
    return new CreatePublicRoomResponse(m_request.requestId(), roomId);
}

Response* RenamePublicRoomRequestHandler::handle()
{
    RoomEngine* rooms = server()->engine()->roomEngine();
    const Room room = rooms->roomById(m_request.roomId());
    if (room.isNull()) {
        return new RenamePublicRoomResponse(
            m_request.requestId(), commonError(Engine::roomNotFoundText(m_request.roomId())));
    }
    // Only the name and the modification time change; type, properties and creation time are
    // copied from the stored room.
    rooms->updateRoom(Room(room.roomId(), room.roomType(), m_request.roomName(), room.properties(),
        room.createdUtcMillis(), nowUtcMillis()));
    return new RenamePublicRoomResponse(m_request.requestId(), ResponseError());
}

Response* DeleteRoomRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    if (engine->roomEngine()->roomById(roomId).isNull())
        return new DeleteRoomResponse(m_request.requestId(), commonError(Engine::roomNotFoundText(roomId)));
    engine->roomEngine()->deleteRoom(roomId);
    // The log line names the requesting user, looked up by id after the deletion.
    qDebug().noquote() << QStringLiteral("Room Deleted, room ID: '%1', user '%2'")
                              .arg(QString::number(roomId),
                                  engine->userEngine()->userById(userId()).userName());
    return new DeleteRoomResponse(m_request.requestId(), ResponseError());
}

Response* AddUserToPublicRoomRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    const qint64 roomId = m_request.roomId();
    // What the engine would refuse, checked first: an unknown user or room
    // would fail in storage, an existing membership only in a log line.
    QString refusal;
    // Checked in this order, and the first failure wins: a request naming both an unknown user and
    // an unknown room gets the user-not-found text.
    if (engine->userEngine()->userById(targetUserId).isNull())
        refusal = Engine::userNotFoundText(targetUserId);
    else if (engine->roomEngine()->roomById(roomId).isNull())
        refusal = Engine::roomNotFoundText(roomId);
    else if (!engine->userToRoomRelationEngine()->userToRoomRelation(targetUserId, roomId).isNull())
        refusal = QStringLiteral("UserToRoomRelation already exists");
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "User not added to room:" << refusal;
        return new AddUserToPublicRoomResponse(m_request.requestId(), commonError(refusal));
    }
    engine->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(targetUserId, roomId, UserToRoomRelationProperties()));
    return new AddUserToPublicRoomResponse(m_request.requestId(), ResponseError());
}

Response* RemoveUserFromPublicRoomRequestHandler::handle()
{
    UserToRoomRelationEngine* relations = server()->engine()->userToRoomRelationEngine();
    // A missing membership is refused rather than treated as done, so removing the same user twice
    // gives an error the second time.
    if (relations->userToRoomRelation(m_request.userId(), m_request.roomId()).isNull()) {
        return new RemoveUserFromPublicRoomResponse(
            m_request.requestId(), commonError(QStringLiteral("User already removed from room")));
    }
    relations->deleteUserToRoomRelation(m_request.userId(), m_request.roomId());
    return new RemoveUserFromPublicRoomResponse(m_request.requestId(), ResponseError());
}

Response* SetPublicRoomModeratorRequestHandler::handle()
{
    UserToRoomRelationEngine* relations = server()->engine()->userToRoomRelationEngine();
    const UserToRoomRelation membership
        = relations->userToRoomRelation(m_request.targetUserId(), m_request.roomId());
    if (membership.isNull()) {
        return new SetPublicRoomModeratorResponse(m_request.requestId(),
            commonError(
                Engine::userToRoomRelationNotFoundText(m_request.targetUserId(), m_request.roomId())));
    }
    // Only the moderator flag changes; the target's other membership properties are copied.
    UserToRoomRelationProperties properties = membership.properties();
    properties.setIsModerator(m_request.isModerator());
    relations->updateUserToRoomRelation(
        UserToRoomRelation(membership.userId(), membership.roomId(), properties));
    return new SetPublicRoomModeratorResponse(m_request.requestId(), ResponseError());
}

template <typename RequestClass, typename ResponseClass>
Response* SetOwnRoomFlagRequestHandler<RequestClass, ResponseClass>::handle()
{
    // this-> is needed because m_request, userId() and server() live in a base that depends on the
    // template arguments, where unqualified names are not looked up.
    const RequestClass& request = this->m_request;
    const qint64 requesterId = this->userId();
    UserToRoomRelationEngine* relations = this->server()->engine()->userToRoomRelationEngine();
    // The membership is the requester's own, so these flags change only the requester's own
    // relation to the room; a non-member is refused.
    const UserToRoomRelation membership = relations->userToRoomRelation(requesterId, request.roomId());
    if (membership.isNull()) {
        return new ResponseClass(request.requestId(),
            commonError(Engine::userToRoomRelationNotFoundText(requesterId, request.roomId())));
    }
    UserToRoomRelationProperties properties = membership.properties();
    // applyFlag is each subclass's hook and sets one flag; the rest of the properties are kept as
    // stored.
    applyFlag(&properties);
    relations->updateUserToRoomRelation(
        UserToRoomRelation(membership.userId(), membership.roomId(), properties));
    return new ResponseClass(request.requestId(), ResponseError());
}

void SetRoomPinnedRequestHandler::applyFlag(UserToRoomRelationProperties* properties) const
{
    properties->setIsPinned(m_request.isRoomPinned());
}

// Archiving here is what later lets CreatePrivateRoomRequestHandler hand the same private room
// back instead of refusing.
void SetRoomArchivedRequestHandler::applyFlag(UserToRoomRelationProperties* properties) const
{
    properties->setIsArchived(m_request.isRoomArchived());
}

void SetRoomNotificationsMutedRequestHandler::applyFlag(UserToRoomRelationProperties* properties) const
{
    properties->setIsNotificationsMuted(m_request.isRoomNotificationsMuted());
}

// handle() is defined in this file, so it is instantiated here for each request and response pair;
// a new own-flag handler needs its pair added here, or it will not link.
template class SetOwnRoomFlagRequestHandler<SetRoomPinnedRequest, SetRoomPinnedResponse>;
template class SetOwnRoomFlagRequestHandler<SetRoomArchivedRequest, SetRoomArchivedResponse>;
template class SetOwnRoomFlagRequestHandler<SetRoomNotificationsMutedRequest,
    SetRoomNotificationsMutedResponse>;

} // namespace network_message_processor_impl
