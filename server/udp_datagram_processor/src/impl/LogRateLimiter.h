#pragma once

#include <QElapsedTimer>

namespace udp_datagram_processor_impl {

// Lets at most one log line of a kind through per interval and counts the
// ones held back, so that a flood of bad datagrams cannot fill the log and
// rotate the lines that matter out of it. One thread at a time.
class LogRateLimiter
{
public:
    explicit LogRateLimiter(qint64 intervalMillis = 1000)
        : m_intervalMillis(intervalMillis)
    {
    }

    // True when a line may be written now; *leftOut is then the number of
    // lines held back since the previous one. False counts this one as held
    // back.
    bool allow(qint64* leftOut)
    {
        if (m_sinceLastLine.isValid() && m_sinceLastLine.elapsed() < m_intervalMillis) {
            ++m_leftOut;
            return false;
        }
        m_sinceLastLine.start();
        *leftOut = m_leftOut;
        m_leftOut = 0;
        return true;
    }

private:
    const qint64 m_intervalMillis;
    QElapsedTimer m_sinceLastLine;
    qint64 m_leftOut = 0;
};

} // namespace udp_datagram_processor_impl
