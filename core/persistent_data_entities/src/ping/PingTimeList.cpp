/*
 * Implements the bounded list of times and its text form: append trims from the front, and
 * lastRoundTripTimes slices from the back.
 */
#include "ping/PingTimeList.h"

#include "prime/ToStringBuilder.h"

#include <QStringList>

#include <algorithm>

void PingTimeList::append(qint16 pingTimeInMillis)
{
    m_pingTimes.append(pingTimeInMillis);
    // Removes as many of the oldest entries as exceed MaxSize. With one append at a time that is
    // one entry, so at size 65 index 0 is dropped.
    if (m_pingTimes.size() > MaxSize) {
        m_pingTimes.remove(0, m_pingTimes.size() - MaxSize);
    }
}

QList<qint16> PingTimeList::lastRoundTripTimes(const QList<qint16>& roundTripTimes, qsizetype n)
{
    if (n <= 0) {
        return QList<qint16>();
    }
    // Starts at size - n, clamped to 0. For size 3 and n 5 the start is 0, so the whole list is
    // returned.
    return roundTripTimes.mid(std::max<qsizetype>(0, roundTripTimes.size() - n));
}

QString PingTimeList::toString() const
{
    ToStringBuilder b(QStringLiteral("PingTimeList"));
    b.add(QStringLiteral("m_pingTimes"), timesToText(m_pingTimes));
    return b.toString();
}

QString PingTimeList::timesToText(const QList<qint16>& roundTripTimes)
{
    QStringList times;
    times.reserve(roundTripTimes.size());
    for (const qint16 time : roundTripTimes) {
        times.append(QString::number(time));
    }
    return QLatin1Char('{') + times.join(QLatin1Char(',')) + QLatin1Char('}');
}
