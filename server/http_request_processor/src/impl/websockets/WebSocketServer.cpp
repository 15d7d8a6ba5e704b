#include "impl/websockets/WebSocketServer.h"

#include "HalvetServer.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "impl/HalvetUserSessionIdCookie.h"
#include "impl/websockets/WebSocketConnection.h"

#include <QDebug>
#include <QNetworkCookie>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace http_request_processor_impl {

namespace {

// A refused client that never answers the close frame is cut off after this.
constexpr int RefusedCloseLimitMillis = 10000;

} // namespace

WebSocketServer::WebSocketServer(HalvetServer* server, QObject* parent)
    : QWebSocketServer(QStringLiteral("Halvet WebSocket Server"), QWebSocketServer::SecureMode, parent)
    , m_server(server)
{
    connect(this, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
}

WebSocketServer::~WebSocketServer() = default;

void WebSocketServer::takeConnection(QTcpSocket* socket)
{
    m_handshakingSockets.append(QPointer<QTcpSocket>(socket));
    handleConnection(socket);
    // The library reads on readyRead only; the request line and headers may
    // all be buffered already, having been peeked at, and no more may come.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(
            socket, [socket] { emit socket->readyRead(); }, Qt::QueuedConnection);
    }
}

UserSession* WebSocketServer::authenticate(QWebSocket* webSocket) const
{
    const QList<QNetworkCookie> cookies
        = webSocket->request().header(QNetworkRequest::CookieHeader).value<QList<QNetworkCookie>>();
    UserSessionPool* pool = m_server ? m_server->userSessionPool() : nullptr;
    for (const QNetworkCookie& cookie : cookies) {
        if (QString::fromUtf8(cookie.name()) != HalvetUserSessionIdCookie::cookieName()) {
            continue;
        }
        const QString value = QString::fromUtf8(cookie.value());
        QByteArray userSessionId;
        if (!HalvetUserSessionIdCookie::decodeValue(value, &userSessionId)) {
            qCritical() << "Cannot parse userSessionIdHex: a value of" << value.size() << "characters";
            return nullptr;
        }
        if (UserSession* session = pool ? pool->userSessionByUserSessionId(userSessionId) : nullptr) {
            return session;
        }
    }
    return nullptr;
}

void WebSocketServer::onNewConnection()
{
    while (QWebSocket* webSocket = nextPendingConnection()) {
        UserSession* session = authenticate(webSocket);
        if (!session) {
            m_handshakingSockets.removeIf([&](const QPointer<QTcpSocket>& socket) {
                return socket.isNull()
                    || (socket->peerPort() == webSocket->peerPort()
                        && socket->peerAddress() == webSocket->peerAddress());
            });
            connect(webSocket, &QWebSocket::disconnected, webSocket, &QObject::deleteLater);
            webSocket->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Authentication failed"));
            QTimer::singleShot(RefusedCloseLimitMillis, webSocket, &QWebSocket::abort);
            continue;
        }
        auto* connection = new WebSocketConnection(webSocket, session, this);
        m_handshakingSockets.removeIf([](const QPointer<QTcpSocket>& socket) { return socket.isNull(); });
        for (qsizetype i = 0; i < m_handshakingSockets.size(); ++i) {
            QTcpSocket* socket = m_handshakingSockets.at(i);
            if (socket->peerPort() == webSocket->peerPort()
                && socket->peerAddress() == webSocket->peerAddress()) {
                connection->setTcpSocket(socket);
                m_handshakingSockets.removeAt(i);
                break;
            }
        }
        connect(connection, &WebSocketConnection::disconnected, this, [this, connection] {
            if (m_connections.remove(connection)) {
                connection->deleteLater();
            }
        });
        connect(session, &QObject::destroyed, connection, &WebSocketConnection::onUserSessionDestroyed);
        m_connections.insert(connection);
    }
}

} // namespace http_request_processor_impl
