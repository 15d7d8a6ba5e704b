/*
 * Builds the executor over a ClientConnection, turns each received frame into a NetworkMessage
 * that it re-emits, and sends pings. The constructor wires the connection's signals, creates the
 * processor (which subscribes itself to incomingMessage) and starts the ping timer; start only
 * starts the connection. Outgoing messages become bytes here and are framed by the connection.
 */
#include "impl/HalvetServerControlExecutorImpl.h"

#include "control_protocol/NetworkMessage.h"
#include "control_protocol/PingRequest.h"
#include "impl/ClientConnection.h"
#include "impl/NetworkMessageProcessor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include <memory>

using halvet_server_control_protocol::NetworkMessage;
using halvet_server_control_protocol::PingRequest;
using halvet_server_control_protocol::Request;

namespace halvet_server_control_executor_impl {

HalvetServerControlExecutorImpl::HalvetServerControlExecutorImpl(
    Engine* engine, const HostPort& controlServerHostPort, const HostPort& listenHostPort, QObject* parent)
    : HalvetServerControlExecutorImpl(
        engine, new ClientConnection(controlServerHostPort), listenHostPort, parent)
{
}

HalvetServerControlExecutorImpl::HalvetServerControlExecutorImpl(
    Engine* engine, ClientConnection* clientConnection, const HostPort& listenHostPort, QObject* parent)
    : HalvetServerControlExecutor(parent)
    , m_engine(engine)
    , m_clientConnection(clientConnection)
    , m_listenHostPort(listenHostPort)
{
    // Makes the executor own a caller-made connection too, so it is deleted with the executor.
    m_clientConnection->setParent(this);
    m_processor = new NetworkMessageProcessor(this);
    connect(m_clientConnection, &ClientConnection::incomingMessage, this,
        &HalvetServerControlExecutorImpl::onIncomingMessage);
    connect(m_clientConnection, &ClientConnection::connectedToServer, this,
        &HalvetServerControlExecutorImpl::onConnectedToServer);
    m_pingTimer = new QTimer(this);
    connect(m_pingTimer, &QTimer::timeout, this, &HalvetServerControlExecutorImpl::sendPingRequestToServer);
    m_pingTimer->setInterval(PingIntervalMillis);
    // Runs before start; ticks before a connection stands only log a critical line in
    // sendToServer.
    m_pingTimer->start();
}

void HalvetServerControlExecutorImpl::start()
{
    m_clientConnection->start();
}

void HalvetServerControlExecutorImpl::sendMessageToServer(const NetworkMessage& message)
{
    m_clientConnection->sendToServer(NetworkMessage::toByteArray(message));
}

void HalvetServerControlExecutorImpl::onIncomingMessage(const QByteArray& message)
{
    // The message is freed on return, so receivers of incomingMessage must use it during the
    // emission, as the processor's direct connection does.
    const std::unique_ptr<NetworkMessage> parsed(NetworkMessage::createFromByteArray(message));
    if (!parsed) {
        qCritical() << "Cannot create Message from QByteArray";
        return;
    }
    emit incomingMessage(*parsed);
}

void HalvetServerControlExecutorImpl::onConnectedToServer()
{
    // Gives the server a ping on each new connection without waiting up to 30 seconds for a tick.
    sendPingRequestToServer();
}

void HalvetServerControlExecutorImpl::sendPingRequestToServer()
{
    sendMessageToServer(PingRequest(
        Request::nextRequestId(), QDateTime::currentMSecsSinceEpoch(), QCoreApplication::applicationPid()));
}

} // namespace halvet_server_control_executor_impl
