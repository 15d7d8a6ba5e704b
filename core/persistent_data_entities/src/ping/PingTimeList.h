#pragma once

#include "ping/PingScore.h"

#include <QList>
#include <QString>

// The latest round-trip times of one session in milliseconds, oldest first;
// only the newest MaxSize are kept.
class PingTimeList
{
public:
    static constexpr qsizetype MaxSize = 64;

    // Appends the time and drops the oldest ones beyond MaxSize.
    void append(qint16 pingTimeInMillis);
    void clear() { m_pingTimes.clear(); }

    qsizetype size() const { return m_pingTimes.size(); }
    bool isEmpty() const { return m_pingTimes.isEmpty(); }
    const QList<qint16>& toList() const { return m_pingTimes; }

    // The newest n times in their order: all of them when n exceeds the size,
    // none when n is 0 or less.
    QList<qint16> last(qsizetype n) const { return lastRoundTripTimes(m_pingTimes, n); }
    // The last min(n, size) entries of any list of times; none for n <= 0.
    static QList<qint16> lastRoundTripTimes(const QList<qint16>& roundTripTimes, qsizetype n);

    PingScore pingScore() const { return PingScore::fromRoundTripTimes(m_pingTimes); }

    // "PingTimeList[m_pingTimes={10,20}]".
    QString toString() const;
    // The times in decimal joined by "," between "{" and "}".
    static QString timesToText(const QList<qint16>& roundTripTimes);

private:
    QList<qint16> m_pingTimes;
};
