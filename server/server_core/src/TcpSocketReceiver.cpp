#include "TcpSocketReceiver.h"

#include "HalvetServer.h"
#include "SocketRoute.h"
#include "green_timer/GreenTimer.h"
#include "impl/TcpSocketGuider.h"

#include <QTcpSocket>

TcpSocketReceiver::TcpSocketReceiver(QTcpSocket* tcpSocket, HalvetServer* server)
    : QObject(nullptr)
    , m_socket(tcpSocket)
    , m_server(server)
    , m_firstDataTimer(new GreenTimer(this))
    , m_recheckTimer(new GreenTimer(this))
{
    m_firstDataTimer->setSingleShot(true);
    connect(m_firstDataTimer, &GreenTimer::timeout, this, &QObject::deleteLater);
    m_firstDataTimer->start(FirstDataLimitMillis);

    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocketReceiver::tryToGuideSocket);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A TLS peer that ends its session before its first byte (close_notify,
    // TCP left open) has gone as much as one that disconnects.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            deleteLater();
    });

    connect(m_recheckTimer, &GreenTimer::timeout, this, &TcpSocketReceiver::tryToGuideSocket);
    m_recheckTimer->start(RecheckIntervalMillis);

    // A socket still undecided when the server goes has nowhere to go.
    if (m_server)
        connect(m_server, &QObject::destroyed, this, [this] { delete this; });
}

TcpSocketReceiver::~TcpSocketReceiver()
{
    delete m_socket;
}

TcpSocketReceiver::Route TcpSocketReceiver::routeFor(const QByteArray& firstBytes)
{
    switch (socketRouteFor(firstBytes)) {
    case SocketRoute::Http:
        return Route::Http;
    case SocketRoute::ClientProtocol:
        return Route::ClientProtocol;
    case SocketRoute::Undecided:
        break;
    }
    return Route::Undecided;
}

void TcpSocketReceiver::tryToGuideSocket()
{
    if (!m_socket)
        return;
    const Route route = routeFor(m_socket->peek(PeekSize));
    if (route == Route::Undecided)
        return;
    // The hand-over waits until this receiver, its timers and its
    // connections to the socket are gone.
    auto* guider = new tcp_socket_receiver_impl::TcpSocketGuider(m_socket, route == Route::Http, m_server);
    connect(this, &QObject::destroyed, guider, &tcp_socket_receiver_impl::TcpSocketGuider::scheduleGuide);
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket = nullptr;
    deleteLater();
}
