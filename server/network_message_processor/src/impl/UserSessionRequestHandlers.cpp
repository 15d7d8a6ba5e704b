#include "UserSessionRequestHandlers.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "Permission.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionInfosResponse.h"
#include "UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

Response* UserSessionInfosRequestHandler::handle()
{
    UserSessionInfoList infos;
    for (const UserSession* session : server()->userSessionPool()->userSessionsByUserId(m_request.userId()))
        infos.append(session->userSessionInfo());
    return new UserSessionInfosResponse(m_request.requestId(), ResponseError(), m_request.userId(), infos);
}

Response* DeleteUserSessionRequestHandler::handle()
{
    UserSession* session
        = server()->userSessionPool()->userSessionByUserSessionIdHash(m_request.userSessionIdHash());
    if (!session)
        return new DeleteUserSessionResponse(m_request.requestId(), ResponseError());
    const User requester = server()->engine()->userEngine()->userById(userId());
    if (session->userId() != userId() && (requester.isNull() || !requester.isAdmin())) {
        const QString text = Permission::denied().toString();
        qWarning().noquote() << "Session not ended, user" << userId() << "-" << text;
        return new DeleteUserSessionResponse(m_request.requestId(), ResponseError(text));
    }
    qInfo().noquote() << "Session ended on request, user" << userId() << "-" << session->toString();
    // Deleted when control returns to the event loop, so the reply goes out
    // first, also on a connection of the session itself.
    session->deleteLater();
    return new DeleteUserSessionResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
