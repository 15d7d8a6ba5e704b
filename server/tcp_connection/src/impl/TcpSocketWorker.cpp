#include "impl/TcpSocketWorker.h"

#include "HandshakeRequest.h"
#include "green_timer/GreenTimer.h"
#include "serialization/DataFrame.h"

#include <QDebug>
#include <QTcpSocket>

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

namespace tcp_connection_impl {

TcpSocketWorker::TcpSocketWorker(QTcpSocket* socket)
    : m_socket(socket)
{
    m_socket->setParent(this);
}

TcpSocketWorker::~TcpSocketWorker()
{
    // The socket dies with us as our child; its last signals must not reach
    // a half-destroyed worker.
    disconnect(m_socket, nullptr, this, nullptr);
}

void TcpSocketWorker::initInWorkerThread()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    m_pingTimer = new GreenTimer(this);
    m_pingTimer->setSingleShot(true);
    m_pingTimer->setInterval(PingTimeoutMillis);
    connect(m_pingTimer, &GreenTimer::timeout, this, &TcpSocketWorker::onPingTimeout);
    m_pingTimer->start();

    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocketWorker::onSocketReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpSocketWorker::onSocketDisconnectedFromHost);
    // A TLS peer that ends the session with close_notify may leave the TCP
    // connection open; the socket then only reports it as this error. It is
    // an end like a FIN, not something to wait out for the ping time-out.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError || m_isDisconnectionReported)
            return;
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onSocketDisconnectedFromHost();
    });

    // The bytes peeked while the socket was routed are already buffered and
    // announce themselves with no further readyRead. A peer that went away
    // during the hand-over did so while nobody listened.
    auto* firstRead = new GreenTimer(this);
    firstRead->setSingleShot(true);
    connect(firstRead, &GreenTimer::timeout, this, [this, firstRead] {
        firstRead->deleteLater();
        onSocketReadyRead();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onSocketDisconnectedFromHost();
    });
    firstRead->start(0);
}

void TcpSocketWorker::onSocketReadyRead()
{
    if (m_isDisconnectionReported)
        return;
    // Any bytes at all are a sign of life.
    m_pingTimer->start();
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    const ThreadLogGateScope logGate(&m_logLimiter);
    const QList<QByteArray> payloads = m_inputBuffer.append(bytes);
    for (const QByteArray& payload : payloads)
        handlePayload(payload);
    if (m_inputBuffer.overflowed()) {
        qCritical() << "No intact data frame in the last" << TcpInputBuffer::MaxUnframedBytes
                    << "bytes received. Closing the connection.";
        m_inputBuffer.clear();
        abortConnection();
    }
}

void TcpSocketWorker::handlePayload(const QByteArray& payload)
{
    NetworkMessage* created = NetworkMessage::createFromByteArray(payload);
    if (!created) {
        qCritical() << "Cannot create NetworkMessage from DataFrame.";
        return;
    }
    const NetworkMessagePointer message(created);
    if (message->type() == NetworkMessageType::HandshakeRequest) {
        // Set before the handshake's response can be written, so that the
        // response is compressed already.
        m_isCompressionEnabled = static_cast<const HandshakeRequest&>(*message).isCompressionSupportedByClient();
    }
    emit networkMessageCreated(message);
}

void TcpSocketWorker::sendToClientWithDeletion(const NetworkMessagePointer& message)
{
    if (!message)
        return;
    const QByteArray bytes = message->toByteArray(m_isCompressionEnabled);
    // A peer drops a frame longer than this; sending it would cost the
    // bandwidth and lose the message all the same.
    if (bytes.size() > TcpInputBuffer::MaxPayloadSize) {
        qCritical() << "Unable to send networkMessage to client because its size" << bytes.size()
                    << "exceeds the frame limit of" << TcpInputBuffer::MaxPayloadSize << "bytes:"
                    << message->type().name();
        return;
    }
    // The socket buffers whatever it is offered, so the bytes it still holds
    // count as well: a peer that stops reading must not grow our memory.
    const qint64 waiting = m_outBuffer.size() + m_socket->bytesToWrite();
    if (waiting + DataFrame::HeaderSize + bytes.size() > MaxOutBufferSize) {
        qCritical() << "Unable to send networkMessage to client because m_outBuffer is full.";
        return;
    }
    m_outBuffer.append(DataFrame(bytes).toByteArray());
    flushOutBuffer();
}

void TcpSocketWorker::flushOutBuffer()
{
    if (m_outBuffer.isEmpty())
        return;
    const qint64 written = m_socket->write(m_outBuffer);
    if (written < 0) {
        qCritical() << "QTcpSocket write error.";
        return;
    }
    if (written >= m_outBuffer.size()) {
        // clear, not remove: an idle connection keeps no capacity.
        m_outBuffer.clear();
    } else {
        m_outBuffer.remove(0, written);
        qDebug() << "Not all data has been sent to the client. Another flushOutBuffer call will be made.";
        if (!m_flushRetryTimer) {
            m_flushRetryTimer = new GreenTimer(this);
            m_flushRetryTimer->setSingleShot(true);
            connect(m_flushRetryTimer, &GreenTimer::timeout, this, &TcpSocketWorker::flushOutBuffer);
        }
        if (!m_flushRetryTimer->isActive())
            m_flushRetryTimer->start(FlushRetryMillis);
    }
    m_socket->flush();
}

void TcpSocketWorker::onPingTimeout()
{
    qDebug() << "Ping timeout.";
    m_inputBuffer.clear();
    m_outBuffer.clear();
    abortConnection();
}

void TcpSocketWorker::abortConnection()
{
    m_socket->abort();
    // abort reports through disconnected only when the socket was connected.
    onSocketDisconnectedFromHost();
}

void TcpSocketWorker::onSocketDisconnectedFromHost()
{
    if (m_isDisconnectionReported)
        return;
    m_isDisconnectionReported = true;
    if (m_pingTimer)
        m_pingTimer->stop();
    qDebug() << "Disconnected From Host.";
    emit disconnectedFromHost();
}

} // namespace tcp_connection_impl
