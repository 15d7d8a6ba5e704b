/*
 * Owns every UserSession and finds it by id, by id hash and by user id, through three tables kept
 * in step. createUserSession fills all three and connects the session's signals, and the session's
 * isAboutToBeDestroyed removes its entries. Each session change is relayed as a pool signal
 * carrying the session, so listeners connect only here. The pool also watches the connection pool.
 * When a session's last connection is about to go, it tells its listeners first and then the
 * session.
 */
#include "UserSessionPool.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserSession.h"

#include <QDebug>
#include <QSet>
#include <QTimer>

UserSessionPool::UserSessionPool(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    connect(server->tcpConnectionPool(), &TcpConnectionPool::connectionIsAboutToBeDestroyed, this,
        &UserSessionPool::onConnectionIsAboutToBeDestroyed);
}

UserSessionPool::~UserSessionPool()
{
    // The sessions go while this is still a pool, but nothing they do on
    // their way out may reach it: no relays, no forgetting, no last-
    // connection calls for the connections they close. Their snapshots stay
    // in the database for the next start.
    if (m_server && m_server->tcpConnectionPool())
        disconnect(m_server->tcpConnectionPool(), nullptr, this, nullptr);
    // Emptied first, so any lookup made while the children are being deleted finds nothing.
    m_userSessionsById.clear();
    m_userSessionsByIdHash.clear();
    m_userSessionsByUserId.clear();
    // Every child, registered or not (a replaced id leaves its old session
    // unregistered but owned).
    const QList<UserSession*> children = findChildren<UserSession*>(Qt::FindDirectChildrenOnly);
    for (UserSession* session : children)
        disconnect(session, nullptr, this, nullptr);
    // Each session's destructor still emits isAboutToBeDestroyed to its other listeners and
    // deletes its TCP connections.
    qDeleteAll(children);
}

UserSession* UserSessionPool::createUserSession(qint64 userId, const QByteArray& userSessionId,
    const ClientType& clientType, const QString& clientDeviceToken, const QString& voIpDeviceToken,
    const QByteArray& pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate)
{
    // An empty id would be found by every lookup of a missing cookie or
    // connection id.
    if (userSessionId.isEmpty()) {
        qCritical() << "Cannot create a UserSession with an empty userSessionId, userId:" << userId;
        return nullptr;
    }
    // The pool is the parent, so a session not deleted earlier ends with the pool.
    auto* session = new UserSession(userId, userSessionId, clientType, clientDeviceToken, voIpDeviceToken,
        pushNotificationEncryptionKey, isClientSignedByProductionCertificate, m_server, this);
    // insert replaces, so a second session with the same id takes over the id and hash entries.
    // The older one stays a child but unregistered. The user-id multi-hash lists both.
    m_userSessionsById.insert(session->userSessionId(), session);
    m_userSessionsByIdHash.insert(session->userSessionIdHash(), session);
    m_userSessionsByUserId.insert(session->userId(), session);

    connect(session, &UserSession::isAboutToBeDestroyed, this,
        &UserSessionPool::onUserSessionIsAboutToBeDestroyed);
    connect(session, &UserSession::idleStateChanged, this, &UserSessionPool::onUserSessionIdleStateChanged);
    connect(session, &UserSession::userIntercomSummaryChanged, this,
        &UserSessionPool::onUserSessionUserIntercomSummaryChanged);
    connect(session, &UserSession::userSessionSettingsChanged, this,
        &UserSessionPool::userSessionClientSettingsChanged);
    connect(session, &UserSession::udpCryptKeyChanged, this, &UserSessionPool::userSessionUdpCryptKeyChanged);
    connect(session, &UserSession::clientDeviceTokenChanged, this,
        &UserSessionPool::userSessionClientDeviceTokenChanged);
    connect(session, &UserSession::voIpDeviceTokenChanged, this,
        &UserSessionPool::userSessionVoIpDeviceTokenChanged);
    connect(session, &UserSession::pushNotificationEncryptionKeyChanged, this,
        &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged);

    // Emitted after registration and connections, so listeners can already look the session up.
    // Its UDP key is still empty here; it comes on the next turn.
    emit userSessionCreated(session);
    return session;
}

QList<UserSession*> UserSessionPool::userSessions() const
{
    return m_userSessionsById.values();
}

