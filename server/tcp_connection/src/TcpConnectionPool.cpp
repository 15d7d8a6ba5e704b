#include "TcpConnectionPool.h"

#include "TcpConnection.h"
#include "TurnOutbox.h"

TcpConnectionPool::TcpConnectionPool(QObject* parent)
    : QObject(parent)
    , m_turnOutbox(new TurnOutbox(this))
{
}

TcpConnectionPool::~TcpConnectionPool()
{
    // The children go after this body; they must not call back into a pool
    // that is no longer one. The outbox, the first child, goes first and
    // still hands over what it holds; the connections then delete their
    // workers themselves.
    const QList<TcpConnection*> connections = m_connectionsById.values();
    for (TcpConnection* connection : connections)
        disconnect(connection, nullptr, this, nullptr);
    m_connectionsById.clear();
    m_connectionsByUserSessionId.clear();
}

TcpConnection* TcpConnectionPool::addConnection(QTcpSocket* socket)
{
    auto* connection = new TcpConnection(socket, this);
    connection->setTurnOutbox(m_turnOutbox);
    m_connectionsById.insert(connection->id(), connection);
    connect(connection, &TcpConnection::networkMessage, this, &TcpConnectionPool::networkMessage);
    connect(connection, &TcpConnection::disconnectedFromHost, connection, &QObject::deleteLater);
    connect(connection, &TcpConnection::userSessionIdSet, this, &TcpConnectionPool::onUserSessionIdSet);
    connect(connection, &TcpConnection::isAboutToBeDestroyed, this,
            &TcpConnectionPool::onConnectionIsAboutToBeDestroyed);
    emit connectionCreated(connection);
    return connection;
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
