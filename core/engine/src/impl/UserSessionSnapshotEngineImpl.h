#pragma once

#include "UserSessionSnapshotEngine.h"

class Engine;
class Storage;

namespace engine_impl {

// Session snapshots through the snapshot data-access object, with the user
// checked before every insert (the table refers to the user table). Emits
// no events and logs nothing.
class UserSessionSnapshotEngineImpl : public UserSessionSnapshotEngine
{
    Q_OBJECT
public:
    // The storage is not owned; the engine is the parent.
    UserSessionSnapshotEngineImpl(Storage* storage, Engine* engine);

    QList<UserSessionSnapshot> takeAllUserSessionSnapshots() override;
    void replaceAllUserSessionSnapshots(const QList<UserSessionSnapshot>& snapshots) override;
    void saveUserSessionSnapshot(const UserSessionSnapshot& snapshot) override;
    void deleteUserSessionSnapshot(const QByteArray& userSessionId) override;
    void deleteUserSessionSnapshotsOfUser(qint64 userId) override;

private:
    Storage* m_storage;
};

} // namespace engine_impl
