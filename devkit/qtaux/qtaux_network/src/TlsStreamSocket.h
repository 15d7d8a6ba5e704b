#pragma once

#include "SocketStream.h"

#include <QByteArray>
#include <QTcpSocket>

#include <memory>

class QSocketNotifier;

// A framework TCP socket over a connection whose TLS session was set up
// elsewhere: the socket workers run the TLS handshake of every accepted
// connection and hand an HTTP connection to the main thread's HTTP server as
// one of these. It reads and writes through the session on the descriptor,
// with the socket notifiers of the thread it lives on, and behaves as the
// framework's sockets do towards their users: readyRead after new bytes,
// bytesWritten after a write reached the socket (never from inside write),
// readChannelFinished and disconnected when the peer ends the stream, a
// graceful close that writes what is queued first, abort that drops it and
// ends at once, setReadBufferSize to
// stop reading. Its peer and local addresses are those of the descriptor.
// socketDescriptor() is -1: nothing may bypass the TLS session. It carries
// the dynamic property "encrypted" (true).
class TlsStreamSocket : public QTcpSocket
{
    Q_OBJECT

public:
    // Takes the stream (connected, handshake done) over; `alreadyRead` is
    // what was read from it before, to be read first.
    explicit TlsStreamSocket(std::unique_ptr<SocketStream> stream,
        const QByteArray& alreadyRead = QByteArray(), QObject* parent = nullptr);
    ~TlsStreamSocket() override;

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    bool atEnd() const override;
    void close() override;
    void disconnectFromHost() override;
    void setReadBufferSize(qint64 size) override;
    bool waitForReadyRead(int msecs = 30000) override;
    bool waitForBytesWritten(int msecs = 30000) override;
    bool waitForDisconnected(int msecs = 30000) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Reads what the session gives now; returns whether anything came.
    bool readFromStream();
    void onReadable();
    // The descriptor is writable: a read that waited for it goes on, then
    // what is queued is written.
    void onWritable();
    void announceBuffered();
    void flushWrites();
    void scheduleFlush();
    void updateNotifiers();
    void endStream(QAbstractSocket::SocketError error, const QString& text);
    void finishClose();
    qint64 unreadSize() const { return m_readBuffer.size() - m_readOffset; }

    std::unique_ptr<SocketStream> m_stream;
    // How the stream ended while being read; acted on after readyRead.
    SocketStream::Status m_endStatus = SocketStream::Status::Ok;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_readBuffer;
    qint64 m_readOffset = 0;
    QByteArray m_writeBuffer;
    bool m_writeWaitsForRead = false;
    bool m_readWaitsForWrite = false;
    bool m_isClosing = false;
    bool m_isFlushQueued = false;
    bool m_isEmittingReadyRead = false;
    bool m_isEmittingBytesWritten = false;
};
