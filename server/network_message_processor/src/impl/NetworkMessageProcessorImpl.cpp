#include "NetworkMessageProcessorImpl.h"

#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "MessageRelays.h"
#include "NetworkMessage.h"
#include "NetworkMessageStatistician.h"
#include "PermissionChecker.h"
#include "Request.h"
#include "RequestHandler.h"
#include "RequestHandlerRegistry.h"
#include "Response.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionExpirer.h"
#include "UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

NetworkMessageProcessorImpl::NetworkMessageProcessorImpl(HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_statistician(new NetworkMessageStatistician(this))
{
    m_statistician->setObjectName(QStringLiteral("[TCP] NetworkMessageStatistician"));
    // The attachment requests work on the server's file store; made now, its
    // files follow every attachment deletion from the first request on.
    if (server)
        AttachmentFileStorage::instance(server);
}

void NetworkMessageProcessorImpl::onNetworkMessage(
    const NetworkMessage& networkMessage, TcpConnection* connection)
{
    m_statistician->startProcessing();
    admit(networkMessage, connection);
    m_statistician->finishProcessing(networkMessage.type());
}

void NetworkMessageProcessorImpl::admit(const NetworkMessage& networkMessage, TcpConnection* connection)
{
    const auto* request = networkMessage.isRequest() ? static_cast<const Request*>(&networkMessage) : nullptr;
    if (request) {
        if (RequestHandler* handler = createLoginFreeRequestHandler(*request, m_server, connection->id())) {
            startHandler(handler, connection);
            return;
        }
    }

    UserSession* session
        = m_server->userSessionPool()->userSessionByUserSessionId(connection->userSessionId());
    if (!session) {
        connection->sendToClient(
            ServerErrorEvent(QStringLiteral("You need to login first to perform this action: ")
                + networkMessage.toLogString()));
        return;
    }
    session->expirer()->touch();

    const Permission permission = checkPermission(networkMessage, session->userId());
    if (!permission.isGranted()) {
        const QString text = permission.toString();
        if (request) {
            const QSharedPointer<Response> response
                = NetworkMessage::createErrorResponse(*request, ResponseError(text));
            if (response) {
                connection->sendToClient(*response);
                return;
            }
        }
        connection->sendToClient(ServerErrorEvent(text));
        return;
    }

    if (request) {
        if (RequestHandler* handler = createUserRequestHandler(
                *request, session->userId(), session->userSessionId(), m_server, connection->id())) {
            startHandler(handler, connection);
            return;
        }
    }
    if (!relayNetworkMessage(networkMessage, m_server, session, connection)) {
        connection->sendToClient(ServerErrorEvent(
            QStringLiteral("Unhandled case: ") + QString::number(networkMessage.type().toInt())));
    }
}

void NetworkMessageProcessorImpl::startHandler(RequestHandler* handler, TcpConnection* connection)
{
    connect(handler, &RequestHandler::responseCreated, connection, &TcpConnection::sendToClientWithDeletion);
    handler->start();
}

Permission NetworkMessageProcessorImpl::checkPermission(const NetworkMessage& message, qint64 userId) const
{
    const Permission permission = PermissionChecker(userId, m_server->engine()).checkPermission(message);
    if (!permission.isGranted()) {
        const QString userName = m_server->engine()->userEngine()->userById(userId).userName();
        qWarning().noquote() << QStringLiteral(
            "Permission denied, operation '%1', user '%2', denial reason: '%3'")
                                    .arg(message.type().name(), userName,
                                        permission.explanation().isEmpty() ? QStringLiteral("Not specified")
                                                                           : permission.explanation());
    }
    return permission;
}

} // namespace network_message_processor_impl
