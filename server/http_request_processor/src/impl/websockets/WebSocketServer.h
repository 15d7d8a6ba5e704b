#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QWebSocketServer>

class Engine;
class EngineEvent;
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
//
// It also fans the engine's events out to the connections: it keeps them by
// user, and for each engine event asks only the users the event concerns
// (the members of its rooms, or the users it names), builds each distinct
// JSON text once (JsonEventFanout) and hands the connections the shared
// texts once the turn's writes are committed (never for a rolled-back turn),
// in the order of the events.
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
    // The open connections of the user, in the order they were admitted.
    QList<WebSocketConnection*> connectionsOfUser(qint64 userId) const
    {
        return m_connectionsByUserId.value(userId);
    }

public slots:
    // Takes the socket over; its buffered bytes are read at once.
    void takeConnection(QTcpSocket* socket);
    void onNewConnection();
    // Builds the event's texts for the open connections it concerns and
    // holds them for the turn's commit.
    void onEngineEvent(const EngineEvent& event);

private:
    // Starts listening to the engine (once): the room display names are
    // watched first, so a renamed room's form already has its new name.
    void listenToEngine(Engine* engine);
    void removeConnection(WebSocketConnection* connection);

    HalvetServer* m_server;
    QSet<WebSocketConnection*> m_connections;
    // The same connections by their user id.
    QHash<qint64, QList<WebSocketConnection*>> m_connectionsByUserId;
    Engine* m_engine = nullptr;
    // Sockets in their handshake: the library does not tell which socket a
    // new WebSocket runs on, and the connection needs it to see the TLS
    // backlog.
    QList<QPointer<QTcpSocket>> m_handshakingSockets;
};

} // namespace http_request_processor_impl
