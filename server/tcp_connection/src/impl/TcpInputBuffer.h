#pragma once

#include "serialization/DataFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace tcp_connection_impl {

// The input side of one client connection: bytes as they arrive, cut into
// frame payloads. Bounded: bytes that cannot start a frame are dropped as
// they come (only a possible signature start is kept), and a peer that sends
// more than one whole frame's worth of bytes (16 + 8388608) without a single
// intact frame among them is not speaking the protocol: overflowed() turns
// true and the owner closes the connection. An honest peer never gets there,
// as no frame is longer than that. Touched by one thread at a time.
class TcpInputBuffer
{
public:
    static constexpr qint32 MaxPayloadSize = DataFrame::DefaultMaxDataLength;
    static constexpr qint64 MaxUnframedBytes = DataFrame::maxBufferSize(MaxPayloadSize);

    // Appends bytes and takes every whole, intact frame off the front.
    // Returns their payloads in stream order; damaged or oversized frames and
    // bytes before a signature are dropped (with the frame reader's critical
    // lines) and reading goes on behind them.
    QList<QByteArray> append(QByteArrayView bytes);

    // More than MaxUnframedBytes arrived since the end of the last intact
    // frame (or the start). Stays true until clear().
    bool overflowed() const { return m_unframedBytes > MaxUnframedBytes; }
    // Bytes held, waiting for the rest of their frame.
    qsizetype size() const { return m_buffer.size(); }
    void clear();

private:
    QByteArray m_buffer;
    // Bytes received since the end of the last intact frame: what is still
    // held plus what was dropped as garbage or as damaged frames.
    qint64 m_unframedBytes = 0;
};

} // namespace tcp_connection_impl
