#pragma once

#include "session/UserSessionSnapshot.h"

#include <QByteArray>
#include <QList>

// The snapshots of user sessions that outlive a restart, keyed by session id.
class UserSessionSnapshotDao
{
public:
    virtual ~UserSessionSnapshotDao() = default;

    virtual QList<UserSessionSnapshot> selectAllUserSessionSnapshots() = 0;
    // Fails when the session id is already stored (delete before saving
    // again) or the user does not exist.
    virtual void insertUserSessionSnapshot(const UserSessionSnapshot& snapshot) = 0;
    virtual void deleteUserSessionSnapshotByUserSessionId(const QByteArray& userSessionId) = 0;
    virtual void deleteAllUserSessionSnapshots() = 0;
};
