/*
 * A QSslSocket that adds log lines, accepts TLS certificate errors, and puts a time-out on
 * connecting. The constructor wires its own handlers to its signals before the client connects
 * any. onStateChanged starts a single-shot timer on entering host lookup or connecting, and stops
 * it on any other state. When the timer fires, onConnectTimeout reports a SocketTimeoutError
 * through errorOccurred, as a real socket error would be reported, and then aborts with every
 * connection cut. connectToHost records the target so that peerHostPort can name it before the
 * socket knows its peer.
 */
#include "impl/LDAPSocket.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace ldap_impl {

LDAPSocket::LDAPSocket(QObject* parent)
    : QSslSocket(parent)
    , m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(kConnectTimeoutMs);
    QObject::connect(m_connectTimer, &QTimer::timeout, this, &LDAPSocket::onConnectTimeout);

    // Made before the client connects its own handlers, so these run first.
    QObject::connect(this, &QSslSocket::connected, this, &LDAPSocket::onConnected);
    QObject::connect(this, &QSslSocket::encrypted, this, &LDAPSocket::onEncrypted);
    QObject::connect(this, &QSslSocket::errorOccurred, this, &LDAPSocket::onError);
    QObject::connect(this, &QSslSocket::sslErrors, this, &LDAPSocket::onSSLErrors);
    QObject::connect(this, &QSslSocket::stateChanged, this, &LDAPSocket::onStateChanged);
}

LDAPSocket::~LDAPSocket()
{
    // All connections from this socket's signals are cut before QSslSocket's destructor runs its
    // close.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

void LDAPSocket::setConnectTimeout(int milliseconds)
{
    m_connectTimer->setInterval(milliseconds);
}

void LDAPSocket::stopConnectTimer()
{
    m_connectTimer->stop();
}

void LDAPSocket::connectToHost(
    const QString& hostName, quint16 port, OpenMode mode, NetworkLayerProtocol protocol)
{
    m_targetHost = hostName;
    m_targetPort = port;
    QSslSocket::connectToHost(hostName, port, mode, protocol);
}

QString LDAPSocket::peerHostPort() const
{
    // A missing peer name or a peer port of 0 falls back to the stored target, so a failed attempt
    // still logs the host and port that were asked for.
    const QString host = peerName().isEmpty() ? m_targetHost : peerName();
    const quint16 port = peerPort() == 0 ? m_targetPort : peerPort();
    return host + QLatin1Char(':') + QString::number(port);
}

void LDAPSocket::onConnected()
{
    qInfo() << "Connected to: " << peerHostPort();
}

void LDAPSocket::onEncrypted()
{
    qInfo() << "Encrypted connection: " << peerHostPort();
}

void LDAPSocket::onError(QAbstractSocket::SocketError)
{
    qCritical() << "Error " << errorString() << ", connection: " << peerHostPort();
}

void LDAPSocket::onSSLErrors(const QList<QSslError>& errors)
{
    qWarning() << "Ignored SSL Errors: " << errors << ", connection: " << peerHostPort();
    // Calling ignoreSslErrors inside the sslErrors handler lets the handshake go on despite the
    // listed errors.
    ignoreSslErrors();
}

void LDAPSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    // The time-out covers name lookup and connecting together; the TLS
    // handshake and everything after it run without one.
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        // The timer is not restarted when lookup moves on to connecting, so both share one
        // deadline: with 15000 ms and a 4 s lookup, 11 s remain to connect.
        if (!m_connectTimer->isActive()) {
            m_connectTimer->start();
        }
    } else if (m_connectTimer->isActive()) {
        m_connectTimer->stop();
    }
}

void LDAPSocket::onConnectTimeout()
{
    // A receiver of errorOccurred may delete this socket; the QPointer tells whether it still
    // exists before anything else is touched.
    QPointer<LDAPSocket> self(this);
    // Sets error() and errorString() so that onError logs the time-out like any other socket
    // error.
    setSocketError(QAbstractSocket::SocketTimeoutError);
    setErrorString(QStringLiteral("The socket operation timed out."));
    emit errorOccurred(QAbstractSocket::SocketTimeoutError);
    // The attempt is given up, so a late connection does not stand idle.
    if (self) {
        // Cutting every connection first means abort's change to the unconnected state reaches no
        // handler, so receivers see only the one errorOccurred above.
        QObject::disconnect(this, nullptr, nullptr, nullptr);
        abort();
    }
}

} // namespace ldap_impl
