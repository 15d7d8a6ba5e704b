#pragma once

#include "serialization/DataFrame.h"

#include <QByteArray>
#include <QByteArrayView>

namespace halvet_server_control_executor_impl {

// The received bytes of the control connection that are not framed yet, and
// the frames cut from them. A frame carries at most MaxPayloadSize bytes, so
// a peer that sends more than MaxBytesWithoutFrame bytes without completing
// one is not speaking the protocol: isOverflowed tells the connection to give
// up on it instead of reading on. A plain value; one thread.
class FrameInBuffer
{
public:
    static constexpr qint32 MaxPayloadSize = 8388608;
    // One frame of the largest size, header included.
    static constexpr qint64 MaxBytesWithoutFrame = DataFrame::maxBufferSize(MaxPayloadSize);

    // Appends received bytes.
    void append(QByteArrayView bytes);

    // Takes the payload of the next whole, intact frame off the front into
    // *payload and returns true. False when no such frame is at hand yet;
    // damaged frames and bytes before a signature are dropped on the way
    // (DataFrame logs them), so a good frame behind a damaged one is still
    // found in the same call.
    bool takePayload(QByteArray* payload);

    // True once more than MaxBytesWithoutFrame bytes have arrived since the
    // last frame was taken (or since the start) without another one.
    bool isOverflowed() const { return m_bytesWithoutFrame > MaxBytesWithoutFrame; }

    qsizetype size() const { return m_bytes.size(); }
    void clear();

private:
    QByteArray m_bytes;
    qint64 m_bytesWithoutFrame = 0;
};

} // namespace halvet_server_control_executor_impl
