/*
 * Filters, prunes and broadcasts over a list of connections it does not own. Each broadcast wraps
 * the message once and hands that same value to every connection, so the copy and its frames are
 * shared.
 */
#include "TcpConnectionList.h"

#include "OutgoingNetworkMessage.h"
#include "TcpConnection.h"

#include <QDebug>
#include <QSet>

TcpConnectionList TcpConnectionList::allByClientProtocolVersionRange(short minVersion, short maxVersion) const
{
    TcpConnectionList result;
    // Only connections that are kept get recorded, so a repeat that is out of range is skipped
    // without a line.
    QSet<const TcpConnection*> taken;
    for (TcpConnection* connection : *this) {
        if (!connection) {
            qCritical() << "The nullptr encountered while a Connection* expected.";
            continue;
        }
        if (taken.contains(connection)) {
            qCritical() << "Duplicate connection encountered. Ignored.";
            continue;
        }
        // The default -1 (no handshake yet) falls outside any range that starts at 0.
        const qint32 version = connection->clientProtocolVersion();
        if (version >= minVersion && version <= maxVersion) {
            taken.insert(connection);
            result.append(connection);
        }
    }
    return result;
}

void TcpConnectionList::removeAllByUserSessionId(const QByteArray& userSessionId)
{
    removeIf([&userSessionId](TcpConnection* connection) {
        if (!connection) {
            qCritical() << "The nullptr encountered while a Connection* expected.";
            return true;
        }
        return connection->userSessionId() == userSessionId;
    });
}

void TcpConnectionList::sendToAll(const client_server_protocol::NetworkMessage& networkMessage) const
{
    // The range 0 to 32767 spans every non-negative short, so only handshaken connections remain,
    // each once.
    const TcpConnectionList connections = allByClientProtocolVersionRange(0, 32767);
    if (!connections.isEmpty())
        connections.sendToEach(networkMessage);
}

void TcpConnectionList::sendToAll(const OutgoingNetworkMessage& message) const
{
    for (TcpConnection* connection : allByClientProtocolVersionRange(0, 32767))
        connection->sendToClient(message);
}

void TcpConnectionList::sendToEach(const client_server_protocol::NetworkMessage& networkMessage) const
{
    if (isEmpty())
        return;
    // Null entries are skipped but repeats are not: a connection listed twice is sent the message
    // twice.
    const OutgoingNetworkMessage message = OutgoingNetworkMessage::copyOf(networkMessage);
    for (TcpConnection* connection : *this) {
        if (connection)
            connection->sendToClient(message);
    }
}
