#include "impl/HttpMemoryBudget.h"

namespace http_server_core_impl {

HttpMemoryBudget::HttpMemoryBudget(qint64 limit, QObject* parent)
    : QObject(parent)
    , m_limit(limit)
{
}

void HttpMemoryBudget::setLimit(qint64 limit)
{
    m_limit = limit;
    check();
    emit reservationsReleased();
}

void HttpMemoryBudget::update(const void* key, qint64 held, qint64 reserved)
{
    held = std::max<qint64>(held, 0);
    reserved = std::clamp<qint64>(reserved, 0, held);
    Share previous;
    if (held == 0) {
        previous = m_shares.take(key);
    } else {
        Share& share = m_shares[key];
        previous = share;
        share = Share { held, reserved };
    }
    m_used += held - previous.held;
    m_reserved += reserved - previous.reserved;
    check();
    if (reserved < previous.reserved) {
        emit reservationsReleased();
    }
}

void HttpMemoryBudget::check()
{
    const bool exceeded = m_used > m_limit;
    if (exceeded != m_exceeded) {
        m_exceeded = exceeded;
        emit exceededChanged(exceeded);
    }
}

} // namespace http_server_core_impl
