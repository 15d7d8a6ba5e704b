#pragma once

#include <QObject>
#include <QPointer>

class HalvetServer;
class QTcpSocket;

namespace tcp_socket_receiver_impl {

// Hands a routed socket to its new owner once the receiver that routed it
// is gone: the Web API (HalvetServer::httpRequest), or, while nothing serves
// the Web API, a plain 503 reply; the connection pool for the client
// protocol. Has no parent and deletes itself after the hand-over.
class TcpSocketGuider : public QObject
{
    Q_OBJECT

public:
    TcpSocketGuider(QTcpSocket* socket, bool isHttp, HalvetServer* server);
    ~TcpSocketGuider() override;

    // Runs guide from a zero-delay single shot.
    void scheduleGuide();
    void guide();

private:
    QTcpSocket* m_socket;
    bool m_isHttp;
    QPointer<HalvetServer> m_server;
};

} // namespace tcp_socket_receiver_impl
