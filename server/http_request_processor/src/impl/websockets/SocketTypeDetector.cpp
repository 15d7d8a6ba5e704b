#include "impl/websockets/SocketTypeDetector.h"

#include <QTcpSocket>
#include <QTimer>

namespace http_request_processor_impl {

SocketTypeDetector::SocketTypeDetector(const QString& eventPath, QObject* parent)
    : QObject(parent)
    , m_prefix("GET " + eventPath.toUtf8() + ' ')
{
}

SocketTypeDetector::~SocketTypeDetector()
{
    // Sockets still undecided have no other owner.
    const QList<QTcpSocket*> sockets = m_undecided.keys();
    for (QTcpSocket* socket : sockets) {
        release(socket);
        delete socket;
    }
}

SocketTypeDetector::Decision SocketTypeDetector::decide(const QByteArray& firstBytes) const
{
    if (firstBytes.size() >= m_prefix.size()) {
        return firstBytes.startsWith(m_prefix) ? Decision::WebSocket : Decision::Http;
    }
    // Bytes that can no longer grow into the prefix are plain HTTP now;
    // waiting for more would leave a short request unanswered.
    return m_prefix.startsWith(firstBytes) ? Decision::Undecided : Decision::Http;
}

void SocketTypeDetector::detect(QTcpSocket* socket)
{
    if (!socket || m_undecided.contains(socket)) {
        return;
    }
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    m_undecided.insert(socket, limit);
    connect(limit, &QTimer::timeout, this, [this, socket] { drop(socket); });
    limit->start(UndecidedLimitMillis);

    // Queued: the check runs from the event loop, never inside the emission
    // that announced the data.
    connect(
        socket, &QTcpSocket::readyRead, this, [this, socket] { check(socket); }, Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); }, Qt::QueuedConnection);
    connect(socket, &QObject::destroyed, this, [this, socket] { release(socket); });
    // The server core has peeked at the first bytes already: without this
    // nothing would look at them until more arrive, which may be never.
    if (socket->bytesAvailable() > 0) {
        emit socket->readyRead();
    }
}

void SocketTypeDetector::check(QTcpSocket* socket)
{
    if (!m_undecided.contains(socket)) {
        return;
    }
    const Decision decision = decide(socket->peek(m_prefix.size()));
    if (decision == Decision::Undecided) {
        return;
    }
    release(socket);
    if (decision == Decision::WebSocket) {
        emit newWebSocketConnection(socket);
    } else {
        emit newTcpSocketConnection(socket);
    }
}

void SocketTypeDetector::drop(QTcpSocket* socket)
{
    if (!m_undecided.contains(socket)) {
        return;
    }
    release(socket);
    socket->abort();
    socket->deleteLater();
}

void SocketTypeDetector::release(QTcpSocket* socket)
{
    QTimer* limit = m_undecided.take(socket);
    if (!limit) {
        return;
    }
    limit->deleteLater();
    disconnect(socket, nullptr, this, nullptr);
}

} // namespace http_request_processor_impl
