/*
 * Builds the chart value and computes its checksum. The fields are appended in a fixed order and
 * byte form to one buffer, which is hashed with SHA-1. toString reports sizes only.
 */
#include "chart/UsersToRoomsChart.h"

#include "prime/ByteArrayUtil.h"
#include "prime/ToStringBuilder.h"

#include <QCryptographicHash>

UsersToRoomsChart::UsersToRoomsChart(qint64 targetUserId, const IdToLastModified& userIdToLastModifiedPairs,
    const IdToLastModified& roomIdToLastModifiedPairs, const UserToRoomRelationSet& userToRoomRelations)
    : m_isNull(false)
    , m_targetUserId(targetUserId)
    , m_userIdToLastModifiedPairs(userIdToLastModifiedPairs)
    , m_roomIdToLastModifiedPairs(roomIdToLastModifiedPairs)
    , m_userToRoomRelations(userToRoomRelations)
{
}

QByteArray UsersToRoomsChart::checksum() const
{
    QByteArray bytes;
    ByteArrayUtil::appendInt8(bytes, m_isNull ? 1 : 0);
    ByteArrayUtil::appendInt64(bytes, m_targetUserId);
    // QMap iterates in ascending key order, which fixes the order of ids and times in the digest.
    for (const IdToLastModified* map : { &m_userIdToLastModifiedPairs, &m_roomIdToLastModifiedPairs }) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            ByteArrayUtil::appendInt64(bytes, it.key());
            ByteArrayUtil::appendInt64(bytes, it.value());
        }
    }
    for (const UserToRoomRelation& relation : m_userToRoomRelations) {
        ByteArrayUtil::appendInt64(bytes, relation.userId());
        ByteArrayUtil::appendInt64(bytes, relation.roomId());
        // The properties blob goes in without a length, so its bytes run straight into the next
        // relation's user id.
        bytes.append(relation.properties().toByteArray());
    }
    // A null chart still hashes: flag 1 and target 0 make 9 bytes of input with nothing after
    // them.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QString UsersToRoomsChart::toString() const
{
    ToStringBuilder b(QStringLiteral("UsersToRoomsChart"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_targetUserId"), m_targetUserId);
    b.add(QStringLiteral("m_userIdToLastModifiedPairs.size()"), m_userIdToLastModifiedPairs.size());
    b.add(QStringLiteral("m_roomIdToLastModifiedPairs.size()"), m_roomIdToLastModifiedPairs.size());
    b.add(QStringLiteral("m_userToRoomRelations.size()"), m_userToRoomRelations.size());
    return b.toString();
}
