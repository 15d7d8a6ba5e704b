#pragma once

#include "SharedFrameWriter.h"
#include "misc/UntrustedIntakeSocket.h"

#include <QByteArray>
#include <QTcpSocket>

namespace tcp_connection_impl {

class TcpSocketWorker;

// The main thread's end of a TLS connection whose session stays with a
// byte stream's TcpSocketWorker on a socket worker thread: what the HTTP
// server and the WebSocket server read and write. It behaves as the
// framework's sockets do towards their users (readyRead after new bytes,
// bytesWritten once the worker wrote them to the network, readChannelFinished
// and disconnected when the peer ends the stream, a graceful close that
// writes what is queued first, abort that drops it and ends at once), but
// does no I/O itself: the bytes it is given go to the worker with the turn's
// batch (TcpTransportHub), and what the worker decrypts arrives here in the
// worker's batches. Reading what arrived lets the worker read on; a reader
// that stops reading stops the worker within its window, so the peer's
// bytes wait in the network. socketDescriptor() is -1: nothing may bypass
// the session. It carries the dynamic property "encrypted" (true). Until
// its peer has signed in (markPeerTrusted), the worker reads it within the
// bound of all such streams (InboundBacklog).
// Main thread only.
class RelayedStreamSocket : public QTcpSocket, public SharedFrameWriter, public UntrustedIntakeSocket
{
    Q_OBJECT

public:
    RelayedStreamSocket(TcpSocketWorker* worker, const QHostAddress& peer, quint16 peerPort,
        const QHostAddress& local, quint16 localPort, QObject* parent = nullptr);
    // Lets the worker go (at once, dropping what is queued, if it was not
    // closed before).
    ~RelayedStreamSocket() override;

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    bool atEnd() const override;
    void close() override;
    void disconnectFromHost() override;
    // The worker runs the session on another thread: nothing can be waited
    // for here; these return false at once.
    bool waitForReadyRead(int msecs = 30000) override;
    bool waitForBytesWritten(int msecs = 30000) override;
    bool waitForDisconnected(int msecs = 30000) override;

    bool writeShared(const QByteArray& bytes) override;
    // The worker it relays to; null once it let the worker go.
    TcpSocketWorker* worker() const { return m_worker; }
    void setWrittenSignalsWanted(bool wanted) override;
    void markPeerTrusted() override;

    // From the hub, in the order the worker produced them.
    void onStreamBytes(const QByteArray& bytes);
    void onStreamWritten(qint64 count);
    void onStreamEnded();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 unreadSize() const { return m_readBuffer.size() - m_readOffset; }
    bool isWriting() const;
    // Tells the worker to go and forgets it: gracefully (what is queued is
    // written first) or at once.
    void releaseWorker(bool isGraceful);
    void becomeUnconnected();

    TcpSocketWorker* m_worker;
    QByteArray m_readBuffer;
    qint64 m_readOffset = 0;
    // Handed to the worker in all, and what of it was reported written.
    qint64 m_sentTotal = 0;
    qint64 m_reportedWritten = 0;
    bool m_isWrittenSignalWanted = true;
    bool m_isEmittingReadyRead = false;
    bool m_isPeerTrusted = false;
};

} // namespace tcp_connection_impl
