#include "TcpConnectionList.h"

#include "TcpConnection.h"

#include <QDebug>
#include <QSet>

TcpConnectionList TcpConnectionList::allByClientProtocolVersionRange(short minVersion, short maxVersion) const
{
    TcpConnectionList result;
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
    for (TcpConnection* connection : allByClientProtocolVersionRange(0, 32767))
        connection->sendToClient(networkMessage);
}
