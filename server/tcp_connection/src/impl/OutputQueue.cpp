#include "impl/OutputQueue.h"

#include <algorithm>
#include <cstring>

namespace tcp_connection_impl {

namespace {

// Shared by the connections of a thread, which write one after the other.
thread_local char t_gathered[OutputQueue::GatherBytes];

} // namespace

void OutputQueue::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_pieces.push_back(bytes);
    m_size += bytes.size();
}

const char* OutputQueue::next(qint64* size) const
{
    if (m_pieces.isEmpty()) {
        *size = 0;
        return nullptr;
    }
    const QByteArray& front = m_pieces.constFirst();
    const qint64 frontRest = front.size() - m_frontOffset;
    // The choice depends on the front piece only, which stays as it is until
    // bytes are taken: a repeated write makes the same choice.
    if (frontRest >= DirectBytes || m_pieces.size() == 1) {
        *size = frontRest;
        return front.constData() + m_frontOffset;
    }
    qint64 gathered = 0;
    qint64 offset = m_frontOffset;
    for (auto it = m_pieces.begin(); it != m_pieces.end() && gathered < GatherBytes; ++it) {
        const qint64 count = std::min<qint64>(it->size() - offset, GatherBytes - gathered);
        memcpy(t_gathered + gathered, it->constData() + offset, size_t(count));
        gathered += count;
        offset = 0;
    }
    *size = gathered;
    return t_gathered;
}

void OutputQueue::consume(qint64 count)
{
    count = std::min(count, m_size);
    m_size -= count;
    while (count > 0) {
        const qint64 frontRest = m_pieces.constFirst().size() - m_frontOffset;
        if (count < frontRest) {
            m_frontOffset += count;
            return;
        }
        count -= frontRest;
        m_pieces.removeFirst();
        m_frontOffset = 0;
    }
}

void OutputQueue::clear()
{
    // Released, not kept: an idle connection holds no list capacity.
    m_pieces = QList<QByteArray>();
    m_frontOffset = 0;
    m_size = 0;
}

} // namespace tcp_connection_impl
