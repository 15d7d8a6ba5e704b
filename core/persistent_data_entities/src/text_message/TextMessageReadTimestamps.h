#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <vector>

// Who has read a message and when: one read time (UTC milliseconds) per user,
// kept in ascending user id order. Its stored form is raw, 16 bytes per entry,
// so the storage layer can decode it alone from a message's properties.
class TextMessageReadTimestamps
{
public:
    // Records the time, replacing an earlier entry of that user.
    void insert(qint64 userId, qint64 readUtcMillis)
    {
        m_readUtcMillisByUserId.insert(userId, readUtcMillis);
    }
    void clear() { m_readUtcMillisByUserId.clear(); }
    bool contains(qint64 userId) const { return m_readUtcMillisByUserId.contains(userId); }
    // The users with an entry, ascending.
    QList<qint64> userIds() const { return m_readUtcMillisByUserId.keys(); }
    // The read time of a user, or `defaultValue` when the user has no entry.
    qint64 readUtcMillis(qint64 userId, qint64 defaultValue = 0) const
    {
        return m_readUtcMillisByUserId.value(userId, defaultValue);
    }
    const QMap<qint64, qint64>& readUtcMillisByUserId() const { return m_readUtcMillisByUserId; }
    qsizetype size() const { return m_readUtcMillisByUserId.size(); }
    bool isEmpty() const { return m_readUtcMillisByUserId.isEmpty(); }

    bool operator==(const TextMessageReadTimestamps& other) const = default;

    // Per entry, in user id order: the user id and the read time, 8 bytes each,
    // signed little-endian; no count, no header. Empty for no entries.
    QByteArray toByteArray() const;
    // Takes 16-byte pairs while there are any; a later pair of the same user
    // wins; a ragged end of 1 to 15 bytes is ignored.
    static TextMessageReadTimestamps fromByteArray(const QByteArray& bytes);
    // The user ids fromByteArray would hold, ascending, into `userIds`
    // (cleared first), without building the entries: for a pass over many
    // stored messages that only asks who has read them.
    static void userIdsFromByteArray(const QByteArray& bytes, std::vector<qint64>* userIds);
    // "TextMessageReadTimestamps[2:500, 7:1000]".
    QString toString() const;

private:
    QMap<qint64, qint64> m_readUtcMillisByUserId;
};
