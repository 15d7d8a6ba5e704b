#include "impl/SharedInflationBudget.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>

namespace tcp_connection_impl {

namespace {

constexpr qint64 NanosPerSecond = 1000000000;
// How long the budget takes to refill completely.
constexpr qint64 FullRefillNanos
    = SharedInflationBudget::Bytes * NanosPerSecond / SharedInflationBudget::BytesPerSecond;

// The moment (steady clock) at which everything taken so far would have
// been given back; the budget is full from then on. What it holds at `now`
// is what the time left until then does not hold back.
std::atomic<qint64> g_fullAtNanos { 0 };

qint64 nanosFor(qint64 bytes)
{
    return bytes * NanosPerSecond / SharedInflationBudget::BytesPerSecond;
}

} // namespace

bool SharedInflationBudget::take(qint64 bytes)
{
    bytes = std::clamp<qint64>(bytes, 0, Bytes);
    const qint64 now = nowNanos();
    qint64 fullAt = g_fullAtNanos.load(std::memory_order_relaxed);
    for (;;) {
        const qint64 next = std::max(fullAt, now) + nanosFor(bytes);
        if (next - now > FullRefillNanos)
            return false;
        if (g_fullAtNanos.compare_exchange_weak(fullAt, next, std::memory_order_relaxed))
            return true;
    }
}

qint64 SharedInflationBudget::available()
{
    const qint64 now = nowNanos();
    const qint64 owed = std::max<qint64>(g_fullAtNanos.load(std::memory_order_relaxed) - now, 0);
    return std::max<qint64>(Bytes - owed * BytesPerSecond / NanosPerSecond, 0);
}

qint64 SharedInflationBudget::nowNanos()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

} // namespace tcp_connection_impl
