#include "PresenceStatusManager.h"

#include "HalvetServer.h"
#include "IntercomSummaryManager.h"
#include "PresenceStatusChangedEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionSelector.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QDebug>
#include <QMap>
#include <QTimer>

PresenceStatusManager::PresenceStatusManager(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool* pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionCreated, this, &PresenceStatusManager::scheduleRefresh);
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(pool, &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(
        pool, &UserSessionPool::userSessionIdleStateChanged, this, &PresenceStatusManager::scheduleRefresh);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(server->tcpConnectionPool(), &TcpConnectionPool::userSessionIdSet, this,
        &PresenceStatusManager::onUserSessionIdSet);
}

void PresenceStatusManager::setPresenceStatus(qint64 userId, PresenceStatus presenceStatus)
{
    if (presenceStatus == PresenceStatus::Available)
        m_chosenStatuses.remove(userId);
    else
        m_chosenStatuses.insert(userId, presenceStatus);
    scheduleRefreshByUserId(userId);
}

PresenceStatus PresenceStatusManager::chosenPresenceStatus(qint64 userId) const
{
    return m_chosenStatuses.value(userId, PresenceStatus::Available);
}

PresenceStatus PresenceStatusManager::finalPresenceStatus(qint64 userId) const
{
    const auto it = m_publishedStatuses.constFind(userId);
    if (it != m_publishedStatuses.cend())
        return it.value();
    return calculateFinalPresenceStatus(userId);
}

PresenceStatus PresenceStatusManager::calculateFinalPresenceStatus(qint64 userId) const
{
    UserSessionPool* pool = m_server->userSessionPool();
    const QList<UserSession*> sessions = pool ? pool->userSessionsByUserId(userId) : QList<UserSession*>();
    if (sessions.isEmpty())
        return PresenceStatus::Offline;
    const PresenceStatus chosen = chosenPresenceStatus(userId);
    // A status of the user's own choice wins over the automatic ones, even
    // Offline or Undefined when a client chose those.
    if (chosen != PresenceStatus::Available)
        return chosen;
    if (isEveryUserSessionIsIdleOrNoConnections(sessions))
        return PresenceStatus::Away;
    const UserIntercomSummary summary = m_server->intercomSummaryManager()->userIntercomSummary(userId);
    // Watching or streaming a camera does not make anyone busy.
    if (!summary.roomIdsToReceiveAudioFrom().isEmpty() || !summary.roomIdsToStreamAudioTo().isEmpty())
        return PresenceStatus::BusyMeeting;
    return PresenceStatus::Available;
}

bool PresenceStatusManager::isEveryUserSessionIsIdleOrNoConnections(
    const QList<UserSession*>& userSessions) const
{
    if (userSessions.isEmpty()) {
        qCritical() << "Must never enter here";
        return false;
    }
    for (UserSession* session : userSessions) {
        if (session->isIdleState())
            continue;
        if (m_server->tcpConnectionPool()->tcpConnectionsByUserSessionId(session->userSessionId()).isEmpty())
            continue;
        return false;
    }
    return true;
}

void PresenceStatusManager::onUserSessionIdSet(TcpConnection* connection)
{
    UserSession* session
        = m_server->userSessionPool()->userSessionByUserSessionId(connection->userSessionId());
    if (!session) {
        qCritical() << "UserSession not found by userSessionId" << connection->userSessionId();
        return;
    }
    scheduleRefresh(session);
}

void PresenceStatusManager::scheduleRefresh(UserSession* userSession)
{
    scheduleRefreshByUserId(userSession->userId());
}

void PresenceStatusManager::scheduleRefreshByUserId(qint64 userId)
{
    // After the event that caused it has been handled completely: a session
    // being destroyed is gone by then, a new connection is registered.
    QTimer::singleShot(0, this, [this, userId] { refreshFinalPresenceStatus(userId); });
}

void PresenceStatusManager::refreshFinalPresenceStatus(qint64 userId)
{
    // Nothing is left to tell while the server is shutting down.
    if (!m_server->userSessionPool() || !m_server->tcpConnectionPool())
        return;
    const PresenceStatus status = calculateFinalPresenceStatus(userId);
    if (status == m_publishedStatuses.value(userId, PresenceStatus::Offline))
        return;
    // Offline is what a missing entry means, so a user who leaves takes his
    // entry with him.
    if (status == PresenceStatus::Offline)
        m_publishedStatuses.remove(userId);
    else
        m_publishedStatuses.insert(userId, status);

    QMap<qint64, PresenceStatus> statuses;
    statuses.insert(userId, status);
    TcpConnectionSelector(m_server).tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(userId).sendToAll(
        client_server_protocol::PresenceStatusChangedEvent(statuses));
}
