#include "impl/TcpSocketGuider.h"

#include "HalvetServer.h"
#include "TcpConnectionPool.h"

#include <QTcpSocket>
#include <QTimer>

namespace tcp_socket_receiver_impl {

TcpSocketGuider::TcpSocketGuider(QTcpSocket* socket, bool isHttp, HalvetServer* server)
    : m_socket(socket)
    , m_isHttp(isHttp)
    , m_server(server)
{
    if (server)
        connect(server, &QObject::destroyed, this, [this] { delete this; });
}

TcpSocketGuider::~TcpSocketGuider()
{
    // Not handed over: nobody else owns it.
    delete m_socket;
}

void TcpSocketGuider::scheduleGuide()
{
    QTimer::singleShot(0, this, &TcpSocketGuider::guide);
}

void TcpSocketGuider::guide()
{
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    deleteLater();
    if (!m_server) {
        // The server went first (shut-down): nobody is left to serve it.
        delete socket;
        return;
    }
    if (!m_isHttp) {
        m_server->tcpConnectionPool()->addConnection(socket);
        return;
    }
    m_server->onHttpSocket(socket);
}

} // namespace tcp_socket_receiver_impl
