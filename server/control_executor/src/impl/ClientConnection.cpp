#include "impl/ClientConnection.h"

#include "SslErrorUtil.h"
#include "serialization/DataFrame.h"

#include <QDebug>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace halvet_server_control_executor_impl {

namespace {

constexpr int kFlushRetryMillis = 100;

// Bytes taken from the socket per step of a read, so the frame buffer never
// runs far past its limit before it is checked.
constexpr qint64 kReadChunkSize = 256 * 1024;

// The certificate errors that do not refuse a control server: control
// servers commonly run with certificates of their own making.
bool isIgnorable(const QSslError& error)
{
    return error.error() == QSslError::SelfSignedCertificate || error.error() == QSslError::HostNameMismatch;
}

// "QAbstractSocket::SslHandshakeFailedError": the enumerator's own name. Qt's
// debug output of the enum knows only some of them.
QByteArray socketErrorName(QAbstractSocket::SocketError socketError)
{
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socketError);
    return key ? QByteArray("QAbstractSocket::") + key
               : QByteArray("QAbstractSocket::SocketError(") + QByteArray::number(int(socketError)) + ')';
}

} // namespace

ClientConnection::ClientConnection(const HostPort& serverHostPort, QObject* parent)
    : QObject(parent)
    , m_serverHostPort(serverHostPort)
    , m_reconnectionTimer(new QTimer(this))
    , m_flushTimer(new QTimer(this))
{
    // A member timer rather than a free single shot, so that stop() and an
    // early renewal can cancel a pending attempt.
    m_reconnectionTimer->setSingleShot(true);
    connect(m_reconnectionTimer, &QTimer::timeout, this, &ClientConnection::renewSocket);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kFlushRetryMillis);
    connect(m_flushTimer, &QTimer::timeout, this, &ClientConnection::flushOutBuffer);
}

ClientConnection::~ClientConnection()
{
    // The socket goes with its parent; it must not report its own closing to
    // a half-destroyed connection.
    if (m_socket)
        m_socket->disconnect(this);
}

int ClientConnection::reconnectionDelaySeconds(quint32 random)
{
    return int(((quint64(random) * 5) >> 32) + 1);
}

bool ClientConnection::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void ClientConnection::start()
{
    renewSocket();
}

void ClientConnection::stop()
{
    m_isReconnectionScheduled = false;
    m_reconnectionTimer->stop();
    m_inBuffer.clear();
    dropSocket();
}

QSslSocket* ClientConnection::createSocket()
{
    return new QSslSocket();
}

void ClientConnection::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect();
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void ClientConnection::renewSocket()
{
    m_isReconnectionScheduled = false;
    m_reconnectionTimer->stop();
    m_inBuffer.clear();
    dropSocket();

    if (!m_serverHostPort.isValid()) {
        qCritical().noquote() << QStringLiteral("Wrong params provided: m_serverHostPort=")
                + m_serverHostPort.toString();
        return;
    }

    m_socket = createSocket();
    m_socket->setParent(this);
    // The signals are connected before the connection starts: a refusal can
    // be reported from inside connectToHostEncrypted, and a missed error
    // would leave the channel without a reconnection.
    connect(m_socket, &QSslSocket::encrypted, this, &ClientConnection::onSocketEncrypted);
    connect(
        m_socket, &QSslSocket::encryptedBytesWritten, this, &ClientConnection::onSocketEncryptedBytesWritten);
    connect(m_socket, &QSslSocket::modeChanged, this, &ClientConnection::onSocketModeChanged);
    connect(m_socket, &QSslSocket::peerVerifyError, this, &ClientConnection::onSocketPeerVerifyError);
    connect(m_socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
        &ClientConnection::onSocketPreSharedKeyAuthenticationRequired);
    connect(m_socket, &QSslSocket::sslErrors, this, &ClientConnection::onSocketSslErrors);
    connect(m_socket, &QSslSocket::connected, this, &ClientConnection::onSocketConnected);
    connect(m_socket, &QSslSocket::disconnected, this, &ClientConnection::onSocketDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &ClientConnection::onSocketError);
    connect(m_socket, &QSslSocket::hostFound, this, &ClientConnection::onSocketHostFound);
    connect(m_socket, &QSslSocket::proxyAuthenticationRequired, this,
        &ClientConnection::onSocketProxyAuthenticationRequired);
    connect(m_socket, &QSslSocket::stateChanged, this, &ClientConnection::onSocketStateChanged);
    connect(m_socket, &QSslSocket::readyRead, this, &ClientConnection::onSocketReadyRead);

    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    qDebug().noquote() << QStringLiteral("Connecting to: ") + m_serverHostPort.toHostPortString();
    m_socket->connectToHostEncrypted(m_serverHostPort.host(), m_serverHostPort.port(), QIODevice::ReadWrite,
        QAbstractSocket::AnyIPProtocol);
}

