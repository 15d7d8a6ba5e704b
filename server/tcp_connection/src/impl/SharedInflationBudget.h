#pragma once

#include <QtGlobal>

namespace tcp_connection_impl {

// What all client connections that have not signed in may make the server
// inflate together: Bytes at once, refilled at BytesPerSecond. A few bytes
// of a compressed frame can ask for a thousand times as many; whatever each
// such connection may (TcpSocketWorker), many of them together must not
// turn the workers into inflaters or fill the memory. A connection finding
// too little here waits (reads nothing) until there is enough; nothing is
// dropped.
//
// Kept as the time at which the budget would be back to full (a single
// atomic, no lock): any thread may take from it.
class SharedInflationBudget
{
public:
    static constexpr qint64 Bytes = 4 << 20;
    static constexpr qint64 BytesPerSecond = 4 << 20;

    // Takes `bytes` (at most Bytes) when the budget holds that many now;
    // false, taking nothing, when it holds fewer.
    static bool take(qint64 bytes);
    // What it holds now.
    static qint64 available();

private:
    static qint64 nowNanos();
};

} // namespace tcp_connection_impl
