#pragma once

#include "impl/FrameInBuffer.h"
#include "prime/HostPort.h"

#include <QAbstractSocket>
#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>

class QNetworkProxy;
class QTimer;

namespace halvet_server_control_executor_impl {

// The TLS connection to the control server. It frames outgoing messages,
// cuts incoming frames and reconnects after every failure, after a random 1
// to 5 seconds, for as long as it runs. The control server's certificate may
// be self-signed or issued for another host name; any other certificate
// error refuses it. Lives on the main thread.
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    explicit ClientConnection(const HostPort& serverHostPort, QObject* parent = nullptr);
    ~ClientConnection() override;

    // The reconnection delay for one 32-bit random draw: 1 to 5 seconds,
    // each with close to equal chances.
    static int reconnectionDelaySeconds(quint32 random);

    const HostPort& serverHostPort() const { return m_serverHostPort; }
    // Whether a socket exists and is connected (possibly still in its
    // handshake).
    bool isConnected() const;
    bool isReconnectionScheduled() const { return m_isReconnectionScheduled; }

signals:
    // The TCP connection stands; messages sent now go out once the handshake
    // is done.
    void connectedToServer();
    void disconnectedFromServer();
    // The payload of one complete frame received.
    void incomingMessage(const QByteArray& message);

public slots:
    // Connects (renewSocket).
    void start();
    // Drops the socket and cancels a pending reconnection; nothing connects
    // again before the next start.
    void stop();
    // Frames one message's bytes and writes them. Only while connected: at
    // other times the bytes are dropped with a critical line.
    void sendToServer(const QByteArray& message);

    void onSocketEncrypted();
    void onSocketEncryptedBytesWritten(qint64 written);
    void onSocketModeChanged(QSslSocket::SslMode mode);
    void onSocketPeerVerifyError(const QSslError& error);
    void onSocketPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator);
    void onSocketSslErrors(const QList<QSslError>& errors);
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onSocketHostFound();
    void onSocketProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSocketReadyRead();
    // Drops the current socket and starts a new connection attempt; with an
    // invalid server address, logs a critical line and makes no socket.
    void renewSocket();
    // Writes the out buffer; what the socket does not take is retried after
    // 100 ms. A write error drops the connection and reconnects.
    void flushOutBuffer();

protected:
    // A new, unconnected socket for one connection attempt, owned by the
    // caller.
    virtual QSslSocket* createSocket();

private:
    // Cuts the socket's signals, schedules its deletion and forgets it.
    void dropSocket();
    // Gives up on the current connection (its signals are cut first, so it
    // reports nothing more) and reconnects as after a disconnection.
    void abandonConnection();
    void scheduleReconnection();

    HostPort m_serverHostPort;
    QSslSocket* m_socket = nullptr;
    FrameInBuffer m_inBuffer;
    QByteArray m_outBuffer;
    bool m_isReconnectionScheduled = false;
    QTimer* m_reconnectionTimer = nullptr;
    QTimer* m_flushTimer = nullptr;
};

} // namespace halvet_server_control_executor_impl
