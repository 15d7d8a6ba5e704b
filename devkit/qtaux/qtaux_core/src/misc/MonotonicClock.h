#pragma once

#include <QtGlobal>

#include <chrono>

// Milliseconds on the system's monotonic clock: for intervals and time-outs,
// which must not jump when the wall clock is set.
inline qint64 monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
