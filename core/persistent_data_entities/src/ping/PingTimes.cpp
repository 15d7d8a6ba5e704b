/*
 * Renders each user's list as a pair named by the decimal user id, walking the multimap in
 * ascending key order.
 */
#include "ping/PingTimes.h"

#include "ping/PingTimeList.h"

#include "prime/ToStringBuilder.h"

QString PingTimes::toString() const
{
    ToStringBuilder b(QStringLiteral("PingTimes"));
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        b.add(QString::number(it.key()), PingTimeList::timesToText(*it));
    }
    return b.toString();
}
