#pragma once

#include "UserEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class BackgroundDeleter;

// User accounts through the user data-access object. Deletion removes what
// depends on the user through the sibling engines (whose events go out
// first) before the user row, and announces the deletion last: the user's
// messages go in slices (BackgroundDeleter), then the rest in the turn of
// the last slice. Keeps no state of its own; a pending delayed deletion is
// a single-shot timer with this object as context, dropped with it.
class UserEngineImpl : public UserEngine
{
    Q_OBJECT
public:
    // No pointer is owned; the engine is also the parent.
    UserEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter);

    qint64 nextUserId() override;
    void createUser(const User& user) override;
    void updateUser(const User& user) override;
    void deleteUser(qint64 userId) override;
    UserSet allUsers() override;
    User userById(qint64 userId) override;
    User userByUserName(const QString& userName) override;
    User userByNormalizedUserName(const QString& userName) override;
    User userByEmailAddress(const QString& emailAddress) override;
    UserSet usersByUserIds(const QList<qint64>& userIds) override;
    UserSet usersOfRoom(qint64 roomId) override;
    QList<qint64> userIdsOfRoom(qint64 roomId) override;
    QList<qint64> userIdsToNotifyAboutUser(qint64 userId) override;

    // The delay between setting a user's status to DeletionInProgress and
    // the deletion.
    static constexpr int kDelayedDeletionMillis = 1000;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // Runs when the delay of a deletion set by updateUser has passed: deletes
    // the user only when the status is still DeletionInProgress.
    void onDelayedDeletion(qint64 userId);
    // The user's messages are gone: private rooms, memberships, picture,
    // session snapshots and the user row follow, and the deletion is
    // announced.
    void onUserContentDeleted(
        qint64 userId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify);

    Storage* m_storage;
    Engine* m_engine;
    BackgroundDeleter* m_backgroundDeleter;
};

} // namespace engine_impl
