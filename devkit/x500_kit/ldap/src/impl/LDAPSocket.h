#pragma once

#include <QList>
#include <QSslError>
#include <QSslSocket>

class QTimer;

namespace ldap_impl {

// The directory client's TCP or TLS socket. It logs its connection, its
// encryption and its errors, ignores every TLS certificate error (a
// directory server's certificate is accepted as it is), and fails a host
// lookup or a TCP connect that takes longer than the connection time-out.
class LDAPSocket : public QSslSocket
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 15000;

    explicit LDAPSocket(QObject* parent);
    // Closing in the base destructor emits signals: nobody hears them, since
    // neither this object nor, during its own destruction, the client can
    // take them any more.
    ~LDAPSocket() override;

    // Changes the connection time-out (tests).
    void setConnectTimeout(int milliseconds);
    // Stops the connection time-out if it runs.
    void stopConnectTimer();

    // Remembers the host and port for the log lines, which must name the
    // peer also when the attempt failed before the socket knew it.
    void connectToHost(const QString& hostName, quint16 port, OpenMode mode = ReadWrite,
        NetworkLayerProtocol protocol = AnyIPProtocol) override;
    using QSslSocket::connectToHost;

    // "host:port" of the peer: as the socket knows it, else as asked for.
    QString peerHostPort() const;

private slots:
    void onConnected();
    void onEncrypted();
    void onError(QAbstractSocket::SocketError error);
    void onSSLErrors(const QList<QSslError>& errors);
    void onStateChanged(QAbstractSocket::SocketState state);
    void onConnectTimeout();

private:
    QTimer* m_connectTimer;
    QString m_targetHost;
    quint16 m_targetPort = 0;
};

} // namespace ldap_impl