void ClientConnection::scheduleReconnection()
{
    if (m_isReconnectionScheduled)
        return;
    m_isReconnectionScheduled = true;
    const int delaySeconds = reconnectionDelaySeconds(QRandomGenerator::global()->generate());
    qDebug() << "Next connection attempt will occur in ~" << delaySeconds << " seconds.";
    m_reconnectionTimer->start(delaySeconds * 1000);
}

void ClientConnection::abandonConnection()
{
    dropSocket();
    m_inBuffer.clear();
    emit disconnectedFromServer();
    scheduleReconnection();
}

void ClientConnection::sendToServer(const QByteArray& message)
{
    if (!m_socket) {
        qCritical() << "m_socket is nullptr";
        return;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "m_socket is not connected";
        return;
    }
    m_outBuffer.append(DataFrame(message).toByteArray());
    flushOutBuffer();
}

void ClientConnection::flushOutBuffer()
{
    // Bytes left over wait for the next connected socket.
    if (m_outBuffer.isEmpty() || !isConnected())
        return;
    const qint64 written = m_socket->write(m_outBuffer);
    if (written < 0) {
        // The socket is of no further use: a channel left on it would stay
        // silent until the process restarts.
        qCritical() << "m_socket write error";
        m_outBuffer.clear();
        abandonConnection();
        return;
    }
    m_outBuffer.remove(0, written);
    if (!m_outBuffer.isEmpty() && !m_flushTimer->isActive())
        m_flushTimer->start();
}

void ClientConnection::onSocketEncrypted() { }

void ClientConnection::onSocketEncryptedBytesWritten(qint64 written)
{
    Q_UNUSED(written);
}

void ClientConnection::onSocketModeChanged(QSslSocket::SslMode mode)
{
    Q_UNUSED(mode);
}

void ClientConnection::onSocketPeerVerifyError(const QSslError& error)
{
    Q_UNUSED(error);
}

void ClientConnection::onSocketPreSharedKeyAuthenticationRequired(
    QSslPreSharedKeyAuthenticator* authenticator)
{
    Q_UNUSED(authenticator);
}

void ClientConnection::onSocketSslErrors(const QList<QSslError>& errors)
{
    if (!m_socket)
        return;
    if (std::all_of(errors.cbegin(), errors.cend(), isIgnorable)) {
        m_socket->ignoreSslErrors();
        return;
    }
    // Not ignored: the handshake fails and an error follows.
    qWarning().noquote() << QStringLiteral("Control server certificate refused: ")
            + SslErrorUtil::toString(errors);
}

void ClientConnection::onSocketConnected()
{
    qDebug().noquote() << QStringLiteral("Socket Connected to: ") + m_serverHostPort.toHostPortString();
    // The option reaches the operating system only once the socket exists.
    if (m_socket)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectedToServer();
}

void ClientConnection::onSocketDisconnected()
{
    qDebug() << "Socket disconnected.";
    emit disconnectedFromServer();
    scheduleReconnection();
}

void ClientConnection::onSocketError(QAbstractSocket::SocketError socketError)
{
    qDebug() << "Socket Error:" << socketErrorName(socketError).constData();
    scheduleReconnection();
}

void ClientConnection::onSocketHostFound()
{
    qDebug() << "Host found";
}

void ClientConnection::onSocketProxyAuthenticationRequired(
    const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    Q_UNUSED(proxy);
    Q_UNUSED(authenticator);
    qDebug() << "Proxy authentication required";
}

void ClientConnection::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    qDebug() << "Socket state changed to" << socketState;
}

void ClientConnection::onSocketReadyRead()
{
    if (!m_socket) {
        qCritical() << "m_socket is nullptr";
        return;
    }
    // A receiver of incomingMessage may renew or stop the connection; the
    // bytes of a socket that is no longer current are not read on.
    const QPointer<QSslSocket> socket = m_socket;
    QByteArray payload;
    while (socket && socket == m_socket) {
        const QByteArray chunk = socket->read(kReadChunkSize);
        if (chunk.isEmpty())
            return;
        m_inBuffer.append(chunk);
        while (socket == m_socket && m_inBuffer.takePayload(&payload))
            emit incomingMessage(payload);
        if (socket == m_socket && m_inBuffer.isOverflowed()) {
            qCritical() << "More than" << FrameInBuffer::MaxBytesWithoutFrame
                        << "bytes received without a complete frame: dropping the connection";
            abandonConnection();
            return;
        }
    }
}

} // namespace halvet_server_control_executor_impl
