/*
 * Tells a user's connected clients about changes to that user's sessions. Each pool signal becomes
 * a zero-delay call that carries only copied keys (the id, or the user id and hash), because the
 * session may be changed or gone by then. The later call looks the session up again and sends
 * nothing if it no longer exists. Deletion is the exception, since it needs no session.
 */
#include "UserSessionInfoWatcher.h"

#include "HalvetServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionSelector.h"
#include "UserSession.h"
#include "UserSessionCreatedEvent.h"
#include "UserSessionDeletedEvent.h"
#include "UserSessionInfoUpdatedEvent.h"
#include "UserSessionPool.h"

#include <QTimer>

using namespace client_server_protocol;

UserSessionInfoWatcher::UserSessionInfoWatcher(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool* pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionCreated, this, [this](UserSession* session) {
        const QByteArray id = session->userSessionId();
        // The event goes out after createUserSession returns. If the session is deleted before
        // this runs, sendCreated finds nothing.
        QTimer::singleShot(0, this, [this, id] { sendCreated(id); });
    });
    connect(server->tcpConnectionPool(), &TcpConnectionPool::userSessionIdSet, this,
        [this](TcpConnection* connection) {
            const QByteArray id = connection->userSessionId();
            // The id is read now, when the connection has just presented it.
            QTimer::singleShot(0, this, [this, id] { sendUpdated(id); });
        });
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this, [this](UserSession* session) {
        const qint64 userId = session->userId();
        const QByteArray hash = session->userSessionIdHash();
        // The user id and hash are copied now because the session is destroyed by the time the
        // event is sent.
        QTimer::singleShot(0, this, [this, userId, hash] { sendDeleted(userId, hash); });
    });
    connect(pool, &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed, this,
        [this](UserSession* session) {
            const QByteArray id = session->userSessionId();
            // If the session has been deleted by the time this runs, the lookup fails and only the
            // deletion event reaches the clients.
            QTimer::singleShot(0, this, [this, id] { sendUpdated(id); });
        });
}

void UserSessionInfoWatcher::sendCreated(const QByteArray& userSessionId)
{
    UserSessionPool* pool = m_server->userSessionPool();
    UserSession* session = pool ? pool->userSessionByUserSessionId(userSessionId) : nullptr;
    // A session ended in between is skipped; its deleted event covers it.
    if (!session)
        return;
    TcpConnectionSelector(m_server)
        .tcpConnectionsByUserId(session->userId())
        .sendToAll(UserSessionCreatedEvent(session->userSessionInfo()));
}

void UserSessionInfoWatcher::sendUpdated(const QByteArray& userSessionId)
{
    UserSessionPool* pool = m_server->userSessionPool();
    UserSession* session = pool ? pool->userSessionByUserSessionId(userSessionId) : nullptr;
    if (!session)
        return;
    TcpConnectionSelector(m_server)
        .tcpConnectionsByUserId(session->userId())
        .sendToAll(UserSessionInfoUpdatedEvent(session->userSessionInfo()));
}

void UserSessionInfoWatcher::sendDeleted(qint64 userId, const QByteArray& userSessionIdHash)
{
    // Skipped once the server no longer has a session pool.
    if (!m_server->userSessionPool())
        return;
    TcpConnectionSelector(m_server).tcpConnectionsByUserId(userId).sendToAll(
        UserSessionDeletedEvent(userSessionIdHash));
}
