#include "impl/FrameInBuffer.h"

namespace halvet_server_control_executor_impl {

void FrameInBuffer::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    m_bytesWithoutFrame += bytes.size();
}

bool FrameInBuffer::takePayload(QByteArray* payload)
{
    for (;;) {
        const qsizetype before = m_bytes.size();
        const DataFrame frame = DataFrame::readFrom(&m_bytes, MaxPayloadSize);
        if (!frame.isNull()) {
            // What is left already belongs to the next frame.
            m_bytesWithoutFrame = m_bytes.size();
            *payload = frame.data();
            return true;
        }
        // A null frame that consumed bytes dropped something damaged or
        // skipped garbage; another frame may be waiting behind it.
        if (m_bytes.size() == before)
            return false;
    }
}

void FrameInBuffer::clear()
{
    m_bytes.clear();
    m_bytesWithoutFrame = 0;
}

} // namespace halvet_server_control_executor_impl
