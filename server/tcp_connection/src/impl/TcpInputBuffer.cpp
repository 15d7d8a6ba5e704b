#include "impl/TcpInputBuffer.h"

namespace tcp_connection_impl {

QList<QByteArray> TcpInputBuffer::append(QByteArrayView bytes)
{
    QList<QByteArray> payloads;
    if (overflowed())
        return payloads;
    m_buffer.append(bytes);
    m_unframedBytes += bytes.size();
    for (;;) {
        const qsizetype sizeBefore = m_buffer.size();
        const DataFrame frame = DataFrame::readFrom(&m_buffer, MaxPayloadSize);
        if (!frame.isNull()) {
            payloads.append(frame.data());
            m_unframedBytes = m_buffer.size();
            continue;
        }
        // A null frame that shrank the buffer dropped garbage or a damaged
        // frame; a good frame may already be waiting behind it.
        if (m_buffer.size() < sizeBefore)
            continue;
        break;
    }
    if (overflowed())
        m_buffer.clear();
    return payloads;
}

void TcpInputBuffer::clear()
{
    m_buffer.clear();
    m_unframedBytes = 0;
}

} // namespace tcp_connection_impl
