#pragma once

#include "room/UserToRoomRelation.h"
#include "sets/UserToRoomRelationSet.h"

#include <QList>

// The memberships of users in rooms, one per (user, room) pair.
class UserToRoomRelationDao
{
public:
    virtual ~UserToRoomRelationDao() = default;

    // Inserts the relation or replaces the properties of its pair. User and
    // room must exist.
    virtual void insertOrReplaceUserToRoomRelation(const UserToRoomRelation& relation) = 0;
    virtual void deleteUserToRoomRelation(qint64 userId, qint64 roomId) = 0;
    virtual UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) = 0;
    virtual UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) = 0;
    // The relations of every listed room; empty for an empty list.
    virtual UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const QList<qint64>& roomIds) = 0;
    // Every relation; logs its progress, as this is the largest read of the
    // start-up.
    virtual UserToRoomRelationSet selectAllUserToRoomRelations() = 0;
    // The null relation when the pair has none.
    virtual UserToRoomRelation selectUserToRoomRelation(qint64 userId, qint64 roomId) = 0;
    // The users that share at least one room with the user, ascending and
    // without repeats; always includes the user itself.
    virtual QList<qint64> selectUserIdsSharingRoomsWithUser(qint64 userId) = 0;
};
