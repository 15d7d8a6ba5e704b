#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <unordered_map>

class QTcpSocket;
class QWebSocket;
class SharedFrameWriter;
class UserSession;

namespace http_request_processor_impl {

// The frames of an event's texts, built once per distinct text for all the
// connections whose sockets take shared bytes (texts shared as one string
// make one frame): a server's frame is the same for every receiver.
class SharedTextFrames
{
public:
    // The bytes the framework's WebSocket writes for `text` as one text
    // message: null when it would split the message into several frames
    // (longer than `maxFrameSize`). `text` must outlive this object.
    const QByteArray& frameOf(const QString& text, qint64 maxFrameSize);
    // One final unmasked text frame holding `payload`.
    static QByteArray textFrame(const QByteArray& payload);

private:
    std::unordered_map<const QChar*, QByteArray> m_frames;
};

// One accepted WebSocket of the event channel: sends the JSON text messages
// the server hands it (the events its user may see; built and held for the
// turn's commit by the server, shared with the other connections that see
// the same), until the client goes or the session object is destroyed (then
// it closes with 1000). It never reads from the client. Owns the WebSocket.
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
    // The session's user, kept past the session's end.
    qint64 userId() const { return m_userId; }
    // Whether events are still sent: the session exists and the client was
    // not dropped for leaving too much unread.
    bool isOpen() const { return !m_userSession.isNull() && !m_isDropped; }

    // Writes the texts, in order, as one text message each; drops a client
    // that leaves too much unread. Nothing once the connection is not open.
    // With `frames`, a socket that takes shared bytes gets the frames built
    // there instead of its own copy.
    void sendTexts(const QList<QString>& texts, SharedTextFrames* frames = nullptr);
    // What waits to be sent: what the socket holds and, for a relayed TLS
    // socket, what its worker has not written yet.
    qint64 unsentBytes() const;
    // The socket the WebSocket runs on; not owned.
    void setTcpSocket(QTcpSocket* socket);

signals:
    void disconnected();

public slots:
    void onUserSessionDestroyed();

private:
    QWebSocket* m_webSocket;
    QPointer<UserSession> m_userSession;
    qint64 m_userId;
    // The socket under the WebSocket, owned by the library.
    QPointer<QTcpSocket> m_tcpSocket;
    // The same socket when it takes shared bytes; valid while m_tcpSocket is.
    SharedFrameWriter* m_sharedWriter = nullptr;
    bool m_isDropped = false;
};

} // namespace http_request_processor_impl
