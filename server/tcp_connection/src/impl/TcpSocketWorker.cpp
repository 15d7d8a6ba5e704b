#include "impl/TcpSocketWorker.h"

#include "HandshakeRequest.h"
#include "SocketStream.h"
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"
#include "impl/TcpSocketWorkerThread.h"
#include "serialization/DataFrame.h"

#include <QDebug>
#include <QSslSocket>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

namespace tcp_connection_impl {

namespace {

// One read's worth; shared by the connections of a thread, which read one
// after the other.
constexpr qint64 ReadChunkSize = 65536;
thread_local char t_readChunk[ReadChunkSize];

// Output held by a connection that waits for its socket is moved to the
// front of its buffer only when the written part is this large, so that a
// slow reader costs no copy per write.
constexpr qint64 CompactThreshold = 1 << 20;

qint64 schedulerNow()
{
    return GreenTimerContext::current()->now();
}

} // namespace

TcpSocketWorker::TcpSocketWorker(QTcpSocket* socket)
{
    if (qobject_cast<QSslSocket*>(socket)) {
        // Its TLS session lives inside the framework's socket and cannot
        // move; the listener hands TLS connections over as descriptors.
        qCritical() << "A TLS socket cannot be taken over; its connection is closed.";
    } else if (socket && socket->state() == QAbstractSocket::ConnectedState
        && socket->socketDescriptor() >= 0) {
        const int fd = ::dup(int(socket->socketDescriptor()));
        if (fd >= 0) {
            // What the socket read already (the bytes peeked while routing)
            // comes first.
            m_alreadyRead = socket->readAll();
            m_stream = std::make_unique<SocketStream>(fd, nullptr);
        }
    }
    // The duplicate keeps the connection; the framework's socket goes.
    delete socket;
}

TcpSocketWorker::TcpSocketWorker(std::unique_ptr<SocketStream> stream, const QByteArray& alreadyRead)
    : m_stream(std::move(stream))
    , m_alreadyRead(alreadyRead)
{
}

TcpSocketWorker::~TcpSocketWorker()
{
    if (m_isWatched && m_thread)
        m_thread->dispatcher()->unwatch(m_stream->fd(), this);
    if (m_thread)
        m_thread->removeWorker(this);
}

void TcpSocketWorker::initInWorkerThread()
{
    m_thread = TcpSocketWorkerThread::current();
    Q_ASSERT(m_thread);
    m_thread->addWorker(this);

    m_pingTimer = new GreenTimer(this);
    m_pingTimer->setSingleShot(true);
    connect(m_pingTimer, &GreenTimer::timeout, this, &TcpSocketWorker::onPingTimeout);
    m_lastReadMillis = schedulerNow();
    m_pingTimer->start(PingTimeoutMillis);

    if (!m_stream) {
        onSocketDisconnectedFromHost();
        return;
    }
    const int one = 1;
    setsockopt(m_stream->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_interest = EventLoopBackend::Readable;
    m_isWatched = m_thread->dispatcher()->watch(m_stream->fd(), m_interest, this);
    if (!m_isWatched) {
        qCritical() << "Cannot watch the socket of a connection:" << strerror(errno);
        abortConnection();
        return;
    }
    // Bytes buffered before the start (read by the framework's socket, or
    // decrypted by TLS while the route was decided) announce themselves with
    // no further readiness.
    onSocketReadyRead();
}

void TcpSocketWorker::onIoReady(quint32 events)
{
    if (events & EventLoopBackend::Readable)
        onSocketReadyRead();
    if ((events & EventLoopBackend::Writable) && m_stream && pendingOutput() > 0)
        flushOutBuffer();
}

void TcpSocketWorker::onSocketReadyRead()
{
    if (m_isDisconnectionReported || !m_stream)
        return;
    // Any bytes at all are a sign of life; the ping timer looks at this when
    // it fires instead of being re-armed on every read.
    m_lastReadMillis = schedulerNow();
    QList<QByteArray> payloads;
    if (!m_alreadyRead.isEmpty()) {
        payloads = m_inputBuffer.append(m_alreadyRead);
        m_alreadyRead = QByteArray();
    }
    SocketStream::Status status = SocketStream::Status::Ok;
    for (;;) {
        const qint64 count = m_stream->read(t_readChunk, ReadChunkSize, &status);
        if (count <= 0)
            break;
        payloads.append(m_inputBuffer.append(QByteArrayView(t_readChunk, count)));
        if (m_inputBuffer.overflowed())
            break;
    }
    const ThreadLogGateScope logGate(&m_logLimiter);
    for (const QByteArray& payload : std::as_const(payloads))
        handlePayload(payload);
    if (m_inputBuffer.overflowed()) {
        qCritical() << "No intact data frame in the last" << TcpInputBuffer::MaxUnframedBytes
                    << "bytes received. Closing the connection.";
        m_inputBuffer.clear();
        abortConnection();
        return;
    }
    if (status == SocketStream::Status::Closed || status == SocketStream::Status::Failed)
        onSocketDisconnectedFromHost();
}

void TcpSocketWorker::handlePayload(const QByteArray& payload)
{
    NetworkMessage* created = NetworkMessage::createFromByteArray(payload);
    if (!created) {
        qCritical() << "Cannot create NetworkMessage from DataFrame.";
        return;
    }
    NetworkMessagePointer message(created);
    if (message->type() == NetworkMessageType::HandshakeRequest) {
        // Set before the handshake's response can be written, so that the
        // response is compressed already.
        m_isCompressionEnabled
            = static_cast<const HandshakeRequest&>(*message).isCompressionSupportedByClient();
    }
    emit networkMessageCreated(message);
    m_thread->deliver(InboundItem::received(this, std::move(message)));
}

void TcpSocketWorker::sendToClientWithDeletion(const NetworkMessagePointer& message)
{
    if (message)
        send(OutgoingNetworkMessage(std::unique_ptr<NetworkMessage>(message->clone())));
}

void TcpSocketWorker::send(const OutgoingNetworkMessage& message)
{
    // A connection whose socket has gone has nobody to write to; the main
    // thread hears of it with this turn's batch.
    if (message.isNull() || !m_stream || m_isDisconnectionReported)
        return;
    const QByteArray frame = message.frame(m_isCompressionEnabled);
    const qint64 payloadSize = frame.size() - DataFrame::HeaderSize;
    // A peer drops a frame longer than this; sending it would cost the
    // bandwidth and lose the message all the same.
    if (payloadSize > TcpInputBuffer::MaxPayloadSize) {
        qCritical() << "Unable to send networkMessage to client because its size" << payloadSize
                    << "exceeds the frame limit of" << TcpInputBuffer::MaxPayloadSize
                    << "bytes:" << message->type().name();
        return;
    }
    if (pendingOutput() + frame.size() > MaxOutBufferSize) {
        qCritical() << "Unable to send networkMessage to client because m_outBuffer is full.";
        return;
    }
    if (m_outBuffer.isEmpty())
        m_outBuffer = frame; // shares the bytes until more are appended
    else
        m_outBuffer.append(frame);
    if (!m_isDirty && !m_isStalled) {
        m_isDirty = true;
        m_thread->markDirty(this);
    }
}

void TcpSocketWorker::flushOutBuffer()
{
    if (!m_stream || m_isDisconnectionReported) {
        m_outBuffer = QByteArray();
        m_outOffset = 0;
        return;
    }
    SocketStream::Status status = SocketStream::Status::Ok;
    while (pendingOutput() > 0) {
        const qint64 written
            = m_stream->write(m_outBuffer.constData() + m_outOffset, pendingOutput(), &status);
        m_outOffset += written;
        if (status != SocketStream::Status::Ok)
            break;
    }
    if (pendingOutput() == 0) {
        // Released, not kept: an idle connection holds no output capacity.
        m_outBuffer = QByteArray();
        m_outOffset = 0;
        m_isStalled = false;
        updateInterest();
        return;
    }
    if (status == SocketStream::Status::WantWrite || status == SocketStream::Status::WantRead) {
        if (!m_isStalled) {
            qDebug() << "Not all data has been sent to the client. Another flushOutBuffer call will be made.";
            m_isStalled = true;
        }
        if (m_outOffset >= CompactThreshold && m_outOffset * 2 >= m_outBuffer.size()) {
            m_outBuffer.remove(0, m_outOffset);
            m_outOffset = 0;
        }
        updateInterest();
        return;
    }
    if (status == SocketStream::Status::Failed)
        qCritical() << "QTcpSocket write error.";
    abortConnection();
}

void TcpSocketWorker::updateInterest()
{
    if (!m_isWatched)
        return;
    const quint32 wanted
        = EventLoopBackend::Readable | (m_isStalled ? quint32(EventLoopBackend::Writable) : 0u);
    if (wanted == m_interest)
        return;
    m_interest = wanted;
    m_thread->dispatcher()->rewatch(m_stream->fd(), m_interest, this);
}

void TcpSocketWorker::closeAfterFlush()
{
    if (m_stream && !m_isDisconnectionReported && pendingOutput() > 0)
        flushOutBuffer();
    if (m_stream && !m_isDisconnectionReported)
        m_stream->shutdown();
}

void TcpSocketWorker::onPingTimeout()
{
    if (m_isDisconnectionReported)
        return;
    const qint64 silence = schedulerNow() - m_lastReadMillis;
    if (silence < PingTimeoutMillis - GreenTimerContext::EarlyMillis) {
        // Read since the timer was armed: due again as if re-armed then.
        m_pingTimer->start(PingTimeoutMillis - silence);
        return;
    }
    qDebug() << "Ping timeout.";
    m_inputBuffer.clear();
    m_outBuffer = QByteArray();
    m_outOffset = 0;
    abortConnection();
}

void TcpSocketWorker::abortConnection()
{
    onSocketDisconnectedFromHost();
}

void TcpSocketWorker::onSocketDisconnectedFromHost()
{
    if (m_isDisconnectionReported)
        return;
    m_isDisconnectionReported = true;
    if (m_pingTimer)
        m_pingTimer->stop();
    // The descriptor and the TLS session go now; the worker itself stays
    // until the connection, told below, lets it go.
    if (m_stream) {
        if (m_isWatched)
            m_thread->dispatcher()->unwatch(m_stream->fd(), this);
        m_isWatched = false;
        m_stream.reset();
    }
    m_outBuffer = QByteArray();
    m_outOffset = 0;
    qDebug() << "Disconnected From Host.";
    emit disconnectedFromHost();
    if (m_thread)
        m_thread->deliver(InboundItem::disconnected(this));
}

} // namespace tcp_connection_impl
