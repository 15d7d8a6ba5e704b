#pragma once

#include "sets/FlatSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// For one user, the ids of the text messages that user has not read yet,
// grouped by room. A plain copyable value; the default is the null summary.
// The text-message cache keeps one per user and writes them into its snapshot.
class UnreadTextMessagesSummary
{
public:
    using RoomIdToTextMessageIds = QMap<qint64, FlatSet<qint64>>;

    // The null summary: user 0, no rooms.
    UnreadTextMessagesSummary() = default;
    // Never null, also with no rooms.
    UnreadTextMessagesSummary(qint64 userId, const RoomIdToTextMessageIds& roomIdToUnreadTextMessageIds);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const RoomIdToTextMessageIds& roomIdToUnreadTextMessageIds() const
    {
        return m_roomIdToUnreadTextMessageIds;
    }

    // The number of unread messages in the room; 0 for a room not listed.
    qint32 unreadCountInRoom(qint64 roomId) const;

    // The user id (Int64), then per room in ascending id the room id (Int64)
    // and its unread ids (Int64 list). The null summary writes no bytes.
    QByteArray toByteArray() const;
    // Reads that form. Empty bytes give the null summary silently. Unsorted or
    // repeated ids are put in order; a room named twice keeps its later list.
    // Anything the reader cannot take (no item list, a wrong type, a room id
    // without its list) gives the null summary and one critical line with the
    // reader's error text.
    static UnreadTextMessagesSummary fromByteArray(const QByteArray& bytes);

    QString toString() const;

    friend bool operator==(const UnreadTextMessagesSummary&, const UnreadTextMessagesSummary&) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    RoomIdToTextMessageIds m_roomIdToUnreadTextMessageIds;
};
