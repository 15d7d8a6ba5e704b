#pragma once

#include <QtGlobal>

namespace tcp_connection_impl {

// What the socket workers have handed the main thread and it has not
// processed yet: the received messages waiting in posted batches. One
// connection may have at most MaxMessagesPerConnection or
// MaxBytesPerConnection of them there (whichever is reached first: its
// worker stops reading the socket until the main thread has settled them down
// to the resume marks); all connections together at most MaxMessages or
// MaxBytes (every worker that would hand over more stops reading until the
// total is back under its resume marks). So a client that pipelines costly
// requests waits for their answers instead of growing the main thread's
// queue, and TCP's own flow control holds it back; nothing is dropped.
//
// A message's bytes are what it holds in memory, not what it took on the
// wire: its body as parsed, inflated when it came compressed (a frame of 64
// KiB may inflate to 8 MiB), and never less than its payload.
//
// The totals here are shared by all threads: a worker adds each message it
// hands over, the main thread takes off what it processed, one batch at a
// time. A worker thread that hands over one message while another thread
// does may pass the total bound by that message.
class InboundBacklog
{
public:
    static constexpr int MaxMessagesPerConnection = 64;
    static constexpr qint64 MaxBytesPerConnection = 4 << 20;
    static constexpr int ResumeMessagesPerConnection = MaxMessagesPerConnection / 2;
    static constexpr qint64 ResumeBytesPerConnection = MaxBytesPerConnection / 2;
    static constexpr qint64 MaxMessages = 65536;
    static constexpr qint64 MaxBytes = 64 << 20;
    static constexpr qint64 ResumeMessages = MaxMessages / 2;
    static constexpr qint64 ResumeBytes = MaxBytes / 2;

    // One connection's share, kept by its worker.
    static bool isConnectionFull(qint64 messages, qint64 bytes)
    {
        return messages >= MaxMessagesPerConnection || bytes >= MaxBytesPerConnection;
    }
    static bool mayConnectionResume(qint64 messages, qint64 bytes)
    {
        return messages <= ResumeMessagesPerConnection && bytes <= ResumeBytesPerConnection;
    }

    static void add(qint64 messages, qint64 bytes);
    static void remove(qint64 messages, qint64 bytes);
    static qint64 messages();
    static qint64 bytes();
    // Whether the total is at its bound.
    static bool isFull();
    static bool mayResume();

    // Byte streams (TLS HTTP connections) whose peers have not signed in:
    // the bytes their workers handed over that the main thread has not read
    // yet. Each such stream may have UntrustedStreamOwnBytes there whatever
    // the others hold (so a body the main thread reads always moves on);
    // beyond that, only while all of them together hold less than
    // UntrustedStreamSharedBytes. What the main thread has read is bounded
    // there (the HTTP server's budget of connections that have not signed
    // in); this bounds what waits to be read.
    static constexpr qint64 UntrustedStreamOwnBytes = 4 << 10;
    static constexpr qint64 UntrustedStreamSharedBytes = 4 << 20;
    // Negative to take bytes off.
    static void addUntrustedStreamBytes(qint64 bytes);
    static qint64 untrustedStreamBytes();
};

} // namespace tcp_connection_impl
