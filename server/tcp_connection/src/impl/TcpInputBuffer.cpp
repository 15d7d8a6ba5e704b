#include "impl/TcpInputBuffer.h"

namespace tcp_connection_impl {

void TcpInputBuffer::push(QByteArrayView bytes)
{
    if (overflowed())
        return;
    m_buffer.append(bytes);
    m_unframedBytes += bytes.size();
}

QByteArray TcpInputBuffer::takePayload()
{
    for (;;) {
        const qsizetype sizeBefore = m_buffer.size();
        const DataFrame frame = DataFrame::readFrom(&m_buffer, MaxPayloadSize);
        if (!frame.isNull()) {
            m_unframedBytes = m_buffer.size();
            // An empty payload is a frame too (one that holds no message).
            return frame.data().isNull() ? QByteArray("", 0) : frame.data();
        }
        // A null frame that shrank the buffer dropped garbage or a damaged
        // frame; a good frame may already be waiting behind it.
        if (m_buffer.size() < sizeBefore)
            continue;
        return QByteArray();
    }
}

QList<QByteArray> TcpInputBuffer::append(QByteArrayView bytes)
{
    QList<QByteArray> payloads;
    if (overflowed())
        return payloads;
    push(bytes);
    for (QByteArray payload = takePayload(); !payload.isNull(); payload = takePayload())
        payloads.append(payload);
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
