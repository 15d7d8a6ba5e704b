#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>

class QTcpSocket;
class QTimer;

namespace http_request_processor_impl {

// Tells WebSocket upgrades on the event path from plain HTTP requests by the
// socket's first bytes, "GET <path> ", which it only peeks at: the new owner
// reads them again. Each socket is decided once. Main thread only.
class SocketTypeDetector : public QObject
{
    Q_OBJECT

public:
    // How long a socket may stay undecided, as the server core allows for
    // its first bytes.
    static constexpr int UndecidedLimitMillis = 10000;

    enum class Decision
    {
        Undecided,
        Http,
        WebSocket
    };

    SocketTypeDetector(const QString& eventPath, QObject* parent);
    ~SocketTypeDetector() override;

    // "GET " + path + " ".
    const QByteArray& prefix() const { return m_prefix; }
    // The decision on the bytes buffered so far: undecided only while they
    // are a proper beginning of the prefix.
    Decision decide(const QByteArray& firstBytes) const;

    // Watches the socket until its decision, holding it meanwhile; a socket
    // that disconnects or stays undecided past the limit is deleted.
    void detect(QTcpSocket* socket);

signals:
    void newTcpSocketConnection(QTcpSocket* socket);
    void newWebSocketConnection(QTcpSocket* socket);

private:
    void check(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    // Stops watching; the socket is the caller's from here on.
    void release(QTcpSocket* socket);

    QByteArray m_prefix;
    QHash<QTcpSocket*, QTimer*> m_undecided;
};

} // namespace http_request_processor_impl
