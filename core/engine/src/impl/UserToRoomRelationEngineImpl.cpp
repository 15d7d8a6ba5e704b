/*
 * Creates, updates and deletes room memberships in the relation table and answers membership
 * queries from it. Each single write checks the existing row first and logs a critical line
 * instead of writing when the check fails; each membership written or removed emits one event.
 * Creation also refuses rooms the background deleter hides while their deletion runs. Deletion
 * events carry a list of user ids to notify, read before any row goes.
 */
#include "impl/UserToRoomRelationEngineImpl.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "Storage.h"
#include "UserToRoomRelationDao.h"
#include "impl/BackgroundDeleter.h"

#include <QDebug>

namespace engine_impl {

UserToRoomRelationEngineImpl::UserToRoomRelationEngineImpl(
    Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter)
    : UserToRoomRelationEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_backgroundDeleter(backgroundDeleter)
{
}

void UserToRoomRelationEngineImpl::createUserToRoomRelation(const UserToRoomRelation& relation)
{
    // A room being deleted is gone for everyone; a member let in now would
    // outlive it.
    if (m_backgroundDeleter->isRoomHidden(relation.roomId())) {
        // Logged with the same text as for a room that does not exist at all.
        qCritical() << Engine::roomNotFoundText(relation.roomId());
        return;
    }
    UserToRoomRelationDao* dao = m_storage->userToRoomRelationDao();
    // The insert-or-replace below would overwrite; this check is what makes create refuse an
    // existing membership.
    if (!dao->selectUserToRoomRelation(relation.userId(), relation.roomId()).isNull()) {
        qCritical() << "UserToRoomRelation already exists";
        return;
    }
    dao->insertOrReplaceUserToRoomRelation(relation);
    emit engineEvent(UserToRoomRelationCreatedEngineEvent(relation.userId(), relation.roomId()));
}

void UserToRoomRelationEngineImpl::updateUserToRoomRelation(const UserToRoomRelation& relation)
{
    UserToRoomRelationDao* dao = m_storage->userToRoomRelationDao();
    // Update refuses a missing pair rather than creating it, so no update event is emitted for a
    // new membership.
    if (dao->selectUserToRoomRelation(relation.userId(), relation.roomId()).isNull()) {
        qCritical() << Engine::userToRoomRelationNotFoundText(relation.userId(), relation.roomId());
        return;
    }
    dao->insertOrReplaceUserToRoomRelation(relation);
    emit engineEvent(UserToRoomRelationUpdatedEngineEvent(relation.userId(), relation.roomId()));
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelationsOfUser(qint64 userId)
{
    // Everyone who shared a room with the user learns of each departure,
    // also the members of rooms whose membership goes later in the loop.
    const QList<qint64> usersToNotify
        = m_engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId);
    UserToRoomRelationDao* dao = m_storage->userToRoomRelationDao();
    // Read once before the loop; every deletion then emits its own event with the same notify
    // list.
    const UserToRoomRelationSet relations = dao->selectUserToRoomRelationsByUserId(userId);
    for (const UserToRoomRelation& relation : relations) {
        dao->deleteUserToRoomRelation(relation.userId(), relation.roomId());
        emit engineEvent(
            UserToRoomRelationDeletedEngineEvent(relation.userId(), relation.roomId(), usersToNotify));
    }
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelationsOfRoom(qint64 roomId)
{
    UserToRoomRelationDao* dao = m_storage->userToRoomRelationDao();
    const UserToRoomRelationSet relations = dao->selectUserToRoomRelationsByRoomId(roomId);
    // The notify list is the room's own members: with members 1, 2 and 3, each of the three events
    // names all three, the departing user included.
    const QList<qint64> usersToNotify = relations.userIds().toList();
    for (const UserToRoomRelation& relation : relations) {
        dao->deleteUserToRoomRelation(relation.userId(), relation.roomId());
        emit engineEvent(
            UserToRoomRelationDeletedEngineEvent(relation.userId(), relation.roomId(), usersToNotify));
    }
}

void UserToRoomRelationEngineImpl::deleteUserToRoomRelation(qint64 userId, qint64 roomId)
{
    UserToRoomRelationDao* dao = m_storage->userToRoomRelationDao();
    // A missing pair logs and emits nothing.
    if (dao->selectUserToRoomRelation(userId, roomId).isNull()) {
        qCritical() << Engine::userToRoomRelationNotFoundText(userId, roomId);
        return;
    }
    // Taken before the delete, so it names the other members of the room
    // being left.
    const QList<qint64> usersToNotify
        = m_engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId);
    dao->deleteUserToRoomRelation(userId, roomId);
    emit engineEvent(UserToRoomRelationDeletedEngineEvent(userId, roomId, usersToNotify));
}

QList<qint64> UserToRoomRelationEngineImpl::roomIdsOfUser(qint64 userId)
{
    // Collapses the user's relations to their room ids and returns them as a list.
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).roomIds().toList();
}

QList<qint64> UserToRoomRelationEngineImpl::userIdsOfRoom(qint64 roomId)
{
    // Every event-channel client asks this for every message posted anywhere:
    // one room's relations already hold each user once, ordered by user id,
    // so the ids are taken in one sized list rather than grown into a set.
    const UserToRoomRelationSet relations
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId);
    QList<qint64> userIds;
    userIds.reserve(relations.size());
    for (const UserToRoomRelation& relation : relations) {
        userIds.append(relation.userId());
    }
    return userIds;
}

QList<qint64> UserToRoomRelationEngineImpl::userIdsSharingRoomsWithUser(qint64 userId)
{
    return m_storage->userToRoomRelationDao()->selectUserIdsSharingRoomsWithUser(userId);
}

UserToRoomRelation UserToRoomRelationEngineImpl::userToRoomRelation(qint64 userId, qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelation(userId, roomId);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::relationsOfRooms(const QList<qint64>& roomIds)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomIds(roomIds);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::relationsOfUser(qint64 userId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId);
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::relationsOfRoom(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId);
}

FlatSet<qint64> UserToRoomRelationEngineImpl::moderatorUserIdsOfRoom(qint64 roomId)
{
    FlatSet<qint64> moderatorUserIds;
    // Reads every membership of the room and keeps those flagged moderator; a room without any
    // gives an empty set.
    for (const UserToRoomRelation& relation : relationsOfRoom(roomId)) {
        if (relation.properties().isModerator()) {
            moderatorUserIds.insert(relation.userId());
        }
    }
    return moderatorUserIds;
}

UserToRoomRelationSet UserToRoomRelationEngineImpl::allUserToRoomRelations()
{
    return m_storage->userToRoomRelationDao()->selectAllUserToRoomRelations();
}

} // namespace engine_impl
