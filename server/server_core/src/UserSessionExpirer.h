#pragma once

#include "session/ClientType.h"

#include <QObject>

class GreenTimer;
class UserSession;

// Ends a session whose client has been silent for the time-out of its client
// type (Web: the Web API session time-out; Android and iOS: the mobile
// session time-out; desktop clients: none, they end with their last
// connection), and keeps the time of the client's last access. A child of
// its session; main thread only.
class UserSessionExpirer : public QObject
{
    Q_OBJECT

public:
    // Records now as the last access and, for a client type with a time-out,
    // starts the single-shot expiry timer.
    explicit UserSessionExpirer(UserSession* session);

    // The time-out of a client type in milliseconds under the given settings
    // (seconds), -1 for a type without one. Computed in 64 bits.
    static qint64 timeoutMillis(
        ClientType clientType, qint32 webApiSessionTimeoutInSec, qint32 mobileSessionTimeoutInSec);

    // The client used the session now: records the time and restarts the
    // full time-out.
    void touch();
    qint64 lastAccessedByClientUtcMillis() const { return m_lastAccessedByClientUtcMillis; }
    // Whether the session can expire at all.
    bool hasTimeout() const { return m_timer != nullptr; }

public slots:
    // Logs and schedules the session's deletion for the next turn.
    void onExpireTimeout();

private:
    UserSession* m_session;
    qint64 m_lastAccessedByClientUtcMillis;
    // Null for a client type without time-out.
    GreenTimer* m_timer = nullptr;
};
