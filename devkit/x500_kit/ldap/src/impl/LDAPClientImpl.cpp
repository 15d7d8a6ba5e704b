#include "impl/LDAPClientImpl.h"

#include "impl/LDAPMessageFrame.h"
#include "impl/LDAPRequests.h"
#include "impl/LDAPResponses.h"
#include "impl/LDAPResultObjects.h"
#include "impl/LDAPSocket.h"

#include <QDebug>
#include <QPointer>

#include <limits>
#include <memory>

LdapClient* LdapClient::create(QObject* parent)
{
    return new ldap_impl::LDAPClientImpl(parent);
}

namespace ldap_impl {

LDAPClientImpl::LDAPClientImpl(QObject* parent)
    : LdapClient(parent)
    , m_socket(new LDAPSocket(this))
    , m_connectTimeoutMs(LDAPSocket::kConnectTimeoutMs)
{
    // The client hears each message before any result object does.
    QObject::connect(this, &LDAPClientImpl::newLDAPMessage, this, &LDAPClientImpl::onNewLDAPMessage);
}

void LDAPClientImpl::setNextMessageId(int messageId)
{
    m_nextMessageId = messageId < 1 ? 1 : messageId;
}

int LDAPClientImpl::takeMessageId()
{
    const int id = m_nextMessageId;
    // Message ids are 1 to 2^31 - 1; past the last one they start over.
    m_nextMessageId = id == std::numeric_limits<int>::max() ? 1 : id + 1;
    return id;
}

void LDAPClientImpl::setState(State state)
{
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void LDAPClientImpl::connect(const QString& host, quint16 port, bool ssl)
{
    if (m_state != Disconnected) {
        return;
    }
    if (port == 389 && ssl) {
        qWarning() << "You set LDAP port 389 AND using SSL, double check that you NEED SSL for this port.";
    }
    if (port == 636 && !ssl) {
        qWarning()
            << "You set LDAP port 636 AND NOT using SSL, double check that you DON'T NEED SSL for this port.";
    }

    // The old socket may be the one whose signal is being delivered right
    // now (a reconnect from a stateChanged handler): cut it off and let the
    // event loop delete it.
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_receiveBuffer.clear();
    m_pendingBindIds.clear();

    m_socket = new LDAPSocket(this);
    m_socket->setConnectTimeout(m_connectTimeoutMs);
    if (ssl) {
        QObject::connect(m_socket, &QSslSocket::encrypted, this, &LDAPClientImpl::onSocketReady);
    } else {
        QObject::connect(m_socket, &QSslSocket::connected, this, &LDAPClientImpl::onSocketReady);
    }
    QObject::connect(m_socket, &QSslSocket::errorOccurred, this, &LDAPClientImpl::onSocketError);
    QObject::connect(m_socket, &QSslSocket::disconnected, this, &LDAPClientImpl::onSocketDisconnected);
    QObject::connect(m_socket, &QSslSocket::readyRead, this, &LDAPClientImpl::onSocketReadyRead);

    if (ssl) {
        m_socket->connectToHostEncrypted(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    } else {
        m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    }
}

void LDAPClientImpl::send(const LDAPMessage& message)
{
    m_socket->write(LDAPMessageFrame(message).toByteArray());
}

void LDAPClientImpl::bind(const QString& dn, const QString& password)
{
    if (m_state != Connected) {
        return;
    }
    if (!dn.isEmpty() && password.isEmpty()) {
        qWarning() << "LDAP bind refused: empty password for DN: " << dn;
        setState(BindError);
        return;
    }
    const int id = takeMessageId();
    m_pendingBindIds.insert(id);
    send(LDAPMessageBindRequest(id, dn, password));
}

void LDAPClientImpl::unbind()
{
    if (m_state != Bound) {
        return;
    }
    send(LDAPMessageUnbindRequest(takeMessageId()));
    setState(Connected);
}

LdapSearchResults* LDAPClientImpl::search(const LdapSearchParams& params)
{
    if (m_state != Bound) {
        return nullptr;
    }
    const int id = takeMessageId();
    send(LDAPMessageSearchRequest(id, params));
    return new LDAPSearchResultsImpl(this, params, id);
}

LdapOperationResult* LDAPClientImpl::newOperationResult(int messageId)
{
    return new LDAPOperationResultImpl(this, messageId);
}

LdapOperationResult* LDAPClientImpl::add(const QString& dn, const QList<LdapAttribute>& attributes)
{
    if (m_state != Bound) {
        return nullptr;
    }
    for (const LdapAttribute& attribute : attributes) {
        if (attribute.values().isEmpty()) {
            qCritical() << "Can't do LDAP Add operation with empty LdapAttribute values, LdapAttribute name: "
                        << attribute.name();
            return nullptr;
        }
    }
    const int id = takeMessageId();
    send(LDAPMessageAddRequest(id, dn, attributes));
    return newOperationResult(id);
}

LdapOperationResult* LDAPClientImpl::deleteEntry(const QString& dn)
{
    if (m_state != Bound) {
        return nullptr;
    }
    const int id = takeMessageId();
    send(LDAPMessageDeleteRequest(id, dn));
    return newOperationResult(id);
}

LdapOperationResult* LDAPClientImpl::compare(
    const QString& dn, const QString& attribute, const QByteArray& value)
{
    if (m_state != Bound) {
        return nullptr;
    }
    const int id = takeMessageId();
    send(LDAPMessageCompareRequest(id, dn, attribute, value));
    return newOperationResult(id);
}

LdapOperationResult* LDAPClientImpl::modifyDN(
    const QString& dn, const QString& newRdn, bool deleteOldRdn, const QString& newSuperior)
{
    if (m_state != Bound) {
        return nullptr;
    }
    const int id = takeMessageId();
    send(LDAPMessageModifyDNRequest(id, dn, newRdn, deleteOldRdn, newSuperior));
    return newOperationResult(id);
}

LdapOperationResult* LDAPClientImpl::modify(const QString& dn, const QList<LdapModifyOption>& modifications)
{
    if (m_state != Bound) {
        return nullptr;
    }
    for (const LdapModifyOption& option : modifications) {
        if (option.attribute().values().isEmpty()) {
            qCritical()
                << "Can't do LDAP MODIFY operation with empty LdapAttribute values, LdapAttribute name: "
                << option.attribute().name();
            return nullptr;
        }
    }
    const int id = takeMessageId();
    send(LDAPMessageModifyRequest(id, dn, modifications));
    return newOperationResult(id);
}

void LDAPClientImpl::onSocketReady()
{
    setState(Connected);
}

void LDAPClientImpl::onSocketError()
{
    // The server closing an established connection is reported as an error
    // first and then as a disconnection: it is the latter, and the
    // connection may be opened again. Closed before it stood (a TLS
    // handshake the server refused), it is a failed connection.
    if (m_state == SocketError) {
        return;
    }
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError && m_state != Disconnected) {
        return;
    }
    m_state = SocketError;
    // Final: nothing more is heard from this socket, the time-out included.
    QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
    m_socket->stopConnectTimer();
    m_receiveBuffer.clear();
    m_pendingBindIds.clear();
    emit stateChanged();
}

void LDAPClientImpl::onSocketDisconnected()
{
    // Replies that arrived before the close are still the server's answers
    // (a search's last entries and its done message): hand them out first.
    QPointer<LDAPClientImpl> self(this);
    LDAPMessageFrame::CutResult cut = LDAPMessageFrame::NoFrame;
    m_receiveBuffer.append(m_socket->readAll());
    while (self && m_state != Disconnected && m_state != SocketError) {
        const LDAPMessageFrame frame = LDAPMessageFrame::takeFromBuffer(m_receiveBuffer, &cut);
        if (cut != LDAPMessageFrame::Frame) {
            break;
        }
        const std::unique_ptr<LDAPMessage> message(LDAPMessage::createFromByteArray(frame.content()));
        if (message) {
            emit newLDAPMessage(*message);
        }
    }
    if (!self) {
        return;
    }
    // A reply of the old connection must never be read as one of the next.
    m_receiveBuffer.clear();
    m_pendingBindIds.clear();
    setState(Disconnected);
}

void LDAPClientImpl::scheduleRead()
{
    if (m_readScheduled) {
        return;
    }
    m_readScheduled = true;
    // A queued call rather than a zero timer: it takes its place behind the
    // work already queued, so what the receivers of one message queue runs
    // before the next message is handed out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readScheduled = false;
            onSocketReadyRead();
        },
        Qt::QueuedConnection);
}

