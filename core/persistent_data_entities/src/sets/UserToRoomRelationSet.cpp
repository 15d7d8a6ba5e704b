/*
 * Derives id views from membership relations held in (user id, room id) order: the distinct user
 * ids, the distinct room ids, a room-to-members map, and a text form.
 */
#include "sets/UserToRoomRelationSet.h"

#include "prime/StringUtil.h"

UserToRoomRelationSet::UserToRoomRelationSet(const QList<UserToRoomRelation>& relations)
    : m_relations(relations)
{
}

FlatSet<qint64> UserToRoomRelationSet::userIds() const
{
    // Records are ordered by user id first, so the ids reach the set ascending, with repeats next
    // to each other.
    return m_relations.ids([](const UserToRoomRelation& relation) { return relation.userId(); });
}

FlatSet<qint64> UserToRoomRelationSet::roomIds() const
{
    // Room ids come in no order here; sorting once beats an insert each.
    QList<qint64> roomIds;
    // One slot per relation; repeated room ids stay in the list until the set is built from it.
    roomIds.reserve(m_relations.size());
    for (const UserToRoomRelation& relation : m_relations)
        roomIds.append(relation.roomId());
    return FlatSet<qint64>(roomIds);
}

QMap<qint64, FlatSet<qint64>> UserToRoomRelationSet::roomIdToUserIdsMap() const
{
    QMap<qint64, FlatSet<qint64>> map;
    for (const UserToRoomRelation& relation : m_relations)
        map[relation.roomId()].insert(relation.userId());
    return map;
}

QString UserToRoomRelationSet::toString() const
{
    QStringList items;
    for (const UserToRoomRelation& relation : m_relations) {
        // Each item is user:room:properties, e.g. 1:10 followed by the properties text.
        items.append(QString::number(relation.userId()) + ':' + QString::number(relation.roomId()) + ':'
            + relation.properties().toString());
    }
    return StringUtil::shortClassNameFromFullMethodName("UserToRoomRelationSet::toString") + '['
        + items.join(QStringLiteral(", ")) + ']';
}
