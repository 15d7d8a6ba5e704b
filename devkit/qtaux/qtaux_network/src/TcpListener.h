#pragma once

#include "prime/HostPort.h"

#include <QTcpServer>

// The server's listening socket. It binds in its constructor and hands the
// descriptor of every accepted connection to its owner through
// newSocketDescriptor: the owner sets the connection up (its TLS session
// included) where it likes, off the listener's thread if it wants. The
// framework's queue of pending connections is never filled.
class TcpListener : public QTcpServer
{
    Q_OBJECT
public:
    // Listens on the IP address literal and the port of `hostPort`. A port
    // that cannot be bound logs a critical line and ends the process at once
    // with exit code 1 (EXIT_FAILURE): the server is useless without it.
    explicit TcpListener(const HostPort& hostPort, QObject* parent = nullptr);

signals:
    // One per accepted connection, emitted from incomingConnection on the
    // listener's thread; the receiver owns the descriptor. While nothing is
    // connected here, accepted connections are closed at once.
    void newSocketDescriptor(qintptr socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
