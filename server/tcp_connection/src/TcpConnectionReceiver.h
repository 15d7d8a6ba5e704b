#pragma once

#include <QList>

class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
}

// What a connection reports to (its pool): the messages its worker read, the
// round-trip times its client reported and its end. The connection knows its
// receiver only through this, so that the connection's files need none of
// the pool's. Main thread only.
class TcpConnectionReceiver
{
public:
    // One received message, valid only during the call.
    virtual void deliverNetworkMessage(
        const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection)
        = 0;
    // What the client reported with the pings its worker answered, oldest
    // first.
    virtual void deliverRoundTripTimes(TcpConnection* connection, const QList<qint16>& roundTripTimes) = 0;
    // The connection's socket has gone (after its disconnectedFromHost): the
    // receiver, which owns it, decides when it ends. The one place that does.
    virtual void connectionEnded(TcpConnection* connection) = 0;

protected:
    ~TcpConnectionReceiver() = default;
};