void LDAPClientImpl::dropConnection(const char* reason)
{
    qCritical() << "Dropping the LDAP connection: " << reason << ", connection: " << m_socket->peerHostPort();
    m_receiveBuffer.clear();
    m_pendingBindIds.clear();
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    setState(Disconnected);
}

void LDAPClientImpl::onSocketReadyRead()
{
    // A run is already queued for the next turn: it takes this data too, so
    // one message is handled per turn.
    if (m_readScheduled) {
        return;
    }
    if (m_state == Disconnected || m_state == SocketError) {
        return;
    }
    // Bytes are taken from the socket only while no whole message is
    // buffered, so the buffer holds at most one message and one chunk.
    LDAPMessageFrame::CutResult cut = LDAPMessageFrame::NoFrame;
    LDAPMessageFrame frame = LDAPMessageFrame::takeFromBuffer(m_receiveBuffer, &cut);
    while (cut == LDAPMessageFrame::NoFrame && m_socket->bytesAvailable() > 0) {
        m_receiveBuffer.append(m_socket->read(kReadChunkSize));
        frame = LDAPMessageFrame::takeFromBuffer(m_receiveBuffer, &cut);
    }
    if (cut == LDAPMessageFrame::TooLarge) {
        dropConnection("message larger than 16 MiB");
        return;
    }
    if (cut == LDAPMessageFrame::Malformed) {
        dropConnection("message length cannot be read");
        return;
    }
    if (cut != LDAPMessageFrame::Frame) {
        return;
    }
    const std::unique_ptr<LDAPMessage> message(LDAPMessage::createFromByteArray(frame.content()));
    if (message) {
        // A receiver may delete the client; then nothing more is read.
        QPointer<LDAPClientImpl> self(this);
        emit newLDAPMessage(*message);
        if (!self) {
            return;
        }
    }
    // After the receivers, so the work they queued runs before the next
    // message.
    scheduleRead();
}

void LDAPClientImpl::onNewLDAPMessage(const LDAPMessage& message)
{
    if (message.type() != LDAPMessage::BindResponse) {
        return;
    }
    // Only the reply to a bind sent on this connection counts.
    if (!m_pendingBindIds.remove(message.messageId())) {
        return;
    }
    const LdapResult& result = static_cast<const LDAPResultResponse&>(message).result();
    if (result.code() == LdapResultCode::Success) {
        setState(Bound);
    } else {
        qDebug() << "LDAP bind error, result: " << result.toString();
        setState(BindError);
    }
}

} // namespace ldap_impl
