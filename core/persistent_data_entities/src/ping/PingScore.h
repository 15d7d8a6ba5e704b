#pragma once

#include <QList>
#include <QString>

// How good a session's connection is: the mean round-trip time and the mean
// change between consecutive round trips, in milliseconds.
class PingScore
{
public:
    PingScore() = default;
    PingScore(qint16 latencyInMillis, qint16 jitterInMillis)
        : m_latencyInMillis(latencyInMillis)
        , m_jitterInMillis(jitterInMillis)
    {
    }

    // Latency: the sum of the times divided by their number; jitter: the sum
    // of the absolute differences of consecutive times divided by their
    // number less one (0 for a single time). Integer divisions truncating
    // toward zero; no times give 0 and 0. The times come from clients, so the
    // sums are taken in 64 bits (64 times of up to 32767 overflow 16 bits, and
    // differences of hostile times reach 65535) and each result is clamped to
    // the 16-bit range rather than wrapped into a wrong sign.
    static PingScore fromRoundTripTimes(const QList<qint16>& roundTripTimes);

    qint16 latencyInMillis() const { return m_latencyInMillis; }
    qint16 jitterInMillis() const { return m_jitterInMillis; }

    QString toString() const;

    friend bool operator==(const PingScore&, const PingScore&) = default;

private:
    qint16 m_latencyInMillis = 0;
    qint16 m_jitterInMillis = 0;
};
