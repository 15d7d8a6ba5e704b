#pragma once

#include "room/UserToRoomRelation.h"
#include "sets/FlatSet.h"
#include "sets/UserToRoomRelationSet.h"

#include <QList>
#include <QObject>

// The memberships of users in rooms, one per (user, room) pair, and the
// membership questions of the engines and the permission checks.
class UserToRoomRelationEngine : public QObject
{
    Q_OBJECT
public:
    explicit UserToRoomRelationEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Refuses a pair that exists; a missing user or room fails in storage
    // (DataLayerException). Emits UserToRoomRelationCreatedEngineEvent.
    virtual void createUserToRoomRelation(const UserToRoomRelation& relation) = 0;
    // Replaces the properties of an existing pair; emits
    // UserToRoomRelationUpdatedEngineEvent.
    virtual void updateUserToRoomRelation(const UserToRoomRelation& relation) = 0;
    // One UserToRoomRelationDeletedEngineEvent per membership, in ascending
    // room id, each naming the users who shared a room with the user before.
    virtual void deleteUserToRoomRelationsOfUser(qint64 userId) = 0;
    // One UserToRoomRelationDeletedEngineEvent per membership, in ascending
    // user id, each naming every former member of the room.
    virtual void deleteUserToRoomRelationsOfRoom(qint64 roomId) = 0;
    virtual void deleteUserToRoomRelation(qint64 userId, qint64 roomId) = 0;
    // Ascending, without repeats.
    virtual QList<qint64> roomIdsOfUser(qint64 userId) = 0;
    // One id per membership, ascending.
    virtual QList<qint64> userIdsOfRoom(qint64 roomId) = 0;
    // Every user with a membership in a room of the user, ascending, the user
    // included.
    virtual QList<qint64> userIdsSharingRoomsWithUser(qint64 userId) = 0;
    // The null relation when the pair has none.
    virtual UserToRoomRelation userToRoomRelation(qint64 userId, qint64 roomId) = 0;
    virtual UserToRoomRelationSet relationsOfRooms(const QList<qint64>& roomIds) = 0;
    virtual UserToRoomRelationSet relationsOfUser(qint64 userId) = 0;
    virtual UserToRoomRelationSet relationsOfRoom(qint64 roomId) = 0;
    virtual FlatSet<qint64> moderatorUserIdsOfRoom(qint64 roomId) = 0;
    virtual UserToRoomRelationSet allUserToRoomRelations() = 0;
};
