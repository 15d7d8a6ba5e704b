#pragma once

#include "UserToRoomRelationEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class BackgroundDeleter;

// Memberships through the relation data-access object. Bulk deletions take
// their notify lists before the first row goes and emit one event per
// membership, in the order the memberships were read.
class UserToRoomRelationEngineImpl : public UserToRoomRelationEngine
{
    Q_OBJECT
public:
    // No pointer is owned; the engine is also the parent.
    UserToRoomRelationEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter);

    void createUserToRoomRelation(const UserToRoomRelation& relation) override;
    void updateUserToRoomRelation(const UserToRoomRelation& relation) override;
    void deleteUserToRoomRelationsOfUser(qint64 userId) override;
    void deleteUserToRoomRelationsOfRoom(qint64 roomId) override;
    void deleteUserToRoomRelation(qint64 userId, qint64 roomId) override;
    QList<qint64> roomIdsOfUser(qint64 userId) override;
    QList<qint64> userIdsOfRoom(qint64 roomId) override;
    QList<qint64> userIdsSharingRoomsWithUser(qint64 userId) override;
    UserToRoomRelation userToRoomRelation(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet relationsOfRooms(const QList<qint64>& roomIds) override;
    UserToRoomRelationSet relationsOfUser(qint64 userId) override;
    UserToRoomRelationSet relationsOfRoom(qint64 roomId) override;
    FlatSet<qint64> moderatorUserIdsOfRoom(qint64 roomId) override;
    UserToRoomRelationSet allUserToRoomRelations() override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    Storage* m_storage;
    Engine* m_engine;
    BackgroundDeleter* m_backgroundDeleter;
};

} // namespace engine_impl
