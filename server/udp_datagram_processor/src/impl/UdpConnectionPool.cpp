#include "impl/UdpConnectionPool.h"

#include <QDebug>

namespace udp_datagram_processor_impl {

UdpConnectionPool::UdpConnectionPool(AudioChannelIdCounter* counter, QObject* parent)
    : QObject(parent)
    , m_counter(counter)
{
}

UdpConnectionPool::~UdpConnectionPool()
{
    qDeleteAll(m_bySession);
}

void UdpConnectionPool::createUdpConnection(
    qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash)
{
    if (m_bySession.contains(userSessionId)) {
        qCritical() << "This UdpConnectionPool contains UdpConnection with given userSessionId";
        return;
    }
    auto* connection = new UdpConnection(userId, userSessionId, userSessionIdHash, m_counter->next());
    m_bySession.insert(userSessionId, connection);
    // Two sessions whose ids hash alike cannot both be found by their
    // datagrams; the newer one wins, as each index holds one connection.
    m_byHash.insert(userSessionIdHash, connection);
    m_byUser[userId].append(connection);
}

void UdpConnectionPool::deleteUdpConnectionByUserSessionId(const QByteArray& userSessionId)
{
    UdpConnection* connection = m_bySession.take(userSessionId);
    if (!connection) {
        qCritical() << "UdpConnection not found by userSessionId";
        return;
    }
    const auto hashEntry = m_byHash.constFind(connection->userSessionIdHash());
    if (hashEntry != m_byHash.cend() && hashEntry.value() == connection)
        m_byHash.erase(hashEntry);
    const auto userEntry = m_byUser.find(connection->userId());
    if (userEntry != m_byUser.end()) {
        userEntry->removeOne(connection);
        if (userEntry->isEmpty())
            m_byUser.erase(userEntry);
    }
    delete connection;
}

const QList<UdpConnection*>* UdpConnectionPool::findUdpConnectionsByUserId(qint64 userId) const
{
    const auto entry = m_byUser.constFind(userId);
    return entry == m_byUser.cend() ? nullptr : &entry.value();
}

} // namespace udp_datagram_processor_impl
