#pragma once

#include <QtGlobal>

#include <atomic>
#include <limits>

namespace client_server_protocol_impl {

// A signed 32-bit counter handing out consecutive ids from many threads.
// Atomic arithmetic on signed integers wraps (two's complement), so the
// largest id is followed by the most negative one, without undefined
// behaviour.
class RequestIdCounter
{
public:
    constexpr explicit RequestIdCounter(qint32 first = 1)
        : m_next(first)
    {
    }

    // The current value; the counter moves one on.
    qint32 next() { return m_next.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<qint32> m_next;
};

} // namespace client_server_protocol_impl
