#include "TcpConnection.h"

#include "TurnOutbox.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"
#include "prime/RandomUtil.h"

#include <QDebug>
#include <QTcpSocket>

using client_server_protocol::NetworkMessage;
using tcp_connection_impl::TcpSocketWorker;
using tcp_connection_impl::TcpSocketWorkerThread;

TcpConnection::TcpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_id(RandomUtil::generateRandomBytes(16))
{
    qRegisterMetaType<NetworkMessagePointer>();
    m_peerAddress = socket->peerAddress();
    m_worker = new TcpSocketWorker(socket);
    connect(this, &TcpConnection::sendToClientWithDeletionRequested, m_worker,
            &TcpSocketWorker::sendToClientWithDeletion, Qt::QueuedConnection);
    connect(m_worker, &TcpSocketWorker::networkMessageCreated, this, &TcpConnection::onNetworkMessageCreated,
            Qt::QueuedConnection);
    connect(m_worker, &TcpSocketWorker::disconnectedFromHost, this, &TcpConnection::onDisconnectedFromHost,
            Qt::QueuedConnection);
    TcpSocketWorkerThread::assignWorker(m_worker);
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
    // Deleted on its own thread, after the messages already queued to it
    // (or still held for it); its socket goes with it.
    if (m_turnOutbox)
        m_turnOutbox->retire(m_worker);
    else
        m_worker->deleteLater();
    qDebug() << "TcpConnection destroyed";
}

void TcpConnection::setTurnOutbox(TurnOutbox* outbox)
{
    if (!outbox || m_turnOutbox)
        return;
    m_turnOutbox = outbox;
    disconnect(this, &TcpConnection::sendToClientWithDeletionRequested, m_worker, nullptr);
    connect(this, &TcpConnection::sendToClientWithDeletionRequested, outbox,
        [outbox, worker = m_worker](const NetworkMessagePointer& message) { outbox->hold(worker, message); });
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
    emit userSessionIdSet(this);
    return true;
}

void TcpConnection::sendToClient(const NetworkMessage& networkMessage)
{
    NetworkMessage* copy = networkMessage.clone();
    if (copy)
        emit sendToClientWithDeletionRequested(NetworkMessagePointer(copy));
}

void TcpConnection::sendToClientWithDeletion(NetworkMessage* networkMessage)
{
    if (networkMessage)
        emit sendToClientWithDeletionRequested(NetworkMessagePointer(networkMessage));
}

void TcpConnection::onNetworkMessageCreated(const NetworkMessagePointer& networkMessage)
{
    if (!networkMessage)
        return;
    const ThreadLogGateScope logGate(&m_logLimiter);
    emit this->networkMessage(*networkMessage, this);
}

void TcpConnection::onDisconnectedFromHost()
{
    emit disconnectedFromHost(this);
}
