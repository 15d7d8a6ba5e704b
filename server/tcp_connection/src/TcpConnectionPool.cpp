#include "TcpConnectionPool.h"

#include "TcpConnection.h"
#include "TurnOutbox.h"
#include "impl/TcpTransportHub.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTcpSocket>

using tcp_connection_impl::TcpTransportHub;

TcpConnectionPool::TcpConnectionPool(QObject* parent)
    : QObject(parent)
    , m_turnOutbox(new TurnOutbox(this))
{
    TcpTransportHub::instance()->registerPool(this);
}

TcpConnectionPool::~TcpConnectionPool()
{
    // Sockets still being set up for this pool are closed when they are
    // ready.
    TcpTransportHub::instance()->unregisterPool(this);
    // The children go after this body; they must not call back into a pool
    // that is no longer one. The outbox, the first child, goes first and
    // still hands over what it holds; the connections then delete their
    // workers themselves.
    const QList<TcpConnection*> connections = m_connectionsById.values();
    for (TcpConnection* connection : connections) {
        disconnect(connection, nullptr, this, nullptr);
        connection->setReceiver(nullptr);
    }
    m_connectionsById.clear();
    m_connectionsByUserSessionId.clear();
}

TcpConnection* TcpConnectionPool::addConnection(QTcpSocket* socket)
{
    return registerConnection(new TcpConnection(socket, this));
}

TcpConnection* TcpConnectionPool::addConnection(
    tcp_connection_impl::TcpSocketWorker* worker, const QHostAddress& peerAddress)
{
    return registerConnection(new TcpConnection(worker, peerAddress, this));
}

void TcpConnectionPool::acceptSocketDescriptor(
    qintptr descriptor, const std::shared_ptr<TlsServerContext>& tls)
{
    TcpTransportHub::instance()->accept(int(descriptor), tls, this);
}

void TcpConnectionPool::handOverHttpSocket(QTcpSocket* socket)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TcpConnectionPool::httpSocketAccepted))) {
        delete socket;
        return;
    }
    emit httpSocketAccepted(socket);
}

TcpConnection* TcpConnectionPool::registerConnection(TcpConnection* connection)
{
    connection->setTurnOutbox(m_turnOutbox);
    connection->setReceiver(this);
    m_connectionsById.insert(connection->id(), connection);
    connect(connection, &TcpConnection::userSessionIdSet, this, &TcpConnectionPool::onUserSessionIdSet);
    connect(connection, &TcpConnection::isAboutToBeDestroyed, this,
        &TcpConnectionPool::onConnectionIsAboutToBeDestroyed);
    emit connectionCreated(connection);
    return connection;
}

void TcpConnectionPool::deliverNetworkMessage(
    const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection)
{
    static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&TcpConnectionPool::networkMessage);
    if (!isSignalConnected(messageSignal)) {
        if (m_receiver)
            m_receiver(networkMessage, connection);
        return;
    }
    // Handling the message may end the connection (its session goes).
    const QPointer<TcpConnection> alive(connection);
    if (m_receiver)
        m_receiver(networkMessage, connection);
    if (alive)
        emit this->networkMessage(networkMessage, connection);
}

void TcpConnectionPool::deliverRoundTripTimes(TcpConnection* connection, const QList<qint16>& roundTripTimes)
{
    emit roundTripTimesReported(connection, roundTripTimes);
}

void TcpConnectionPool::connectionEnded(TcpConnection* connection)
{
    // Not on a later turn with every other connection that ended meanwhile:
    // thousands of clients going at once would all end in that one turn.
    // Each goes in the slice of the turn that learnt of it, and its end and
    // what that sets off count against that slice.
    delete connection;
}

TcpConnectionList TcpConnectionPool::tcpConnectionsByUserSessionId(const QByteArray& userSessionId) const
{
    // QMultiHash::values(key) lists the most recently inserted value first.
    return TcpConnectionList(m_connectionsByUserSessionId.values(userSessionId));
}

TcpConnection* TcpConnectionPool::tcpConnectionById(const QByteArray& connectionId) const
{
    return m_connectionsById.value(connectionId, nullptr);
}

void TcpConnectionPool::onUserSessionIdSet(TcpConnection* connection)
{
    m_connectionsByUserSessionId.insert(connection->userSessionId(), connection);
    emit userSessionIdSet(connection);
}

void TcpConnectionPool::onConnectionIsAboutToBeDestroyed(TcpConnection* connection)
{
    emit connectionIsAboutToBeDestroyed(connection);
    m_connectionsById.remove(connection->id());
    if (!connection->userSessionId().isEmpty())
        m_connectionsByUserSessionId.remove(connection->userSessionId(), connection);
    emit connectionDestroyed();
}
