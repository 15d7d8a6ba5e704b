#pragma once

#include "room/UserToRoomRelation.h"
#include "sets/FlatSet.h"
#include "sets/impl/SortedRecordList.h"

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace persistent_data_entities_impl {
// Relations order by user id first, then by room id.
struct UserToRoomRelationKey
{
    static std::pair<qint64, qint64> key(const UserToRoomRelation& relation)
    {
        return { relation.userId(), relation.roomId() };
    }
};
} // namespace persistent_data_entities_impl

// Memberships in ascending (user id, room id) order, one per pair: a user in
// several rooms has one relation per room. Copies share the records until
// either side changes.
class UserToRoomRelationSet
{
public:
    using const_iterator = QList<UserToRoomRelation>::const_iterator;

    UserToRoomRelationSet() = default;
    // The given relations sorted by (user, room), one per pair; which of
    // several relations with one pair is kept is not defined.
    explicit UserToRoomRelationSet(const QList<UserToRoomRelation>& relations);

    // Adds the relation, or replaces the whole record of the same pair.
    void insertOrUpdate(const UserToRoomRelation& relation) { m_relations.insertOrUpdate(relation); }
    // Removes the relation of that pair; nothing happens when there is none.
    void remove(qint64 userId, qint64 roomId) { m_relations.remove({ userId, roomId }); }

    // A copy of the relation of that pair, or the null relation.
    UserToRoomRelation userToRoomRelation(qint64 userId, qint64 roomId) const
    {
        return m_relations.value({ userId, roomId });
    }
    // The distinct user ids of all relations.
    FlatSet<qint64> userIds() const;
    // The distinct room ids of all relations.
    FlatSet<qint64> roomIds() const;
    // Every room id of the set to the ids of its members; no room has an
    // empty id set.
    QMap<qint64, FlatSet<qint64>> roomIdToUserIdsMap() const;

    qsizetype size() const { return m_relations.size(); }
    bool isEmpty() const { return m_relations.isEmpty(); }
    const QList<UserToRoomRelation>& userToRoomRelations() const { return m_relations.records(); }
    const_iterator begin() const { return m_relations.begin(); }
    const_iterator end() const { return m_relations.end(); }

    // UserToRoomRelationSet[1:10:<properties>, ...].
    QString toString() const;

private:
    persistent_data_entities_impl::SortedRecordList<UserToRoomRelation,
        persistent_data_entities_impl::UserToRoomRelationKey>
        m_relations;
};
