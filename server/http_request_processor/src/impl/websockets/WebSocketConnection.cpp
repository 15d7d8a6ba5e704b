#include "impl/websockets/WebSocketConnection.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "UserSession.h"

#include <QDebug>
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
    if (!events.isEmpty() && m_webSocket->bytesToWrite() > MaxUnsentBytes) {
        qWarning() << "WebSocket client does not read its events, closing it:" << m_webSocket->bytesToWrite()
                   << "bytes unsent";
        m_isDropped = true;
        m_webSocket->close(
            QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many unsent events"));
        // The close frame waits behind everything unsent, which this client
        // does not read: let the bytes go now.
        m_webSocket->abort();
    }
}

void WebSocketConnection::onUserSessionDestroyed()
{
    m_webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

} // namespace http_request_processor_impl
