#include "ping/PingTimes.h"

#include "prime/ToStringBuilder.h"

QString PingTimes::toString() const
{
    ToStringBuilder b(QStringLiteral("PingTimes"));
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        QStringList times;
        times.reserve(it->size());
        for (const qint16 time : *it) {
            times.append(QString::number(time));
        }
        b.add(QString::number(it.key()), QLatin1Char('{') + times.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    return b.toString();
}
