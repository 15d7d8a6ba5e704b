#include "LoginRequestHandler.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "LoginViaDirectoryServerRoutine.h"
#include "LoginViaLocalDatabaseRoutine.h"
#include "ServerPropertyEngine.h"
#include "TcpConnection.h"
#include "UdpCryptKeyChangedEvent.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "server_options/DirectoryServerOptions.h"

#include <QDebug>
#include <QTimer>

namespace network_message_processor_impl {

using namespace client_server_protocol;

void LoginRequestHandler::start()
{
    QTimer::singleShot(0, this, &LoginRequestHandler::login);
}

bool LoginRequestHandler::isDirectoryServerLogin(bool isDirectoryServerEnabled, const User& user)
{
    return isDirectoryServerEnabled && (user.isNull() || user.properties().isUserFromDirectoryServer());
}

void LoginRequestHandler::login()
{
    const User user = server()->engine()->userEngine()->userByUserName(m_request.userName());
    const DirectoryServerOptions options = server()->engine()->serverPropertyEngine()->directoryServerOptions();
    if (isDirectoryServerLogin(options.isDirectoryServerEnabled(), user))
        startLoginViaDirectoryServer();
    else
        startLoginViaLocalDatabase();
}

void LoginRequestHandler::startLoginViaLocalDatabase()
{
    auto* routine = new LoginViaLocalDatabaseRoutine(m_request, server());
    connect(routine, &LoginViaLocalDatabaseRoutine::done, this, &LoginRequestHandler::onLoginRoutineDone);
    routine->startAndDeleteLater();
}

void LoginRequestHandler::startLoginViaDirectoryServer()
{
    auto* routine = new LoginViaDirectoryServerRoutine(m_request, server());
    connect(routine, &LoginViaDirectoryServerRoutine::done, this, &LoginRequestHandler::onLoginRoutineDone);
    routine->start();
}

void LoginRequestHandler::onLoginRoutineDone(const LoginResponse& loginResponse, UserSession* userSessionOrNullptr)
{
    finalize(new LoginResponse(loginResponse));

    TcpConnection* connection = tcpConnection();
    if (!connection || !userSessionOrNullptr)
        return;
    // A connection that belongs to another session keeps it (the refusal is
    // logged there) and must not get this session's key.
    if (!connection->setUserSessionId(userSessionOrNullptr->userSessionId()))
        return;
    // A new session makes its first key on the next turn and sends it then;
    // a found mobile session has one already, which this connection needs.
    if (!userSessionOrNullptr->udpCryptKey().isEmpty())
        connection->sendToClient(UdpCryptKeyChangedEvent(userSessionOrNullptr->udpCryptKey()));
}

} // namespace network_message_processor_impl
