#pragma once

#include "sets/UserToRoomRelationSet.h"

#include <QHash>
#include <QList>
#include <QString>

// Every user-to-room relation in memory, with an index by user and one by
// room. A relation is in the whole set exactly when it is in its user's and
// its room's set, and no index entry holds an empty set. The heart of the
// relation cache; a plain copyable value with no null state.
class UserToRoomRelationBundle
{
public:
    UserToRoomRelationBundle() = default;
    explicit UserToRoomRelationBundle(const UserToRoomRelationSet& relations);

    // Adds the relation, or replaces the one of the same user and room, in
    // all three places.
    void insertOrUpdate(const UserToRoomRelation& relation);
    // Removes the pair from all three places, dropping index entries that
    // become empty; an absent pair changes nothing.
    void remove(qint64 userId, qint64 roomId);

    // Copies; empty for a user or room without relations.
    UserToRoomRelationSet relationsByUserId(qint64 userId) const { return m_byUserId.value(userId); }
    UserToRoomRelationSet relationsByRoomId(qint64 roomId) const { return m_byRoomId.value(roomId); }
    // The relations of every listed room as one set; a room listed twice
    // adds its relations once.
    UserToRoomRelationSet relationsByRoomIds(const QList<qint64>& roomIds) const;

    const UserToRoomRelationSet& all() const { return m_all; }
    // The users and rooms that have an index entry, in no order.
    QList<qint64> indexedUserIds() const { return m_byUserId.keys(); }
    QList<qint64> indexedRoomIds() const { return m_byRoomId.keys(); }

    // The number of relations only.
    QString toString() const;

private:
    static void removeFromIndex(
        QHash<qint64, UserToRoomRelationSet>& index, qint64 key, qint64 userId, qint64 roomId);

    UserToRoomRelationSet m_all;
    QHash<qint64, UserToRoomRelationSet> m_byUserId;
    QHash<qint64, UserToRoomRelationSet> m_byRoomId;
};
