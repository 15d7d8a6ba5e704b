#pragma once

#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionReceiver.h"

#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QObject>

#include <functional>
#include <memory>

class QHostAddress;
class QTcpSocket;
class TlsServerContext;
class TurnOutbox;

namespace tcp_connection_impl {
class TcpSocketWorker;
}

namespace client_server_protocol {
class NetworkMessage;
}

// The owner of every client-protocol connection, indexed by connection id
// and by user session id; announces their creation and destruction and
// passes what they receive to its receiver. What its connections send
// leaves through its turn outbox. Main thread only.
class TcpConnectionPool : public QObject, public TcpConnectionReceiver
{
    Q_OBJECT

public:
    explicit TcpConnectionPool(QObject* parent = nullptr);
    // Deletes the remaining connections without announcing them.
    ~TcpConnectionPool() override;

    // Makes a connection for a connected plain socket, which it takes over.
    TcpConnection* addConnection(QTcpSocket* socket);
    // Makes the connection of a worker that already serves an accepted
    // socket on its thread.
    TcpConnection* addConnection(
        tcp_connection_impl::TcpSocketWorker* worker, const QHostAddress& peerAddress);
    // Takes an accepted descriptor over and hands it to a socket worker
    // thread, which runs the TLS handshake (with `tls`; null for plain TCP)
    // and decides by the first bytes what it speaks: a client-protocol
    // socket becomes a connection of this pool (connectionCreated), an HTTP
    // socket comes back through httpSocketAccepted. The main thread does no
    // TLS work for it.
    void acceptSocketDescriptor(qintptr descriptor, const std::shared_ptr<TlsServerContext>& tls);
    // The end of an accepted socket's routing: emits httpSocketAccepted, or
    // deletes the socket when nobody listens.
    void handOverHttpSocket(QTcpSocket* socket);
    // The session's connections, newest first; empty when none.
    TcpConnectionList tcpConnectionsByUserSessionId(const QByteArray& userSessionId) const;
    // The live connection with that id, or null.
    TcpConnection* tcpConnectionById(const QByteArray& connectionId) const;
    int tcpConnectionCount() const { return int(m_connectionsById.size()); }
    // Where everything the connections send waits for the end of the turn
    // and its commit (the pool's child).
    TurnOutbox* turnOutbox() const { return m_turnOutbox; }

    // Who handles what the connections receive: called for every message,
    // before networkMessage is emitted (which happens only when something
    // listens there).
    using NetworkMessageReceiver
        = std::function<void(const client_server_protocol::NetworkMessage&, TcpConnection*)>;
    void setNetworkMessageReceiver(NetworkMessageReceiver receiver) { m_receiver = std::move(receiver); }
    // From a connection: one received message.
    void deliverNetworkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection) override;
    // From a connection: what its client reported with the pings its worker
    // answered.
    void deliverRoundTripTimes(TcpConnection* connection, const QList<qint16>& roundTripTimes) override;
    // From a connection whose socket has gone: deletes it now, within the
    // turn that learnt of it.
    void connectionEnded(TcpConnection* connection) override;

signals:
    void connectionCreated(TcpConnection* connection);
    // Emitted after the connection is listed under its session id.
    void userSessionIdSet(TcpConnection* connection);
    // The connection is still listed by id and by session.
    void connectionIsAboutToBeDestroyed(TcpConnection* connection);
    // The connection is listed no more.
    void connectionDestroyed();
    void networkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection);
    // The round-trip times (milliseconds, oldest first) a connection's client
    // reported with the pings its worker answered; they arrive in batches,
    // at the latest a few seconds after the pings.
    void roundTripTimesReported(TcpConnection* connection, const QList<qint16>& roundTripTimes);
    // An accepted socket that speaks HTTP, already past its TLS handshake;
    // the receiver takes it over.
    void httpSocketAccepted(QTcpSocket* socket);

public slots:
    void onUserSessionIdSet(TcpConnection* connection);
    void onConnectionIsAboutToBeDestroyed(TcpConnection* connection);

private:
    TcpConnection* registerConnection(TcpConnection* connection);

    TurnOutbox* m_turnOutbox = nullptr;
    NetworkMessageReceiver m_receiver;
    QHash<QByteArray, TcpConnection*> m_connectionsById;
    // Values under one key come back newest first.
    QMultiHash<QByteArray, TcpConnection*> m_connectionsByUserSessionId;
};
