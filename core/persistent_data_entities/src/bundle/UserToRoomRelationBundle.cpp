/*
 * Keeps the bundle's whole set and its two indexes in step. Each change goes to the whole set,
 * then to the by-user and by-room index. Removal prunes index entries left empty. Lookups over
 * several rooms gather from the room index into a new set.
 */
#include "bundle/UserToRoomRelationBundle.h"

#include "prime/ToStringBuilder.h"

UserToRoomRelationBundle::UserToRoomRelationBundle(const UserToRoomRelationSet& relations)
    : m_all(relations)
{
    // The set is ascending by (user, room), so every index set is filled in
    // ascending order: one append per relation.
    for (const UserToRoomRelation& relation : relations) {
        // operator[] creates an empty set the first time a user or room is seen, so no prior check
        // is needed.
        m_byUserId[relation.userId()].insertOrUpdate(relation);
        m_byRoomId[relation.roomId()].insertOrUpdate(relation);
    }
}

void UserToRoomRelationBundle::insertOrUpdate(const UserToRoomRelation& relation)
{
    m_all.insertOrUpdate(relation);
    m_byUserId[relation.userId()].insertOrUpdate(relation);
    m_byRoomId[relation.roomId()].insertOrUpdate(relation);
}

void UserToRoomRelationBundle::remove(qint64 userId, qint64 roomId)
{
    m_all.remove(userId, roomId);
    removeFromIndex(m_byUserId, userId, userId, roomId);
    removeFromIndex(m_byRoomId, roomId, userId, roomId);
}

void UserToRoomRelationBundle::removeFromIndex(
    QHash<qint64, UserToRoomRelationSet>& index, qint64 key, qint64 userId, qint64 roomId)
{
    const auto it = index.find(key);
    if (it == index.end()) {
        return;
    }
    it->remove(userId, roomId);
    // Erasing the emptied entry keeps indexedUserIds and indexedRoomIds limited to ids that still
    // have relations.
    if (it->isEmpty()) {
        index.erase(it);
    }
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByRoomIds(const QList<qint64>& roomIds) const
{
    QList<UserToRoomRelation> gathered;
    for (const qint64 roomId : roomIds) {
        const auto it = m_byRoomId.constFind(roomId);
        if (it != m_byRoomId.cend()) {
            // Relations are appended room by room, not in (user, room) order. Only the set built
            // from the list below gives one ascending set.
            gathered.append(it->userToRoomRelations());
        }
    }
    return UserToRoomRelationSet(gathered);
}

QString UserToRoomRelationBundle::toString() const
{
    ToStringBuilder b(QStringLiteral("UserToRoomRelationBundle"));
    b.add(QStringLiteral("m_all.size()"), m_all.size());
    return b.toString();
}
