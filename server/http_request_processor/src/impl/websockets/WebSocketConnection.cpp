#include "impl/websockets/WebSocketConnection.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "UserSession.h"

#include <QDebug>
#include <QSslSocket>
#include <QWebSocket>

namespace http_request_processor_impl {

WebSocketConnection::WebSocketConnection(QWebSocket* webSocket, UserSession* userSession, QObject* parent)
    : QObject(parent)
    , m_webSocket(webSocket)
    , m_userSession(userSession)
    , m_jsonEventBuilder(userSession)
{
    m_webSocket->setParent(this);
    connect(m_webSocket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
    // Direct: the events are queued into the socket before the change's
    // request is answered.
    connect(userSession->server()->engine(), &Engine::engineEvent, this, &WebSocketConnection::onEngineEvent,
        Qt::DirectConnection);
}

WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::onEngineEvent(const EngineEvent& event)
{
    if (m_userSession.isNull() || m_isDropped) {
        return;
    }
    const JsonEventList events = m_jsonEventBuilder.build(event);
    for (const JsonEvent& jsonEvent : events) {
        m_webSocket->sendTextMessage(jsonEvent.toJson());
    }
    const qint64 unsent = events.isEmpty() ? 0 : unsentBytes();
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
