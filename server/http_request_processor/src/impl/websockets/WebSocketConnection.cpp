#include "impl/websockets/WebSocketConnection.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnectionPool.h"
#include "TurnOutbox.h"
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
    // Direct: the events are built from the state the change left, inside
    // its emission; they leave with the turn's other output, after its commit.
    connect(userSession->server()->engine(), &Engine::engineEvent, this, &WebSocketConnection::onEngineEvent,
        Qt::DirectConnection);
}

WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::onEngineEvent(const EngineEvent& event)
{
    if (m_userSession.isNull() || m_isDropped) {
        return;
    }
    JsonEventList events = m_jsonEventBuilder.build(event);
    if (events.isEmpty()) {
        return;
    }
    HalvetServer* server = m_userSession->server();
    TcpConnectionPool* pool = server ? server->tcpConnectionPool() : nullptr;
    TurnOutbox* outbox = pool ? pool->turnOutbox() : nullptr;
    if (!outbox) {
        sendEvents(events);
        return;
    }
    // Events of a turn whose writes are undone tell of changes that never
    // happened: they are dropped. The actions run in the order they were
    // held, so this socket's events keep theirs.
    outbox->whenCommitted(this, [this, events = std::move(events)](bool committed) {
        if (committed) {
            sendEvents(events);
        }
    });
}

void WebSocketConnection::sendEvents(const JsonEventList& events)
{
    // A session that ended in the same turn closes this socket: what it was
    // told before is not sent after.
    if (m_isDropped || m_userSession.isNull()) {
        return;
    }
    for (const JsonEvent& jsonEvent : events) {
        m_webSocket->sendTextMessage(jsonEvent.toJson());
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
