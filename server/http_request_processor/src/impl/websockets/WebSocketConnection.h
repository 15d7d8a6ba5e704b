#pragma once

#include "impl/websockets/JsonEventBuilder.h"

#include <QObject>
#include <QPointer>

class EngineEvent;
class QTcpSocket;
class QWebSocket;
class UserSession;

namespace http_request_processor_impl {

// One accepted WebSocket of the event channel: sends each engine event its
// user may see as JSON text messages, built inside the engine's emission and
// sent once the turn's writes are committed (never for a rolled-back turn),
// until the client goes or the session object is destroyed (then it closes
// with 1000). It never reads from the client. Owns the WebSocket.
class WebSocketConnection : public QObject
{
    Q_OBJECT

public:
    // Bytes the client may leave unread before it is dropped, the same
    // bound as the client protocol's out-buffer: a client that stops
    // reading must not grow the server without end.
    static constexpr qint64 MaxUnsentBytes = 41943040;

    // `userSession` must not be null.
    WebSocketConnection(QWebSocket* webSocket, UserSession* userSession, QObject* parent);
    ~WebSocketConnection() override;

    QWebSocket* webSocket() const { return m_webSocket; }
    // What waits to be sent: the WebSocket's own buffer and, under TLS, the
    // encrypted bytes the kernel has not taken yet.
    qint64 unsentBytes() const;
    // The socket the WebSocket runs on; not owned.
    void setTcpSocket(QTcpSocket* socket) { m_tcpSocket = socket; }

signals:
    void disconnected();

public slots:
    void onEngineEvent(const EngineEvent& event);
    void onUserSessionDestroyed();

private:
    // Writes the events into the socket; drops a client that leaves too much
    // unread.
    void sendEvents(const JsonEventList& events);

    QWebSocket* m_webSocket;
    QPointer<UserSession> m_userSession;
    JsonEventBuilder m_jsonEventBuilder;
    // The socket under the WebSocket, owned by the library.
    QPointer<QTcpSocket> m_tcpSocket;
    bool m_isDropped = false;
};

} // namespace http_request_processor_impl
