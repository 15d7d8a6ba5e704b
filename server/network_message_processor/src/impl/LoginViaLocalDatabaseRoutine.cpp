#include "LoginViaLocalDatabaseRoutine.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "PasswordHasher.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Checks of one login against a stored text that changed while it was
// being checked.
constexpr int MaxChecks = 3;

} // namespace

LoginViaLocalDatabaseRoutine::LoginViaLocalDatabaseRoutine(const LoginRequest& request, HalvetServer* server)
    : m_request(request)
    , m_server(server)
{
}

void LoginViaLocalDatabaseRoutine::startAndDeleteLater()
{
    startAndDeleteLater(m_server->engine()->userEngine()->userByUserName(m_request.userName()));
}

void LoginViaLocalDatabaseRoutine::startAndDeleteLater(const User& user)
{
    if (user.isNull()) {
        finishWithError(LoginResponseStatus::NoSuchUserError);
        return;
    }
    if (user.status() != UserStatus::Active) {
        finishWithError(LoginResponseStatus::AccountIsNotActiveError);
        return;
    }
    check(user);
}

void LoginViaLocalDatabaseRoutine::check(const User& user)
{
    ++m_checks;
    const qint64 userId = user.userId();
    const QString checkedText = user.passwordHash();
    m_server->passwordHasher()->verify(
        user, m_request.password(), this, [this, userId, checkedText](bool accepted) {
            if (accepted)
                onPasswordAccepted(userId, checkedText);
            else
                finishWithError(LoginResponseStatus::InvalidPasswordError);
        });
}

void LoginViaLocalDatabaseRoutine::onPasswordAccepted(qint64 userId, const QString& checkedText)
{
    // The account as it is now: it may have been renamed, closed, deleted
    // or given another password while the password was checked.
    const User user = m_server->engine()->userEngine()->userById(userId);
    if (user.isNull() || user.userName() != m_request.userName()) {
        finishWithError(LoginResponseStatus::NoSuchUserError);
        return;
    }
    if (user.status() != UserStatus::Active) {
        finishWithError(LoginResponseStatus::AccountIsNotActiveError);
        return;
    }
    if (user.passwordHash() != checkedText) {
        // A new password must not let the old one in; the same password in
        // a stronger form still does, checked again.
        if (m_checks >= MaxChecks) {
            finishWithError(LoginResponseStatus::InvalidPasswordError);
            return;
        }
        check(user);
        return;
    }
    succeed(user);
}

void LoginViaLocalDatabaseRoutine::succeed(const User& user)
{
    UserSessionPool* pool = m_server->userSessionPool();
    if (!pool) {
        // The server is going down.
        finishWithError(LoginResponseStatus::InvalidPasswordError);
        return;
    }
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
        session = pool->createUserSession(user.userId(), UserSession::generateUserSessionId(),
            m_request.clientType(), m_request.clientDeviceToken(), QString(), QByteArray(),
            m_request.isClientSignedByProductionCertificate());
    }
    emit done(LoginResponse(m_request.requestId(), LoginResponseStatus::Success, session->userSessionId(),
                  user.userId(), m_server->settings().isCloudMode),
        session);
    deleteLater();
}

void LoginViaLocalDatabaseRoutine::finishWithError(LoginResponseStatus status)
{
    emit done(
        LoginResponse(m_request.requestId(), status, QByteArray(), -1, m_server->settings().isCloudMode),
        nullptr);
    deleteLater();
}

} // namespace network_message_processor_impl