UserSession* UserSessionPool::userSessionByUserSessionId(const QByteArray& userSessionId) const
{
    // Null for an unknown id. Empty ids are refused at creation, so an empty lookup finds nothing.
    return m_userSessionsById.value(userSessionId, nullptr);
}

UserSession* UserSessionPool::userSessionByUserSessionIdHash(const QByteArray& userSessionIdHash) const
{
    return m_userSessionsByIdHash.value(userSessionIdHash, nullptr);
}

QList<UserSession*> UserSessionPool::userSessionsByUserId(qint64 userId) const
{
    // QMultiHash::values(key) lists the most recently inserted value first.
    return m_userSessionsByUserId.values(userId);
}

QList<UserSession*> UserSessionPool::userSessionsByUserIds(const QList<qint64>& userIds) const
{
    QList<UserSession*> sessions;
    // Not deduplicated: a user id given twice lists its sessions twice.
    for (const qint64 userId : userIds)
        sessions.append(userSessionsByUserId(userId));
    return sessions;
}

QList<UserSession*> UserSessionPool::userSessionsByRoomIds(const QList<qint64>& roomIds) const
{
    QList<UserSession*> sessions;
    // A user in several of the rooms would otherwise add its sessions once per room. The list
    // keeps first-seen order.
    QSet<UserSession*> seen;
    UserEngine* userEngine = m_server->engine()->userEngine();
    for (const qint64 roomId : roomIds) {
        for (const qint64 userId : userEngine->userIdsOfRoom(roomId)) {
            for (UserSession* session : userSessionsByUserId(userId)) {
                if (!seen.contains(session)) {
                    seen.insert(session);
                    sessions.append(session);
                }
            }
        }
    }
    return sessions;
}

// Returns how many sessions were scheduled for deletion. They stay in the tables until each is
// actually destroyed.
int UserSessionPool::deleteUserSessionsByUserId(qint64 userId, int delayMillis)
{
    const QList<UserSession*> sessions = userSessionsByUserId(userId);
    for (UserSession* session : sessions) {
        if (delayMillis <= 0)
            session->deleteLater();
        else
            QTimer::singleShot(delayMillis, session, &QObject::deleteLater);
    }
    return int(sessions.size());
}

void UserSessionPool::onUserSessionIsAboutToBeDestroyed(UserSession* userSession)
{
    // Emitted before the entries are removed, so listeners can still find the session by id.
    emit userSessionIsAboutToBeDestroyed(userSession);
    // Only the entries that still point at this session: a newer session
    // registered under the same id keeps its place.
    if (m_userSessionsById.value(userSession->userSessionId()) == userSession)
        m_userSessionsById.remove(userSession->userSessionId());
    if (m_userSessionsByIdHash.value(userSession->userSessionIdHash()) == userSession)
        m_userSessionsByIdHash.remove(userSession->userSessionIdHash());
    // Removes only this pairing, leaving the user's other sessions listed.
    m_userSessionsByUserId.remove(userSession->userId(), userSession);
}

void UserSessionPool::onUserSessionIdleStateChanged()
{
    // When called directly rather than through a session's signal, sender() is no session and
    // nothing is relayed.
    if (auto* session = qobject_cast<UserSession*>(sender()))
        emit userSessionIdleStateChanged(session);
}

void UserSessionPool::onUserSessionUserIntercomSummaryChanged()
{
    if (auto* session = qobject_cast<UserSession*>(sender()))
        emit userSessionUserIntercomSummaryChanged(session);
}

void UserSessionPool::onConnectionIsAboutToBeDestroyed(TcpConnection* connection)
{
    const QByteArray& userSessionId = connection->userSessionId();
    // A connection that never presented a session id belongs to no session.
    if (userSessionId.isEmpty())
        return;
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->tcpConnectionsByUserSessionId(userSessionId);
    // The connection being destroyed is still counted, so 1 means it is the last. With 2, another
    // connection keeps the session.
    if (connections.size() != 1)
        return;
    UserSession* session = userSessionByUserSessionId(userSessionId);
    if (!session)
        return;
    // Listeners hear of this before the session clears its summary and settings, and before a
    // non-mobile session schedules its deletion.
    emit lastConnectionForUserSessionIsAboutToBeDestroyed(session);
    session->onLastTcpConnectionForThisSessionIsAboutToBeDestroyed();
}
