/*
 * Keeps one SMTP connection for a client, with setState as the single switch point. Connecting
 * opens a new TLS-capable socket with a line reader, the socket's ConnectedState leads to
 * Connected and a fresh SmtpSessionEstablisher, and that establisher's end state leads to Ready or
 * Closed. Every socket error, unconnected state or overlong line records an SmtpSocketError and
 * closes. Closed tears the connection down and, when m_error is recoverable, schedules reconnect
 * after ReconnectDelayMillis. m_error is shared by these paths and read by closeConnection, so
 * each closing path sets it before calling setState(Closed).
 */
#include "impl/SmtpSocket.h"

#include "SslErrorUtil.h"
#include "impl/SmtpLineReader.h"
#include "impl/SmtpSessionEstablisher.h"

#include <QDebug>
#include <QMetaEnum>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace email_kit_impl {

namespace {

// "QAbstractSocket::SslHandshakeFailedError": the framework's own debug text
// leaves the TLS errors unnamed.
QByteArray socketErrorName(QAbstractSocket::SocketError socketError)
{
    // valueToKey returns null for a number outside the enum; e.g. 99 yields
    // "QAbstractSocket::SocketError(99)".
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socketError);
    return key ? QByteArray("QAbstractSocket::") + key
               : QByteArray("QAbstractSocket::SocketError(") + QByteArray::number(int(socketError)) + ')';
}

} // namespace

