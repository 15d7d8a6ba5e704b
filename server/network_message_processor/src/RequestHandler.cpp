/*
 * Implements the handler lifecycle that every subclass shares. init stores the ids. start or
 * finalize emit at most one response and then schedule the handler's deletion. The connection and
 * the session are looked up through the server's pools on each call and come back null when the id
 * is empty or a pool is missing. m_isFinalized is shared by start and finalize, so a finalize that
 * arrives after start has answered is refused.
 */
#include "RequestHandler.h"

#include "HalvetServer.h"
#include "Response.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserSessionPool.h"

#include <QDebug>
#include <QMetaMethod>

RequestHandler::RequestHandler() = default;

RequestHandler::~RequestHandler() = default;

// Must run before start; without it the user id stays -1 and the server null, so every lookup
// below returns null.
void RequestHandler::init(
    qint64 userId, HalvetServer* server, const QByteArray& tcpConnectionId, const QByteArray& userSessionId)
{
    m_userId = userId;
    m_server = server;
    m_tcpConnectionId = tcpConnectionId;
    m_userSessionId = userSessionId;
}

void RequestHandler::start()
{
    // Synchronous path: null from handle() means no answer is sent, yet the handler still ends.
    client_server_protocol::Response* response = handle();
    if (response)
        emitResponse(response);
    // Set only after the emit, so any later finalize sees the handler as answered and drops its
    // response.
    m_isFinalized = true;
    // deleteLater, not delete: the handler is still on the call stack, and a receiver of
    // responseCreated may still be running inside this call.
    deleteLater();
}

client_server_protocol::Response* RequestHandler::handle()
{
    return nullptr;
}

TcpConnection* RequestHandler::tcpConnection() const
{
    // An empty id is a request without a connection; the server and pool checks keep a handler
    // that was never initialised from dereferencing null.
    if (m_tcpConnectionId.isEmpty() || !m_server || !m_server->tcpConnectionPool())
        return nullptr;
    return m_server->tcpConnectionPool()->tcpConnectionById(m_tcpConnectionId);
}

QHostAddress RequestHandler::peerAddress() const
{
    // An address set explicitly wins over the connection's.
    if (!m_peerAddress.isNull())
        return m_peerAddress;
    const TcpConnection* connection = tcpConnection();
    return connection ? connection->peerAddress() : QHostAddress();
}

QObject* RequestHandler::requester() const
{
    // The flag tells a requester that was set and has since been destroyed (the QPointer is null)
    // apart from one that was never set.
    if (m_hasRequester)
        return m_requester.data();
    return tcpConnection();
}

bool RequestHandler::isRequesterGone() const
{
    if (m_hasRequester)
        return !m_requester;
    // With no requester and no connection id nothing was waiting, so the answer is false rather
    // than true.
    return !m_tcpConnectionId.isEmpty() && !tcpConnection();
}

void RequestHandler::setRequester(QObject* requester)
{
    m_requester = requester;
    // Setting null clears the flag, and the connection becomes the requester again.
    m_hasRequester = requester != nullptr;
}

UserSession* RequestHandler::userSession() const
{
    if (m_userSessionId.isEmpty() || !m_server || !m_server->userSessionPool())
        return nullptr;
    return m_server->userSessionPool()->userSessionByUserSessionId(m_userSessionId);
}

void RequestHandler::refuseWithServerErrorEvent(const QString& explanation) const
{
    qWarning().noquote() << "Request refused, user" << m_userId << "-" << explanation;
    if (TcpConnection* connection = tcpConnection())
        connection->sendToClient(client_server_protocol::ServerErrorEvent(explanation));
}

void RequestHandler::finalize(client_server_protocol::Response* response)
{
    // A second answer, or a finalize after start has answered, lands here.
    if (m_isFinalized) {
        qCritical() << "The request handler has answered already; dropping:"
                    << (response ? response->toLogString() : QStringLiteral("null"));
        // Nobody else will take this response, so it is freed here.
        delete response;
        return;
    }
    m_isFinalized = true;
    if (response)
        emitResponse(response);
    // Deletion is scheduled only after the emit, so queued receivers still get a live sender.
    deleteLater();
}

void RequestHandler::emitResponse(client_server_protocol::Response* response)
{
    // The receiver owns what it gets; when the connection went while an
    // asynchronous handler worked, nobody does, so the handler frees it.
    if (!isSignalConnected(QMetaMethod::fromSignal(&RequestHandler::responseCreated))) {
        delete response;
        return;
    }
    emit responseCreated(response);
}
