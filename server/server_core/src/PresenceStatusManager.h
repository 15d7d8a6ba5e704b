#pragma once

#include "session/PresenceStatus.h"

#include <QHash>
#include <QList>
#include <QObject>

class HalvetServer;
class TcpConnection;
class UserSession;

// Decides each user's final presence (what others see) from the status the
// user chose, whether he has sessions, whether all of them are idle or
// without a connection, and whether he listens or talks on the intercom; and
// tells the administrators and his room mates whenever it changes, by one
// PresenceStatusChangedEvent. Every change of an input schedules a refresh
// for the next event-loop turn, so a burst of changes in one turn publishes
// once. Main thread only; a child of the server.
//
// Memory: only users whose status differs from the defaults are kept (a
// chosen status other than Available, a published status other than
// Offline), so neither map outgrows the users who are online or chose a
// status, and questions about ids the manager never saw store nothing.
class PresenceStatusManager : public QObject
{
    Q_OBJECT

public:
    // Connects to the session pool and the connection pool, which must
    // exist.
    explicit PresenceStatusManager(HalvetServer* server);

    // Keeps the status the user chose (replacing any earlier one) and
    // schedules a refresh of the user.
    void setPresenceStatus(qint64 userId, PresenceStatus presenceStatus);
    // The status last chosen; Available when the user chose none.
    PresenceStatus chosenPresenceStatus(qint64 userId) const;
    // The status last published for the user; when none was published, the
    // status computed now, which is neither stored nor sent (a later refresh
    // publishes it if it differs from Offline).
    PresenceStatus finalPresenceStatus(qint64 userId) const;
    // The status the user has now by the rules; reads the sessions, the
    // connections and the intercom summaries.
    PresenceStatus calculateFinalPresenceStatus(qint64 userId) const;
    // True when every session is idle or has no connection. An empty list is
    // a caller's mistake: false, with a critical line.
    bool isEveryUserSessionIsIdleOrNoConnections(const QList<UserSession*>& userSessions) const;

    // How many users the manager keeps an entry for (chosen plus published).
    qsizetype entryCount() const { return m_chosenStatuses.size() + m_publishedStatuses.size(); }

public slots:
    // A connection now carries a session id: refreshes that session's user.
    // An id the pool does not know is logged at critical level.
    void onUserSessionIdSet(TcpConnection* connection);
    void scheduleRefresh(UserSession* userSession);
    void scheduleRefreshByUserId(qint64 userId);
    // Computes the user's status and, when it differs from the published one,
    // stores it and sends it to the administrators and the room mates.
    void refreshFinalPresenceStatus(qint64 userId);

private:
    HalvetServer* m_server;
    QHash<qint64, PresenceStatus> m_chosenStatuses;
    QHash<qint64, PresenceStatus> m_publishedStatuses;
};
