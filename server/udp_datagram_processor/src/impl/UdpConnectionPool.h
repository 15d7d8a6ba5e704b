#pragma once

#include "impl/UdpConnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

namespace udp_datagram_processor_impl {

// The relay's UdpConnections, one per user session, found by session id, by
// the session id hash that opens every incoming datagram, and by user. A
// connection is in all three indexes or in none. Owns its connections; UDP
// thread only.
class UdpConnectionPool : public QObject
{
    Q_OBJECT

public:
    // Audio channel ids come from `counter`, which must outlive the pool.
    explicit UdpConnectionPool(AudioChannelIdCounter* counter, QObject* parent = nullptr);
    ~UdpConnectionPool() override;

    // A new connection with the next audio channel id. When the session has
    // one already: critical line, and the existing one stays as it is (no
    // id is used up).
    void createUdpConnection(
        qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash);
    // Forgets and deletes the session's connection; the user's other
    // connections stay. Critical line when there is none.
    void deleteUdpConnectionByUserSessionId(const QByteArray& userSessionId);

    // Null when there is none.
    UdpConnection* udpConnectionByUserSessionIdHash(const QByteArray& hash) const
    {
        return m_byHash.value(hash);
    }
    UdpConnection* udpConnectionByUserSessionId(const QByteArray& userSessionId) const
    {
        return m_bySession.value(userSessionId);
    }
    // Empty when the user has none; oldest first.
    QList<UdpConnection*> udpConnectionsByUserId(qint64 userId) const { return m_byUser.value(userId); }
    // The same without copying the list: null when the user has none.
    const QList<UdpConnection*>* findUdpConnectionsByUserId(qint64 userId) const;

    qsizetype size() const { return m_bySession.size(); }

private:
    AudioChannelIdCounter* m_counter;
    QHash<QByteArray, UdpConnection*> m_bySession;
    QHash<QByteArray, UdpConnection*> m_byHash;
    QHash<qint64, QList<UdpConnection*>> m_byUser;
};

} // namespace udp_datagram_processor_impl
