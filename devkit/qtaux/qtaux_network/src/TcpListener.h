#pragma once

#include "prime/HostPort.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

// The server's listening socket. It binds in its constructor and hands every
// accepted connection to its owner through newConnection(QTcpSocket*): a TLS
// socket already in its server handshake when a certificate is given, a
// plain TCP socket when the certificate is null. The framework's queue of
// pending connections is never filled.
class TcpListener : public QTcpServer
{
    Q_OBJECT
public:
    // Listens on the IP address literal and the port of `hostPort`. A port
    // that cannot be bound logs a critical line and ends the process at once
    // with exit code 1 (EXIT_FAILURE): the server is useless without it.
    TcpListener(const HostPort& hostPort, const QSslCertificate& certificate, const QSslKey& key,
        QObject* parent = nullptr);

signals:
    // One per accepted connection, emitted from incomingConnection on the
    // listener's thread. The socket has no parent: the receiver owns it.
    void newConnection(QTcpSocket* socket);
    // Instead of newConnection while anything is connected here: the
    // accepted descriptor itself, for a receiver that sets the connection up
    // elsewhere (TLS included); the receiver owns it.
    void newSocketDescriptor(qintptr socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
