#include "impl/websockets/WebSocketServer.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TcpConnectionPool.h"
#include "TurnOutbox.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "impl/HalvetUserSessionIdCookie.h"
#include "impl/websockets/JsonEventFanout.h"
#include "impl/websockets/WebSocketConnection.h"
#include "misc/UntrustedIntakeSocket.h"

#include <QDebug>
#include <QNetworkCookie>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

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
                // Its peer proved who it is by the cookie, as a request does
                // by its credentials: its bytes are no longer held to the
                // bound of the connections that have not signed in.
                if (auto* intake = dynamic_cast<UntrustedIntakeSocket*>(socket)) {
                    intake->markPeerTrusted();
                }
                m_handshakingSockets.removeAt(i);
                break;
            }
        }
        connect(connection, &WebSocketConnection::disconnected, this,
            [this, connection] { removeConnection(connection); });
        connect(session, &QObject::destroyed, connection, &WebSocketConnection::onUserSessionDestroyed);
        m_connections.insert(connection);
        m_connectionsByUserId[connection->userId()].append(connection);
        listenToEngine(session->server()->engine());
    }
}

void WebSocketServer::removeConnection(WebSocketConnection* connection)
{
    if (!m_connections.remove(connection)) {
        return;
    }
    const auto it = m_connectionsByUserId.find(connection->userId());
    if (it != m_connectionsByUserId.end()) {
        it->removeOne(connection);
        if (it->isEmpty()) {
            m_connectionsByUserId.erase(it);
        }
    }
    connection->deleteLater();
}

void WebSocketServer::listenToEngine(Engine* engine)
{
    if (m_engine) {
        Q_ASSERT(m_engine == engine);
        return;
    }
    m_engine = engine;
    // The watcher refreshes its kept names in its own slot: connected
    // before this one, the names a room form shows are those after the
    // change, not before it.
    RoomsDisplayNamesWatcher::instance(engine);
    // Direct: the texts are built from the state the change left, inside its
    // emission; they leave with the turn's other output, after its commit.
    connect(engine, &Engine::engineEvent, this, &WebSocketServer::onEngineEvent, Qt::DirectConnection);
}

void WebSocketServer::onEngineEvent(const EngineEvent& event)
{
    Q_ASSERT(thread() == QThread::currentThread());
    if (m_connectionsByUserId.isEmpty()) {
        return;
    }
    JsonEventFanout fanout(m_engine, event);
    const QList<qint64>& concerned = fanout.concernedUserIds();
    if (concerned.isEmpty()) {
        return;
    }
    struct Delivery
    {
        QPointer<WebSocketConnection> connection;
        QList<QString> texts;
    };
    auto deliveries = std::make_shared<std::vector<Delivery>>();
    const auto addUser = [&](qint64 userId, const QList<WebSocketConnection*>& connections) {
        QList<QString> texts;
        bool isBuilt = false;
        for (WebSocketConnection* connection : connections) {
            if (!connection->isOpen()) {
                continue;
            }
            if (!isBuilt) {
                texts = fanout.textsFor(userId);
                isBuilt = true;
            }
            if (texts.isEmpty()) {
                return;
            }
            deliveries->push_back({ QPointer<WebSocketConnection>(connection), texts });
        }
    };
    // Walk the smaller side: a room's members among many connected users,
    // or few connected users against a large room.
    if (concerned.size() <= m_connectionsByUserId.size()) {
        for (const qint64 userId : concerned) {
            const auto it = m_connectionsByUserId.constFind(userId);
            if (it != m_connectionsByUserId.constEnd()) {
                addUser(userId, it.value());
            }
        }
    } else {
        for (auto it = m_connectionsByUserId.cbegin(); it != m_connectionsByUserId.cend(); ++it) {
            if (std::binary_search(concerned.begin(), concerned.end(), it.key())) {
                addUser(it.key(), it.value());
            }
        }
    }
    if (deliveries->empty()) {
        return;
    }
    const auto send = [deliveries] {
        // Each distinct text is framed once for all its receivers.
        SharedTextFrames frames;
        for (const Delivery& delivery : *deliveries) {
            if (WebSocketConnection* connection = delivery.connection.data()) {
                connection->sendTexts(delivery.texts, &frames);
            }
        }
    };
    TcpConnectionPool* pool = m_server ? m_server->tcpConnectionPool() : nullptr;
    TurnOutbox* outbox = pool ? pool->turnOutbox() : nullptr;
    if (!outbox) {
        send();
        return;
    }
    // Events of a turn whose writes are undone tell of changes that never
    // happened: they are dropped. The actions run in the order they were
    // held, so each socket's events keep theirs.
    outbox->whenCommitted(this, [send](bool committed) {
        if (committed) {
            send();
        }
    });
}

} // namespace http_request_processor_impl
