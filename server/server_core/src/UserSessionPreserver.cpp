/*
 * Persists preservable sessions as snapshots and rebuilds them after a restart. The constructor
 * ties saveUserSessionSnapshot and deleteUserSessionSnapshot to the pool's relay signals, starts
 * the minute refresh and defers restoreUserSessionsFromSnapshots to the first event-loop turn.
 * Restoring goes through UserSessionPool::createUserSession, so each restored session raises
 * userSessionCreated and, when preservable, is saved again at once. That matters because restoring
 * first takes every stored snapshot out of the database. refreshUserSessionSnapshots rewrites the
 * whole stored set from the pool, which drops any snapshot whose session is no longer there.
 */
#include "UserSessionPreserver.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionExpirer.h"
#include "UserSessionPool.h"
#include "UserSessionSnapshotEngine.h"
#include "green_timer/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

UserSessionPreserver::UserSessionPreserver(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool* pool = server->userSessionPool();
    // Saved on creation and on each change of the data a snapshot carries. A change that leaves a
    // session no longer preservable saves nothing here, and its old snapshot stays until the next
    // refresh or its deletion.
    connect(pool, &UserSessionPool::userSessionCreated, this, &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionClientDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionVoIpDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    // Deleted by id for every ending session, preservable or not.
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UserSessionPreserver::deleteUserSessionSnapshot);

    // Every kRefreshIntervalMillis (one minute) the stored set is replaced, so the stored
    // last-access times follow client activity.
    auto* refreshTimer = new GreenTimer(this);
    connect(refreshTimer, &GreenTimer::timeout, this, &UserSessionPreserver::refreshUserSessionSnapshots);
    refreshTimer->setInterval(kRefreshIntervalMillis);
    refreshTimer->start();

    // After the whole start-up, when every listener of the pool exists.
    QTimer::singleShot(0, this, [this] { restoreUserSessionsFromSnapshots(); });
}

// Web sessions always qualify, mobile ones only with a non-empty client device token, and every
// other client type never does.
bool UserSessionPreserver::isPreservable(const UserSession* session)
{
    const ClientType clientType = session->clientType();
    if (clientType == ClientType::Web)
        return true;
    return clientType.isMobile() && !session->clientDeviceToken().isEmpty();
}

UserSessionSnapshot UserSessionPreserver::snapshotOf(const UserSession* session)
{
    const UserSessionSnapshotProperties properties(session->clientType(), session->clientDeviceToken(),
        session->pushDeviceToken(), session->pushNotificationEncryptionKey(),
        session->isClientSignedByProductionCertificate());
    return UserSessionSnapshot(session->userSessionId(), session->userId(), properties,
        session->expirer()->lastAccessedByClientUtcMillis());
}

bool UserSessionPreserver::isUserSessionSnapshotExpired(
    const UserSessionSnapshot& snapshot, qint64 nowUtcMillis) const
{
    const ServerSettings& settings = m_server->settings();
    // The time-out is chosen by the snapshot's client type from the Web API and mobile settings.
    // Example: with a time-out of 3600000 and now at 10000000, a snapshot last accessed at 6400000
    // is kept and one at 6399999 is expired.
    const qint64 timeout = UserSessionExpirer::timeoutMillis(snapshot.properties().clientType(),
        settings.webApiSessionTimeoutInSec, settings.mobileSessionTimeoutInSec);
    if (timeout < 0) {
        qCritical() << "Timeout is not defined, consider the UserSessionSnapshot expired";
        return true;
    }
    // Restored up to and including the moment of expiry. Written so that a
    // stored time near the type's limit cannot overflow.
    return snapshot.lastAccessedByClientUtcMillis() < nowUtcMillis - timeout;
}

int UserSessionPreserver::restoreUserSessionsFromSnapshots()
{
    Engine* engine = m_server->engine();
    UserSessionPool* pool = m_server->userSessionPool();
    // Taking removes every stored snapshot, so one skipped below is gone for good. A restored
    // session gets a fresh snapshot through userSessionCreated and saveUserSessionSnapshot when it
    // is preservable.
    const QList<UserSessionSnapshot> snapshots
        = engine->userSessionSnapshotEngine()->takeAllUserSessionSnapshots();
    // One clock reading for all snapshots, so each is judged against the same moment.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int restoredCount = 0;
    for (const UserSessionSnapshot& snapshot : snapshots) {
        if (isUserSessionSnapshotExpired(snapshot, now))
            continue;
        // A snapshot may outlive its user's right to sign in: the user was
        // deleted or suspended while the server was down, or in the minute
        // before the last refresh.
        const User user = engine->userEngine()->userById(snapshot.userId());
        if (user.isNull() || user.status() != UserStatus::Active) {
            qDebug() << "UserSessionSnapshot dropped, its user is absent or not active, userId:"
                     << snapshot.userId();
            continue;
        }
        if (snapshot.userSessionId().isEmpty()) {
            qCritical() << "UserSessionSnapshot dropped, its userSessionId is empty:" << snapshot.toString();
            continue;
        }
        // A session that already runs under the id keeps it; the refresh
        // stores its snapshot again.
        if (pool->userSessionByUserSessionId(snapshot.userSessionId()))
            continue;
        const UserSessionSnapshotProperties& properties = snapshot.properties();
        // Recreated under its old id, with the stored client type and push data.
        pool->createUserSession(snapshot.userId(), snapshot.userSessionId(), properties.clientType(),
            properties.clientDeviceToken(), properties.voIpDeviceToken(),
            properties.pushNotificationEncryptionKey(), properties.isClientSignedByProductionCertificate());
        ++restoredCount;
    }
    if (restoredCount > 0)
        qDebug() << restoredCount << "UserSession-s restored from UserSessionSnapshot-s.";
    return restoredCount;
}

void UserSessionPreserver::refreshUserSessionSnapshots()
{
    QList<UserSessionSnapshot> snapshots;
    // Sessions that are not preservable are left out, so the replace drops their stored snapshots,
    // if any.
    for (const UserSession* session : m_server->userSessionPool()->userSessions()) {
        if (isPreservable(session))
            snapshots.append(snapshotOf(session));
    }
    m_server->engine()->userSessionSnapshotEngine()->replaceAllUserSessionSnapshots(snapshots);
}

void UserSessionPreserver::saveUserSessionSnapshot(UserSession* session)
{
    // Reached from the pool's creation and change signals; a session that does not qualify is not
    // stored.
    if (isPreservable(session))
        m_server->engine()->userSessionSnapshotEngine()->saveUserSessionSnapshot(snapshotOf(session));
}

void UserSessionPreserver::deleteUserSessionSnapshot(UserSession* session)
{
    m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshot(session->userSessionId());
}