SmtpSocket::SmtpSocket(const SmtpClientConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
{
    // The first attempt starts on the next turn of the event loop rather than inside the
    // constructor, so the state stays Closed until then.
    QTimer::singleShot(0, this, &SmtpSocket::reconnect);
}

SmtpSocket::~SmtpSocket()
{
    // Sends QUIT only from Ready. A reconnect timer that closeConnection starts is bound to this
    // object and does not fire once the object is gone.
    setState(Closed);
}

void SmtpSocket::write(const QByteArray& bytes)
{
    if (m_state == Ready) {
        m_sslSocket->write(bytes);
    }
}

void SmtpSocket::dropConnection()
{
    if (m_state == Closed) {
        return;
    }
    qInfo() << "Dropping the connection to: " << m_config.host() << ":" << m_config.port();
    // A null error makes closeConnection schedule a reconnect.
    m_error = SmtpSocketError();
    // Suppresses QUIT for this one close only. Restoring it right after is enough, because
    // setState(Closed) does its work synchronously.
    m_quitOnClose = false;
    setState(Closed);
    m_quitOnClose = true;
}

void SmtpSocket::reconnect()
{
    setState(Connecting);
}

void SmtpSocket::setState(State state)
{
    if (state == m_state) {
        return;
    }
    // closeConnection needs the state being left to decide whether to send QUIT.
    const State previousState = m_state;
    m_state = state;
    switch (state) {
    case Connecting:
        openConnection();
        break;
    case Connected:
        qInfo() << "Connected to: " << m_config.host() << ":" << m_config.port();
        // A new establisher is made for each connection, since the previous one was discarded on
        // Ready or Closed.
        m_sessionEstablisher = new SmtpSessionEstablisher(this);
        connect(m_sessionEstablisher, &SmtpSessionEstablisher::stateChanged, this,
            &SmtpSocket::onSmtpSessionEstablisherStateChanged);
        break;
    case Ready:
        discardSessionEstablisher();
        break;
    case Closed:
        closeConnection(previousState);
        break;
    }
    emit stateChanged();
}

void SmtpSocket::openConnection()
{
    qInfo() << "Connecting to: " << m_config.host() << ":" << m_config.port();
    // Each attempt starts with a null error, so error() stays null until this attempt fails.
    m_error = SmtpSocketError();
    m_sslSocket = new QSslSocket(this);
    m_sslSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_sslSocket, &QSslSocket::stateChanged, this, &SmtpSocket::onSocketStateChanged);
    connect(m_sslSocket, &QSslSocket::errorOccurred, this, &SmtpSocket::onSocketErrorOccured);
    connect(m_sslSocket, &QSslSocket::sslErrors, this, &SmtpSocket::onSocketSslErrorsOccured);
    // The reader is a child of the TLS socket and is deleted with it.
    m_lineReader = new SmtpLineReader(m_sslSocket, m_sslSocket);
    connect(m_lineReader, &SmtpLineReader::ready, this, &SmtpSocket::newSmtpLine);
    connect(m_lineReader, &SmtpLineReader::overflow, this, &SmtpSocket::onLineOverflow);
    m_sslSocket->connectToHost(
        m_config.host(), m_config.port(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void SmtpSocket::closeConnection(State previousState)
{
    qInfo() << "Connection closed: " << m_config.host() << ":" << m_config.port();
    discardSessionEstablisher();
    if (m_sslSocket) {
        // QUIT is sent only when a Ready session closes without error and not through
        // dropConnection. Example: an AuthFailed close leaves Connected, so it sends nothing.
        if (m_error.isNull() && previousState == Ready && m_quitOnClose) {
            m_sslSocket->write("QUIT\r\n");
            // flush pushes the QUIT out before the signals are cut and the socket is asked to
            // disconnect.
            if (m_sslSocket->bytesToWrite() > 0) {
                m_sslSocket->flush();
            }
        }
        // The reader may be in the middle of announcing buffered lines;
        // nothing of this connection may reach anyone any more.
        m_lineReader->disconnect();
        m_sslSocket->disconnect();
        m_sslSocket->disconnectFromHost();
        // Deleted later, since this may be running inside one of the socket's own signals.
        m_sslSocket->deleteLater();
        m_sslSocket = nullptr;
        m_lineReader = nullptr;
    }
    // Example: a RemoteHostClosedError (NetworkFailure) or a drop reconnects after 5000 ms, while
    // AuthenticationFailure or HostNotFoundError stays Closed.
    if (m_error.isRecoverable()) {
        QTimer::singleShot(ReconnectDelayMillis, this, &SmtpSocket::reconnect);
    }
}

void SmtpSocket::discardSessionEstablisher()
{
    if (!m_sessionEstablisher) {
        return;
    }
    // It may be reporting its state right now: deleted on a later turn.
    m_sessionEstablisher->disconnect(this);
    // Both directions are cut: the establisher's stateChanged to this socket, and this socket's
    // newSmtpLine to the establisher.
    disconnect(this, nullptr, m_sessionEstablisher, nullptr);
    m_sessionEstablisher->deleteLater();
    m_sessionEstablisher = nullptr;
}

void SmtpSocket::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    switch (socketState) {
    case QAbstractSocket::UnconnectedState:
        // The TLS socket announces the state of its inner socket before it
        // takes over that socket's error (host lookups fail that way), so
        // the error is read once the announcements of this turn are over.
        // An error handled meanwhile has closed the connection already.
        QMetaObject::invokeMethod(
            this,
            [this, socket = QPointer<QSslSocket>(m_sslSocket)] {
                // Skips the call when the socket has been deleted, has been replaced by a newer
                // connection, or has been cleared by a close in between.
                if (socket && socket == m_sslSocket) {
                    onSocketUnconnected();
                }
            },
            Qt::QueuedConnection);
        break;
    case QAbstractSocket::ConnectedState:
        setState(Connected);
        break;
    default:
        break;
    }
}

void SmtpSocket::onSocketUnconnected()
{
    // UnknownSocketError maps to the null error, so the close counts as one without error and
    // reconnects.
    const QAbstractSocket::SocketError socketError = m_sslSocket->error();
    m_error = SmtpSocketError::fromSocketError(socketError);
    if (!m_error.isNull()) {
        qWarning() << "Socket Error: " << socketErrorName(socketError).constData();
    }
    setState(Closed);
}

void SmtpSocket::onSmtpSessionEstablisherStateChanged()
{
    // Signalled only while the establisher is connected, and discardSessionEstablisher disconnects
    // it before clearing the pointer. Waiting states fall to default.
    switch (m_sessionEstablisher->state()) {
    case SmtpSessionEstablisher::SessionReady:
        setState(Ready);
        break;
    case SmtpSessionEstablisher::AuthFailed:
        // AuthenticationFailure, EncryptionFailure and ServerFailure are all not recoverable, so
        // each of these closes ends in Closed for good.
        m_error = SmtpSocketError(SmtpSocketError::AuthenticationFailure);
        setState(Closed);
        break;
    case SmtpSessionEstablisher::EncryptionUnavailable:
        m_error = SmtpSocketError(SmtpSocketError::EncryptionFailure);
        setState(Closed);
        break;
    case SmtpSessionEstablisher::ProtocolFailed:
        m_error = SmtpSocketError(SmtpSocketError::ServerFailure);
        setState(Closed);
        break;
    default:
        break;
    }
}

void SmtpSocket::onSocketErrorOccured(QAbstractSocket::SocketError socketError)
{
    qWarning() << "Socket Error: " << socketErrorName(socketError).constData();
    // The queued Unconnected check for this socket later finds m_sslSocket cleared and does
    // nothing, so the error is handled once.
    m_error = SmtpSocketError::fromSocketError(socketError);
    setState(Closed);
}

void SmtpSocket::onSocketSslErrorsOccured(const QList<QSslError>& errors)
{
    // Not ignored: the handshake fails and the error handler closes the
    // connection for good.
    qWarning() << "SSL Handshake failed: " << SslErrorUtil::toString(errors);
}

void SmtpSocket::onLineOverflow()
{
    qWarning() << "SMTP reply line longer than" << SmtpLineReader::MaxLineLength
               << "bytes, dropping the connection";
    // ServerFailure is not recoverable, so an overlong line leaves the socket Closed.
    m_error = SmtpSocketError(SmtpSocketError::ServerFailure);
    setState(Closed);
}

} // namespace email_kit_impl
