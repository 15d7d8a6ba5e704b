#include "impl/InboundBacklog.h"

#include <atomic>

namespace tcp_connection_impl {

namespace {

// Sequentially consistent: a worker thread that stops reading for the total
// publishes that it waits, then looks at the total again; the main thread
// lowers the total, then looks for waiting threads. One of the two sees the
// other.
std::atomic<qint64> g_messages { 0 };
std::atomic<qint64> g_bytes { 0 };
// Only a bound for the workers' reads: no order with anything else needed.
std::atomic<qint64> g_untrustedStreamBytes { 0 };

} // namespace

void InboundBacklog::add(qint64 messages, qint64 bytes)
{
    g_messages.fetch_add(messages);
    g_bytes.fetch_add(bytes);
}

void InboundBacklog::remove(qint64 messages, qint64 bytes)
{
    g_messages.fetch_sub(messages);
    g_bytes.fetch_sub(bytes);
}

qint64 InboundBacklog::messages()
{
    return g_messages.load();
}

qint64 InboundBacklog::bytes()
{
    return g_bytes.load();
}

bool InboundBacklog::isFull()
{
    return g_messages.load() >= MaxMessages || g_bytes.load() >= MaxBytes;
}

bool InboundBacklog::mayResume()
{
    return g_messages.load() <= ResumeMessages && g_bytes.load() <= ResumeBytes;
}

void InboundBacklog::addUntrustedStreamBytes(qint64 bytes)
{
    g_untrustedStreamBytes.fetch_add(bytes, std::memory_order_relaxed);
}

qint64 InboundBacklog::untrustedStreamBytes()
{
    return g_untrustedStreamBytes.load(std::memory_order_relaxed);
}

} // namespace tcp_connection_impl
