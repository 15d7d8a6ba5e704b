#pragma once

#include "session/UserSessionSnapshot.h"

#include <QList>
#include <QObject>

class HalvetServer;
class UserSession;

// Lets Web sessions, and Android and iOS sessions with a device token,
// outlive a restart: keeps a snapshot of each such session in the database
// (saved when the session is created or its push data changes, deleted when
// it ends, all rewritten every minute so the last access stays fresh) and,
// on the first event-loop turn after start-up, recreates the sessions whose
// snapshots have not expired, with their old ids. Desktop sessions are never
// kept. A child of the server; main thread only.
class UserSessionPreserver : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kRefreshIntervalMillis = 60000;

    // Connects to the session pool (which must exist), starts the refresh
    // timer and schedules the restore for the first event-loop turn.
    explicit UserSessionPreserver(HalvetServer* server);

    // Whether a session is kept across restarts.
    static bool isPreservable(const UserSession* session);
    static UserSessionSnapshot snapshotOf(const UserSession* session);

    // Whether a snapshot is too old to restore at nowUtcMillis under the
    // server's time-outs; a client type without time-out counts as expired
    // (with a critical line).
    bool isUserSessionSnapshotExpired(const UserSessionSnapshot& snapshot, qint64 nowUtcMillis) const;

    // Takes every stored snapshot (which deletes them) and recreates the
    // sessions that have not expired, whose user still exists and is active,
    // and whose id is not in use. Returns how many were restored.
    int restoreUserSessionsFromSnapshots();
    // Replaces the stored snapshots with those of the preservable sessions
    // now in the pool.
    void refreshUserSessionSnapshots();

private:
    void saveUserSessionSnapshot(UserSession* session);
    void deleteUserSessionSnapshot(UserSession* session);

    HalvetServer* m_server;
};
