#pragma once

#include <QByteArray>
#include <QList>

class OutgoingNetworkMessage;
class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
}

// A list of connections, not owning them, in the order it was built: the
// form in which the server passes sets of connections around. Main thread
// only, like the connections.
class TcpConnectionList : public QList<TcpConnection*>
{
public:
    using QList<TcpConnection*>::QList;
    TcpConnectionList() = default;
    TcpConnectionList(const QList<TcpConnection*>& connections)
        : QList<TcpConnection*>(connections)
    {
    }

    // The connections whose client protocol version lies within the bounds
    // (both included), in list order, each once. Null entries and repeats
    // are skipped with a critical line.
    TcpConnectionList allByClientProtocolVersionRange(short minVersion, short maxVersion) const;
    // Removes, in place, every connection bound to that user session (and
    // every null entry, with a critical line).
    void removeAllByUserSessionId(const QByteArray& userSessionId);
    // Sends the message to every connection that has completed its
    // handshake; the others get nothing. One copy of the message and one
    // frame per compression form serve them all.
    void sendToAll(const client_server_protocol::NetworkMessage& networkMessage) const;
    void sendToAll(const OutgoingNetworkMessage& message) const;
    // Sends the message to every connection of the list, in list order,
    // whether or not it has completed its handshake; shared as above.
    void sendToEach(const client_server_protocol::NetworkMessage& networkMessage) const;
};
