#pragma once

#include "EngineEvent.h"

#include "session/UserSessionSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// The snapshots that let selected client sessions outlive a restart. Nothing
// here is announced: the signal exists for the facade's uniform wiring and is
// never emitted. Every stored snapshot names an existing user.
class UserSessionSnapshotEngine : public QObject
{
    Q_OBJECT
public:
    explicit UserSessionSnapshotEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Every stored snapshot, which are deleted: a second call gives nothing.
    virtual QList<UserSessionSnapshot> takeAllUserSessionSnapshots() = 0;
    // Replaces the stored snapshots with the given ones, dropping those of
    // users who do not exist. A session id must not occur twice.
    virtual void replaceAllUserSessionSnapshots(const QList<UserSessionSnapshot>& snapshots) = 0;
    // Replaces the snapshot of the session id; one of a user who does not
    // exist is not stored (and the earlier one stays deleted).
    virtual void saveUserSessionSnapshot(const UserSessionSnapshot& snapshot) = 0;
    virtual void deleteUserSessionSnapshot(const QByteArray& userSessionId) = 0;
    // Deletes every snapshot of the user, so that none of his sessions comes
    // back at the next start (his password was changed, or he is deleted).
    virtual void deleteUserSessionSnapshotsOfUser(qint64 userId) = 0;

signals:
    void engineEvent(const EngineEvent& event);
};
