/*
 * Answers the requests that keep a connection and the server running: pings, joining a further
 * connection to a session, health figures and simulated crashes. The ping and join handlers act on
 * the request's own TCP connection and on the session id it carries. The health and crash handlers
 * read server-wide state instead.
 */
#include "ConnectionUpkeepRequestHandlers.h"

#include "ExecutionMonitor.h"
#include "HalvetServer.h"
#include "HalvetServerHealthProbe.h"
#include "InitConnectionResponse.h"
#include "ProtocolVersion.h"
#include "ServerHealthResponse.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpPingResponse.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

Response* TcpPingRequestHandler::handle()
{
    // The reply is built first, so it goes out whether or not a round-trip time is recorded.
    auto* response = new TcpPingResponse(
        m_request.requestId(), m_request.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch());
    const TcpConnection* connection = tcpConnection();
    // A connection not yet joined to a session has nowhere to record the time.
    if (!connection || connection->userSessionId().isEmpty())
        return response;
    server()->recordRoundTripTimes(
        connection->userSessionId(), { m_request.previousRoundTripTimeInMillis() });
    return response;
}

Response* InitConnectionRequestHandler::handle()
{
    const QByteArray& userSessionId = m_request.userSessionId();
    UserSession* session = userSessionId.isEmpty()
        ? nullptr
        : server()->userSessionPool()->userSessionByUserSessionId(userSessionId);
    // An empty id fails here without a lookup in the pool.
    if (!session)
        return new InitConnectionResponse(
            m_request.requestId(), InitConnectionResponse::UserSessionNotFoundError);
    // A connection that belongs to another session stays with it: that is
    // no success.
    TcpConnection* connection = tcpConnection();
    // With no connection at hand the reply is still Success.
    if (connection && !connection->setUserSessionId(userSessionId))
        return new InitConnectionResponse(m_request.requestId(), InitConnectionResponse::UnknownError);
    return new InitConnectionResponse(m_request.requestId(), InitConnectionResponse::Success);
}

Response* ServerHealthRequestHandler::handle()
{
    HalvetServer* halvetServer = server();
    // Uptime in milliseconds: the current UTC time less the server's start time.
    const qint64 uptime = QDateTime::currentMSecsSinceEpoch() - halvetServer->startTimeUtcMillis();
    return new ServerHealthResponse(m_request.requestId(), halvetServer->healthProbe()->health(),
        QCoreApplication::applicationVersion(), kMinProtocolVersion, kMaxProtocolVersion, uptime,
        halvetServer->tcpConnectionPool()->tcpConnectionCount(),
        halvetServer->userSessionPool()->userSessionCount());
}

void SimulateServerCrashRequestHandler::start()
{
    switch (m_request.crashThreadType()) {
    case 0:
        ExecutionMonitor::simulateCrashInCurrentThread();
        break;
    case 1:
        ExecutionMonitor::simulateCrashInWorkerThread();
        break;
    // Unknown crash types fault nothing, yet are answered like the others.
    default:
        break;
    }
    // This handler overrides start(), so it must call finalize itself to send its reply.
    finalize(new SimulateServerCrashResponse(m_request.requestId(), ResponseError()));
}

} // namespace network_message_processor_impl
