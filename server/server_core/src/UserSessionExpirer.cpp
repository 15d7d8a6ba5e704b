/*
 * Ends a session once its client stays silent for its client type's time-out. The constructor
 * reads the server's settings once and starts a single-shot timer, touch() restarts it, and its
 * timeout schedules the session's deferred deletion.
 */
#include "UserSessionExpirer.h"

#include "HalvetServer.h"
#include "UserSession.h"
#include "green_timer/GreenTimer.h"

#include <QDateTime>
#include <QDebug>

UserSessionExpirer::UserSessionExpirer(UserSession* session)
    : QObject(session)
    , m_session(session)
    , m_lastAccessedByClientUtcMillis(QDateTime::currentMSecsSinceEpoch())
{
    // Without a server the default settings apply, so the session still gets its type's time-out.
    const ServerSettings settings = session->server() ? session->server()->settings() : ServerSettings();
    const qint64 timeout = timeoutMillis(
        session->clientType(), settings.webApiSessionTimeoutInSec, settings.mobileSessionTimeoutInSec);
    // -1 means a type other than Web, Android or iOS: no timer is made, and hasTimeout() stays
    // false.
    if (timeout < 0)
        return;
    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &UserSessionExpirer::onExpireTimeout);
    m_timer->setInterval(timeout);
    m_timer->setSingleShot(true);
    m_timer->start();
}

qint64 UserSessionExpirer::timeoutMillis(
    ClientType clientType, qint32 webApiSessionTimeoutInSec, qint32 mobileSessionTimeoutInSec)
{
    // A negative setting counts as 0 (expire at once) rather than as "no
    // time-out", which would keep such sessions forever.
    switch (clientType.value()) {
    case ClientType::Web:
        // Widened before multiplying: 3,000,000 s times 1000 would overflow 32 bits but fits in
        // 64.
        return qint64(qMax(0, webApiSessionTimeoutInSec)) * 1000;
    case ClientType::Android:
    case ClientType::iOS:
        return qint64(qMax(0, mobileSessionTimeoutInSec)) * 1000;
    default:
        return -1;
    }
}

void UserSessionExpirer::touch()
{
    m_lastAccessedByClientUtcMillis = QDateTime::currentMSecsSinceEpoch();
    if (m_timer)
        m_timer->start();
}

void UserSessionExpirer::onExpireTimeout()
{
    qDebug() << "The" << m_session->clientType().name()
             << "client UserSession will be deleted because it has expired by timeout.";
    // Deferred, so the timer's signal returns before the session and this child are destroyed.
    m_session->deleteLater();
}
