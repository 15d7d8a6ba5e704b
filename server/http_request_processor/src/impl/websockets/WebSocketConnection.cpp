#include "impl/websockets/WebSocketConnection.h"

#include "UserSession.h"

#include <QDebug>
#include <QSslSocket>
#include <QThread>
#include <QWebSocket>

namespace http_request_processor_impl {

WebSocketConnection::WebSocketConnection(QWebSocket* webSocket, UserSession* userSession, QObject* parent)
    : QObject(parent)
    , m_webSocket(webSocket)
    , m_userSession(userSession)
    , m_userId(userSession->userId())
{
    m_webSocket->setParent(this);
    connect(m_webSocket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
}

WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::sendTexts(const QList<QString>& texts)
{
    Q_ASSERT(thread() == QThread::currentThread());
    // A session that ended in the same turn closes this socket: what it was
    // told before is not sent after.
    if (!isOpen()) {
        return;
    }
    for (const QString& text : texts) {
        m_webSocket->sendTextMessage(text);
    }
    const qint64 unsent = unsentBytes();
    if (unsent > MaxUnsentBytes) {
        qWarning() << "WebSocket client does not read its events, closing it:" << unsent << "bytes unsent";
        m_isDropped = true;
        m_webSocket->close(
            QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many unsent events"));
        // The close frame waits behind everything unsent, which this client
        // does not read: let the bytes go now.
        m_webSocket->abort();
    }
}

qint64 WebSocketConnection::unsentBytes() const
{
    qint64 unsent = m_webSocket->bytesToWrite();
    // The framework's TLS socket encrypts at once: its backlog lies below
    // its own buffer. A socket over a session the workers set up keeps its
    // whole backlog in its own buffer, counted above.
    if (auto* sslSocket = qobject_cast<QSslSocket*>(m_tcpSocket.data())) {
        unsent += sslSocket->encryptedBytesToWrite();
    }
    return unsent;
}

void WebSocketConnection::onUserSessionDestroyed()
{
    m_webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

} // namespace http_request_processor_impl
