#include "ping/PingTimeList.h"

void PingTimeList::append(qint16 pingTimeInMillis)
{
    m_pingTimes.append(pingTimeInMillis);
    if (m_pingTimes.size() > MaxSize) {
        m_pingTimes.remove(0, m_pingTimes.size() - MaxSize);
    }
}

QList<qint16> PingTimeList::lastRoundTripTimes(const QList<qint16>& roundTripTimes, qsizetype n)
{
    if (n <= 0) {
        return QList<qint16>();
    }
    return roundTripTimes.mid(std::max<qsizetype>(0, roundTripTimes.size() - n));
}
