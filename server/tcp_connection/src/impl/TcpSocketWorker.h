#pragma once

#include "NetworkMessagePointer.h"
#include "OutgoingNetworkMessage.h"
#include "event_loop/WorkerEventDispatcher.h"
#include "RepeatedLogLimiter.h"
#include "impl/TcpInputBuffer.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class GreenTimer;
class QTcpSocket;
class SocketStream;

namespace tcp_connection_impl {

class TcpSocketWorkerThread;

// The socket side of one client connection, living on a socket worker
// thread: reads the socket when the loop says it is readable, cuts frames,
// parses messages and hands them to the main thread with the turn's batch;
// appends the frames of what the connection sends to its output and writes
// the output once per loop turn, so a burst leaves in one TLS record
// sequence and one system call; drops the connection after 31500 ms without
// a read. Everything here runs on the worker's thread once it has started.
class TcpSocketWorker : public QObject, public WorkerEventDispatcher::IoHandler
{
    Q_OBJECT

public:
    static constexpr qint64 MaxOutBufferSize = 41943040;
    static constexpr qint64 PingTimeoutMillis = 31500;

    // A worker for a connected plain socket made elsewhere (the framework's
    // socket, e.g. a test's): it takes the descriptor over, keeps the bytes
    // the socket had buffered, and deletes the socket. A TLS socket cannot be
    // taken over: the worker reports its disconnection at once. Made on the
    // main thread, then moved to its thread (TcpSocketWorkerThread::assignWorker).
    explicit TcpSocketWorker(QTcpSocket* socket);
    // A worker for a stream set up on the current worker thread (its TLS
    // handshake done), with the bytes read from it already; it starts at
    // once.
    TcpSocketWorker(std::unique_ptr<SocketStream> stream, const QByteArray& alreadyRead);
    ~TcpSocketWorker() override;

    // Appends the message's frame (compressed when the client's handshake
    // asked for it) to the output, written before the loop waits again. A
    // message whose frame exceeds the frame limit peers accept, or that
    // would push the bytes waiting for the socket beyond MaxOutBufferSize, is
    // dropped with a critical line.
    void send(const OutgoingNetworkMessage& message);
    // The same for a message object it takes over.
    void sendToClientWithDeletion(const NetworkMessagePointer& message);
    // Silence for PingTimeoutMillis: aborts the socket and empties the buffers.
    void onPingTimeout();
    // The start-up on the worker thread: no-delay, the ping timer, the
    // socket in the loop, and a first read of bytes already buffered.
    void initInWorkerThread();
    // Writes what is queued (as much as the socket takes), then closes the
    // socket; the connection is gone.
    void closeAfterFlush();

    TcpSocketWorkerThread* workerThread() const { return m_thread; }
    // For tests: whether the last handshake read asked for compression.
    bool isCompressionEnabled() const { return m_isCompressionEnabled; }

    void onIoReady(quint32 events) override;

signals:
    // One received message; also handed to the main thread with the turn's
    // batch.
    void networkMessageCreated(const NetworkMessagePointer& message);
    void disconnectedFromHost();

public slots:
    void onSocketReadyRead();
    // Writes as much of the output as the socket takes now; waits for the
    // socket to be writable for the rest.
    void flushOutBuffer();
    void onSocketDisconnectedFromHost();

private:
    friend class TcpSocketWorkerThread;

    void handlePayload(const QByteArray& payload);
    // Aborts the socket and reports the disconnection once.
    void abortConnection();
    void updateInterest();
    qint64 pendingOutput() const { return m_outBuffer.size() - m_outOffset; }

    std::unique_ptr<SocketStream> m_stream;
    TcpSocketWorkerThread* m_thread = nullptr;
    bool m_isCompressionEnabled = false;
    TcpInputBuffer m_inputBuffer;
    // Bytes the framework's socket had read before the worker took over.
    QByteArray m_alreadyRead;
    QByteArray m_outBuffer;
    // Where the unwritten part of m_outBuffer starts.
    qint64 m_outOffset = 0;
    GreenTimer* m_pingTimer = nullptr;
    qint64 m_lastReadMillis = 0;
    quint32 m_interest = 0;
    bool m_isWatched = false;
    // In its thread's list of workers to write before the loop sleeps.
    bool m_isDirty = false;
    bool m_isStalled = false;
    bool m_isDisconnectionReported = false;
    // Its place in its thread's list of workers.
    size_t m_slot = size_t(-1);
    // What the peer's bytes make us log (frames that are no message above
    // all) is bounded per connection.
    RepeatedLogLimiter m_logLimiter;
};

} // namespace tcp_connection_impl
