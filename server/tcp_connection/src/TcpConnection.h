#pragma once

#include "NetworkMessagePointer.h"
#include "OutgoingNetworkMessage.h"
#include "RepeatedLogLimiter.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class TcpConnectionReceiver;
class TurnOutbox;

namespace tcp_connection_impl {
class TcpSocketWorker;
}

// The main-thread face of one client-protocol connection. The socket, the
// framing and the serialisation live on a socket worker thread; this object
// hands outgoing messages to its worker (with the turn's batch for that
// thread) and passes the messages the worker read to its pool's receiver
// (and to its own networkMessage signal where something listens there).
// What one connection is sent is written in the order of the calls.
// Owned by TcpConnectionPool; main thread only.
class TcpConnection : public QObject
{
    Q_OBJECT

public:
    // Takes over a connected plain socket (its descriptor and the bytes it
    // buffered) and starts a socket worker for it on a worker thread.
    TcpConnection(QTcpSocket* socket, QObject* parent);
    // The connection of a worker that already runs on its thread (an
    // accepted socket routed to the client protocol there).
    TcpConnection(
        tcp_connection_impl::TcpSocketWorker* worker, const QHostAddress& peerAddress, QObject* parent);
    ~TcpConnection() override;

    // 16 random bytes, the connection's key in the pool.
    const QByteArray& id() const { return m_id; }
    // -1 until a handshake has been handled.
    qint32 clientProtocolVersion() const { return m_clientProtocolVersion; }
    void setClientProtocolVersion(qint32 version) { m_clientProtocolVersion = version; }
    // Empty until the connection is bound to a user session.
    const QByteArray& userSessionId() const { return m_userSessionId; }
    // Binds the connection to a user session, once. Returns whether the
    // connection now belongs to that session: true when it was bound now or
    // already was to this very id; false, after a critical line, for an
    // empty id or when it already belongs to another session (which it
    // keeps). Emits userSessionIdSet only when it binds now; from then on
    // the worker answers the connection's pings itself.
    bool setUserSessionId(const QByteArray& userSessionId);
    // The socket's peer address, taken at construction.
    const QHostAddress& peerAddress() const { return m_peerAddress; }
    // From now on what the connection sends waits in the outbox for the end
    // of the turn (and its commit) instead of going to the worker at once;
    // the worker, too, is deleted through it. Set by the pool right after
    // construction; a connection without one sends at once.
    void setTurnOutbox(TurnOutbox* outbox);
    // Who gets what the connection receives (the pool that owns it, which
    // sets itself here; null: nobody).
    void setReceiver(TcpConnectionReceiver* receiver) { m_receiver = receiver; }

signals:
    // A message on its way to the worker (through the outbox when the
    // connection has one), which writes its frame; emitted only when
    // something listens.
    void sendToClientWithDeletionRequested(const OutgoingNetworkMessage& message);
    void userSessionIdSet(TcpConnection* connection);
    // A received message, after the pool's receiver has had it; emitted only
    // when something listens. It belongs to this connection and is freed
    // right after the emission returns: receivers copy what they keep.
    void networkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection);
    void disconnectedFromHost(TcpConnection* connection);
    // Emitted first thing in the destructor.
    void isAboutToBeDestroyed(TcpConnection* connection);

public slots:
    // Sends a copy of the message; the caller keeps its message.
    void sendToClient(const client_server_protocol::NetworkMessage& networkMessage);
    // Sends a message that may go to other connections too; its frame is
    // shared with them.
    void sendToClient(const OutgoingNetworkMessage& message);
    // Sends the message itself, which the caller gives up.
    void sendToClientWithDeletion(client_server_protocol::NetworkMessage* networkMessage);
    // A message the worker read: to the connection's receiver, then to this
    // connection's networkMessage.
    void onNetworkMessageCreated(const NetworkMessagePointer& networkMessage);
    // The socket has gone: emits disconnectedFromHost, then tells its
    // receiver, which ends it (deletes it) at once.
    void onDisconnectedFromHost();
    // What the client reported with the pings its worker answered, oldest
    // first: to the connection's receiver.
    void onRoundTripTimesReported(const QList<qint16>& roundTripTimes);

private:
    QByteArray m_id;
    qint32 m_clientProtocolVersion = -1;
    QByteArray m_userSessionId;
    tcp_connection_impl::TcpSocketWorker* m_worker = nullptr;
    QHostAddress m_peerAddress;
    QPointer<TurnOutbox> m_turnOutbox;
    TcpConnectionReceiver* m_receiver = nullptr;
    // What handling the peer's messages logs is bounded per connection.
    RepeatedLogLimiter m_logLimiter;
};
