#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QWebSocketServer>

class HalvetServer;
class QWebSocket;
class UserSession;

namespace http_request_processor_impl {

class WebSocketConnection;

// The event channel's WebSocket server: never listens; takes over sockets
// the detector hands it (already TLS), completes the handshake through the
// library, admits a client by its session cookie (any client type's
// session) and keeps one connection per admitted client. Refused clients
// are closed with 1008 "Authentication failed". Main thread only.
class WebSocketServer : public QWebSocketServer
{
    Q_OBJECT

public:
    WebSocketServer(HalvetServer* server, QObject* parent);
    ~WebSocketServer() override;

    // The session named by the upgrade request's first "HalvetUserSessionId"
    // cookie that names one; null without such a cookie. A value that is not
    // hexadecimal ends the search (logged by its length only: it is a
    // credential).
    UserSession* authenticate(QWebSocket* webSocket) const;

    qsizetype connectionCount() const { return m_connections.size(); }

public slots:
    // Takes the socket over; its buffered bytes are read at once.
    void takeConnection(QTcpSocket* socket);
    void onNewConnection();

private:
    HalvetServer* m_server;
    QSet<WebSocketConnection*> m_connections;
    // Sockets in their handshake: the library does not tell which socket a
    // new WebSocket runs on, and the connection needs it to see the TLS
    // backlog.
    QList<QPointer<QTcpSocket>> m_handshakingSockets;
};

} // namespace http_request_processor_impl
