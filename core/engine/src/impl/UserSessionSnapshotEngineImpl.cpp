/*
 * Keeps session snapshots in the snapshot table, writing a snapshot only when its user row exists.
 * takeAllUserSessionSnapshots reads and then empties the table, replaceAllUserSessionSnapshots
 * empties it and then writes the given list, and saveUserSessionSnapshot replaces the row of a
 * single session id.
 */
#include "impl/UserSessionSnapshotEngineImpl.h"

#include "Engine.h"
#include "Storage.h"
#include "UserDao.h"
#include "UserSessionSnapshotDao.h"

namespace engine_impl {

UserSessionSnapshotEngineImpl::UserSessionSnapshotEngineImpl(Storage* storage, Engine* engine)
    : UserSessionSnapshotEngine(engine)
    , m_storage(storage)
{
}

QList<UserSessionSnapshot> UserSessionSnapshotEngineImpl::takeAllUserSessionSnapshots()
{
    UserSessionSnapshotDao* dao = m_storage->userSessionSnapshotDao();
    const QList<UserSessionSnapshot> snapshots = dao->selectAllUserSessionSnapshots();
    // Read before the delete, so the caller gets what the table held and the table is empty
    // afterwards.
    dao->deleteAllUserSessionSnapshots();
    return snapshots;
}

void UserSessionSnapshotEngineImpl::replaceAllUserSessionSnapshots(
    const QList<UserSessionSnapshot>& snapshots)
{
    UserSessionSnapshotDao* dao = m_storage->userSessionSnapshotDao();
    // Cleared even for an empty list, which then leaves the table empty.
    dao->deleteAllUserSessionSnapshots();
    if (snapshots.isEmpty()) {
        return;
    }
    // The user ids are read once: inserting snapshots changes no user, and a
    // refresh of many sessions would otherwise read the user table per
    // session.
    const FlatSet<qint64> userIds = m_storage->userDao()->selectAllUsers().userIds();
    for (const UserSessionSnapshot& snapshot : snapshots) {
        // Snapshots of users not in the table are dropped without a log line.
        if (userIds.contains(snapshot.userId())) {
            dao->insertUserSessionSnapshot(snapshot);
        }
    }
}

void UserSessionSnapshotEngineImpl::saveUserSessionSnapshot(const UserSessionSnapshot& snapshot)
{
    UserSessionSnapshotDao* dao = m_storage->userSessionSnapshotDao();
    // The old row goes even when the user is missing, so saving for an unknown user removes that
    // session's snapshot.
    dao->deleteUserSessionSnapshotByUserSessionId(snapshot.userSessionId());
    if (!m_storage->userDao()->selectUserByUserId(snapshot.userId()).isNull()) {
        dao->insertUserSessionSnapshot(snapshot);
    }
}

void UserSessionSnapshotEngineImpl::deleteUserSessionSnapshot(const QByteArray& userSessionId)
{
    m_storage->userSessionSnapshotDao()->deleteUserSessionSnapshotByUserSessionId(userSessionId);
}

void UserSessionSnapshotEngineImpl::deleteUserSessionSnapshotsOfUser(qint64 userId)
{
    UserSessionSnapshotDao* dao = m_storage->userSessionSnapshotDao();
    // Reads the whole table and deletes the user's snapshots one session id at a time.
    for (const UserSessionSnapshot& snapshot : dao->selectAllUserSessionSnapshots()) {
        if (snapshot.userId() == userId) {
            dao->deleteUserSessionSnapshotByUserSessionId(snapshot.userSessionId());
        }
    }
}

} // namespace engine_impl
