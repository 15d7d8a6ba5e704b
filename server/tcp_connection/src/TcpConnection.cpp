#include "TcpConnection.h"

#include "TcpConnectionReceiver.h"
#include "TurnOutbox.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"
#include "impl/TcpTransportHub.h"
#include "prime/RandomUtil.h"

#include <QDebug>
#include <QMetaMethod>
#include <QTcpSocket>
#include <QThread>

using client_server_protocol::NetworkMessage;
using tcp_connection_impl::TcpSocketWorker;
using tcp_connection_impl::TcpSocketWorkerThread;
using tcp_connection_impl::TcpTransportHub;

TcpConnection::TcpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_id(RandomUtil::generateRandomBytes(16))
{
    m_peerAddress = socket->peerAddress();
    m_worker = new TcpSocketWorker(socket);
    TcpTransportHub::instance()->registerConnection(m_worker, this);
    TcpSocketWorkerThread::assignWorker(m_worker);
    qDebug() << "TcpConnection created";
}

TcpConnection::TcpConnection(TcpSocketWorker* worker, const QHostAddress& peerAddress, QObject* parent)
    : QObject(parent)
    , m_id(RandomUtil::generateRandomBytes(16))
    , m_worker(worker)
    , m_peerAddress(peerAddress)
{
    TcpTransportHub::instance()->registerConnection(m_worker, this);
    qDebug() << "TcpConnection created";
}

TcpConnection::~TcpConnection()
{
    // Deleted while handling one of its own messages: the rest of that turn
    // must not log through a gate that is gone.
    ThreadLogGate* const gate = ApplicationLogger::setThreadLogGate(nullptr);
    if (gate != &m_logLimiter)
        ApplicationLogger::setThreadLogGate(gate);
    emit isAboutToBeDestroyed(this);
    // Closed and deleted on its own thread, after what was sent to it before
    // (or is still held for it); its socket goes with it.
    TcpTransportHub* hub = TcpTransportHub::instance();
    hub->unregisterConnection(m_worker);
    if (m_turnOutbox)
        m_turnOutbox->retire(m_worker);
    else
        hub->close(m_worker);
    qDebug() << "TcpConnection destroyed";
}

void TcpConnection::setTurnOutbox(TurnOutbox* outbox)
{
    if (!outbox || m_turnOutbox)
        return;
    m_turnOutbox = outbox;
}

bool TcpConnection::setUserSessionId(const QByteArray& userSessionId)
{
    if (userSessionId.isEmpty()) {
        qCritical() << "The userSessionId is empty.";
        return false;
    }
    if (userSessionId == m_userSessionId) {
        qCritical() << "The userSessionId is already set to this value.";
        return true;
    }
    if (!m_userSessionId.isEmpty()) {
        qCritical() << "Attempt to change an already set m_userSessionId.";
        return false;
    }
    m_userSessionId = userSessionId;
    // Behind what the connection was sent so far; the worker answers pings
    // once it has it.
    TcpTransportHub::instance()->bindSession(m_worker);
    emit userSessionIdSet(this);
    return true;
}

void TcpConnection::sendToClient(const NetworkMessage& networkMessage)
{
    sendToClient(OutgoingNetworkMessage::copyOf(networkMessage));
}

void TcpConnection::sendToClient(const OutgoingNetworkMessage& message)
{
    if (message.isNull())
        return;
    static const QMetaMethod requestedSignal
        = QMetaMethod::fromSignal(&TcpConnection::sendToClientWithDeletionRequested);
    if (isSignalConnected(requestedSignal))
        emit sendToClientWithDeletionRequested(message);
    if (m_turnOutbox)
        m_turnOutbox->hold(m_worker, message);
    else
        TcpTransportHub::instance()->send(m_worker, message);
}

void TcpConnection::sendToClientWithDeletion(NetworkMessage* networkMessage)
{
    if (networkMessage)
        sendToClient(OutgoingNetworkMessage(std::unique_ptr<NetworkMessage>(networkMessage)));
}

void TcpConnection::onNetworkMessageCreated(const NetworkMessagePointer& networkMessage)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!networkMessage)
        return;
    const ThreadLogGateScope logGate(&m_logLimiter);
    static const QMetaMethod messageSignal = QMetaMethod::fromSignal(&TcpConnection::networkMessage);
    if (!isSignalConnected(messageSignal)) {
        if (m_receiver)
            m_receiver->deliverNetworkMessage(*networkMessage, this);
        return;
    }
    // Handling the message may end this connection (its session goes).
    const QPointer<TcpConnection> self(this);
    if (m_receiver)
        m_receiver->deliverNetworkMessage(*networkMessage, this);
    if (self)
        emit this->networkMessage(*networkMessage, this);
}

void TcpConnection::onDisconnectedFromHost()
{
    const QPointer<TcpConnection> self(this);
    emit disconnectedFromHost(this);
    // Its owner ends it (a connection of no receiver belongs to whoever made
    // it); nothing of it is touched after.
    if (self && m_receiver)
        m_receiver->connectionEnded(this);
}

void TcpConnection::onRoundTripTimesReported(const QList<qint16>& roundTripTimes)
{
    if (m_receiver)
        m_receiver->deliverRoundTripTimes(this, roundTripTimes);
}
