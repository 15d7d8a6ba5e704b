#pragma once

#include "NetworkMessagePointer.h"
#include "RepeatedLogLimiter.h"
#include "impl/TcpInputBuffer.h"

#include <QByteArray>
#include <QObject>

class GreenTimer;
class QTcpSocket;

namespace tcp_connection_impl {

// The socket side of one client connection, living on a socket worker
// thread: reads the socket, cuts frames, parses messages and queues them to
// the connection; serialises, frames, buffers and writes what the connection
// sends; drops the connection after 31500 ms without a read. Everything here
// runs on the worker's thread once initInWorkerThread has run.
class TcpSocketWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxOutBufferSize = 41943040;
    static constexpr qint64 PingTimeoutMillis = 31500;
    static constexpr qint64 FlushRetryMillis = 100;

    // Takes the socket over as its child. Created on the main thread, then
    // moved to its worker thread (TcpSocketWorkerThread::assignWorker).
    explicit TcpSocketWorker(QTcpSocket* socket);
    ~TcpSocketWorker() override;

    // Serialises the message (compressed when the client's handshake asked
    // for it), frames it and writes it. Takes the message over. A message
    // whose frame would exceed the frame limit peers accept, or that would
    // push the bytes waiting for the socket beyond MaxOutBufferSize, is
    // dropped with a critical line.
    void sendToClientWithDeletion(const NetworkMessagePointer& message);
    // Silence for PingTimeoutMillis: aborts the socket and empties the buffers.
    void onPingTimeout();
    // The start-up, queued to the worker thread: no-delay, the ping timer,
    // the socket's signals, and a first read of bytes already buffered.
    void initInWorkerThread();

    // For tests: whether the last handshake read asked for compression.
    bool isCompressionEnabled() const { return m_isCompressionEnabled; }

signals:
    // One received message; the receiver takes it over.
    void networkMessageCreated(const NetworkMessagePointer& message);
    void disconnectedFromHost();

public slots:
    void onSocketReadyRead();
    void flushOutBuffer();
    void onSocketDisconnectedFromHost();

private:
    void handlePayload(const QByteArray& payload);
    // Aborts the socket and reports the disconnection once, whether or not
    // the socket reports it itself.
    void abortConnection();

    QTcpSocket* m_socket;
    bool m_isCompressionEnabled = false;
    TcpInputBuffer m_inputBuffer;
    QByteArray m_outBuffer;
    GreenTimer* m_pingTimer = nullptr;
    GreenTimer* m_flushRetryTimer = nullptr;
    bool m_isDisconnectionReported = false;
    // What the peer's bytes make us log (frames that are no message above
    // all) is bounded per connection.
    RepeatedLogLimiter m_logLimiter;
};

} // namespace tcp_connection_impl
