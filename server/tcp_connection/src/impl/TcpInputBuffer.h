#pragma once

#include "serialization/DataFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace tcp_connection_impl {

// The input side of one client connection: bytes as they arrive, cut into
// frame payloads, one at a time when the owner wants them. Bounded: bytes
// that cannot start a frame are dropped as they come (only a possible
// signature start is kept), and a peer that sends more than one whole
// frame's worth of bytes (16 + 8388608) without a single intact frame among
// them is not speaking the protocol: overflowed() turns true and the owner
// closes the connection. An honest peer never gets there, as no frame is
// longer than that. Touched by one thread at a time.
class TcpInputBuffer
{
public:
    static constexpr qint32 MaxPayloadSize = DataFrame::DefaultMaxDataLength;
    static constexpr qint64 MaxUnframedBytes = DataFrame::maxBufferSize(MaxPayloadSize);

    // Adds bytes behind those held; ignored once overflowed.
    void push(QByteArrayView bytes);
    // Takes the next whole, intact frame off the front and returns its
    // payload; a null array when no whole frame is held. Damaged or oversized
    // frames and bytes before a signature are dropped on the way (with the
    // frame reader's critical lines).
    QByteArray takePayload();
    // push, then every payload takePayload gives, in stream order; the held
    // bytes are dropped when they overflow.
    QList<QByteArray> append(QByteArrayView bytes);

    // More than MaxUnframedBytes arrived since the end of the last intact
    // frame (or the start); telling only once takePayload has returned null,
    // as whole frames not yet taken count until then. Stays true until
    // clear().
    bool overflowed() const { return m_unframedBytes > MaxUnframedBytes; }
    // Bytes held, waiting to be taken or for the rest of their frame.
    qsizetype size() const { return m_buffer.size(); }
    void clear();

private:
    QByteArray m_buffer;
    // Bytes received since the end of the last intact frame: what is still
    // held plus what was dropped as garbage or as damaged frames.
    qint64 m_unframedBytes = 0;
};

} // namespace tcp_connection_impl
