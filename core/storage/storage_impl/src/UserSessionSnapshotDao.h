#pragma once

// The snapshots of user sessions that outlive a restart.
class UserSessionSnapshotDao
{
public:
    virtual ~UserSessionSnapshotDao() = default;
};
