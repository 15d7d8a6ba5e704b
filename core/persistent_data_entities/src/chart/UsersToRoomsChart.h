#pragma once

#include "sets/UserToRoomRelationSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// For one client: the users and rooms that concern it with their last
// modification times, and the memberships among them. Its checksum lets the
// server answer "no change" (a null chart) when the client holds the same.
// A plain copyable value; the default is the null chart.
class UsersToRoomsChart
{
public:
    using IdToLastModified = QMap<qint64, qint64>;

    // The null chart: target 0, nothing in it.
    UsersToRoomsChart() = default;
    UsersToRoomsChart(qint64 targetUserId, const IdToLastModified& userIdToLastModifiedPairs,
        const IdToLastModified& roomIdToLastModifiedPairs, const UserToRoomRelationSet& userToRoomRelations);

    bool isNull() const { return m_isNull; }
    qint64 targetUserId() const { return m_targetUserId; }
    const IdToLastModified& userIdToLastModifiedPairs() const { return m_userIdToLastModifiedPairs; }
    const IdToLastModified& roomIdToLastModifiedPairs() const { return m_roomIdToLastModifiedPairs; }
    const UserToRoomRelationSet& userToRoomRelations() const { return m_userToRoomRelations; }

    // SHA-1 (20 bytes) of, as raw little-endian numbers without counts: the
    // null flag (one byte), the target id, each user id and its time, each
    // room id and its time (both ascending by id), and per relation in set
    // order its user id, its room id and its properties blob. Clients compute
    // the same bytes, so the order must never change.
    QByteArray checksum() const;

    // Sizes of the maps and the relation list only, never their contents.
    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_targetUserId = 0;
    IdToLastModified m_userIdToLastModifiedPairs;
    IdToLastModified m_roomIdToLastModifiedPairs;
    UserToRoomRelationSet m_userToRoomRelations;
};
