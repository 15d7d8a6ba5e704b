#include "LoginViaLocalDatabaseRoutine.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

LoginViaLocalDatabaseRoutine::LoginViaLocalDatabaseRoutine(const LoginRequest& request, HalvetServer* server)
    : m_request(request)
    , m_server(server)
{
}

bool LoginViaLocalDatabaseRoutine::isPasswordAccepted(const QString& givenPassword,
                                                      const QString& storedPasswordHash)
{
    // An account without a stored hash would otherwise open to an empty
    // password.
    if (storedPasswordHash.isEmpty())
        return false;
    return givenPassword == storedPasswordHash || User::calculatePasswordHash(givenPassword) == storedPasswordHash;
}

void LoginViaLocalDatabaseRoutine::startAndDeleteLater()
{
    deleteLater();

    const User user = m_server->engine()->userEngine()->userByUserName(m_request.userName());
    if (user.isNull()) {
        finishWithError(LoginResponseStatus::NoSuchUserError);
        return;
    }
    if (user.status() != UserStatus::Active) {
        finishWithError(LoginResponseStatus::AccountIsNotActiveError);
        return;
    }
    if (!isPasswordAccepted(m_request.password(), user.passwordHash())) {
        finishWithError(LoginResponseStatus::InvalidPasswordError);
        return;
    }

    UserSessionPool* pool = m_server->userSessionPool();
    UserSession* session = nullptr;
    if (m_request.clientType().isMobile()) {
        // One session per mobile device: the app signs in again after every
        // restart and must find the session its pushes go to.
        const QList<UserSession*> sessions = pool->userSessionsByUserId(user.userId());
        for (UserSession* candidate : sessions) {
            if (candidate->clientType() == m_request.clientType()
                && candidate->clientDeviceToken() == m_request.clientDeviceToken()) {
                qDebug() << "UserSession found for" << m_request.clientType().name() << "mobile device";
                session = candidate;
                break;
            }
        }
    }
    if (!session) {
        session = pool->createUserSession(user.userId(), UserSession::generateUserSessionId(), m_request.clientType(),
                                          m_request.clientDeviceToken(), QString(), QByteArray(),
                                          m_request.isClientSignedByProductionCertificate());
    }
    emit done(LoginResponse(m_request.requestId(), LoginResponseStatus::Success, session->userSessionId(),
                            user.userId(), m_server->settings().isCloudMode),
              session);
}

void LoginViaLocalDatabaseRoutine::finishWithError(LoginResponseStatus status)
{
    emit done(LoginResponse(m_request.requestId(), status, QByteArray(), -1, m_server->settings().isCloudMode),
              nullptr);
}

} // namespace network_message_processor_impl
