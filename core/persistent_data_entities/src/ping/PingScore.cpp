/*
 * Computes a connection score from a list of round-trip times and renders it as text.
 */
#include "ping/PingScore.h"

#include "prime/ToStringBuilder.h"

#include <algorithm>
#include <limits>

namespace {

// Pins the value into the qint16 range before narrowing, so 40000 becomes 32767 instead of
// wrapping to a negative number.
qint16 clampToInt16(qint64 value)
{
    return qint16(
        std::clamp<qint64>(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

} // namespace

// Times {10, 30, 20}: the sum is 60, so latency is 20; the differences are 20 and 10, so jitter is
// 30/2 = 15.
PingScore PingScore::fromRoundTripTimes(const QList<qint16>& roundTripTimes)
{
    const qint64 n = roundTripTimes.size();
    if (n <= 0) {
        return PingScore();
    }
    qint64 sum = 0;
    qint64 differenceSum = 0;
    for (qint64 i = 0; i < n; ++i) {
        sum += roundTripTimes.at(i);
        if (i > 0) {
            const qint64 difference = qint64(roundTripTimes.at(i)) - roundTripTimes.at(i - 1);
            differenceSum += difference < 0 ? -difference : difference;
        }
    }
    // Divides only when n >= 2, which keeps a single time from dividing by zero.
    const qint64 jitter = n >= 2 ? differenceSum / (n - 1) : 0;
    return PingScore(clampToInt16(sum / n), clampToInt16(jitter));
}

QString PingScore::toString() const
{
    ToStringBuilder b(QStringLiteral("PingScore"));
    b.add(QStringLiteral("m_latencyInMillis"), m_latencyInMillis);
    b.add(QStringLiteral("m_jitterInMillis"), m_jitterInMillis);
    return b.toString();
}
