#pragma once

#include <QList>
#include <QMultiMap>
#include <QString>

// The round-trip times of every session, keyed by the session's user id: a
// user with several sessions has several lists. A newly inserted list of a
// user comes before the lists already held for that user.
class PingTimes
{
public:
    PingTimes() = default;

    void insert(qint64 userId, const QList<qint16>& pingTimes) { m_map.insert(userId, pingTimes); }

    // The distinct user ids, ascending.
    QList<qint64> userIds() const { return m_map.uniqueKeys(); }
    // The lists of one user, newest insert first; empty for an unknown user.
    QList<QList<qint16>> pingTimes(qint64 userId) const { return m_map.values(userId); }
    const QMultiMap<qint64, QList<qint16>>& toMultiMap() const { return m_map; }
    bool isEmpty() const { return m_map.isEmpty(); }
    qsizetype size() const { return m_map.size(); }

    // One pair per list, named by the decimal user id: "PingTimes[7={10,20}]".
    QString toString() const;

    friend bool operator==(const PingTimes& a, const PingTimes& b) { return a.m_map == b.m_map; }

private:
    QMultiMap<qint64, QList<qint16>> m_map;
};
