#include "impl/UserEngineImpl.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "RoomEngine.h"
#include "Storage.h"
#include "UserDao.h"
#include "UserPictureEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationEngine.h"
#include "impl/BackgroundDeleter.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace engine_impl {

UserEngineImpl::UserEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter)
    : UserEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_backgroundDeleter(backgroundDeleter)
{
    connect(m_backgroundDeleter, &BackgroundDeleter::userContentDeleted, this,
        &UserEngineImpl::onUserContentDeleted);
}

qint64 UserEngineImpl::nextUserId()
{
    return m_storage->userDao()->nextUserId();
}

void UserEngineImpl::createUser(const User& user)
{
    if (!userById(user.userId()).isNull()) {
        qCritical() << "User already exists with userId=" << user.userId();
        return;
    }
    // Names are told apart by their normalised form, the same the lookups
    // use: a second "Admin" beside "admin" would make sign-in ambiguous.
    if (!userByNormalizedUserName(user.userName()).isNull()) {
        qCritical() << "User name already taken:" << user.userName();
        return;
    }
    m_storage->userDao()->insertOrReplaceUser(user);
    emit engineEvent(UserCreatedEngineEvent(user.userId()));
}

void UserEngineImpl::updateUser(const User& user)
{
    const User old = userById(user.userId());
    if (old.isNull()) {
        qCritical() << Engine::userNotFoundText(user.userId());
        return;
    }
    const User sameName = userByNormalizedUserName(user.userName());
    if (!sameName.isNull() && sameName.userId() != user.userId()) {
        qCritical() << "User name already taken:" << user.userName();
        return;
    }
    m_storage->userDao()->insertOrReplaceUser(user);
    emit engineEvent(UserUpdatedEngineEvent(user, old));
    if (Engine::isConsoleApplication() && user.status() == UserStatus::DeletionInProgress) {
        const qint64 userId = user.userId();
        QTimer::singleShot(kDelayedDeletionMillis, this, [this, userId] { onDelayedDeletion(userId); });
    }
}

void UserEngineImpl::onDelayedDeletion(qint64 userId)
{
    // The status may have been set back within the delay; the deletion is
    // what was asked for only while the status still says so.
    const User user = userById(userId);
    if (!user.isNull() && user.status() != UserStatus::DeletionInProgress) {
        qDebug() << "User deletion cancelled:" << user.toString();
        return;
    }
    deleteUser(userId);
}

void UserEngineImpl::deleteUser(qint64 userId)
{
    const User user = userById(userId);
    // A deletion under way has the user already: a second one finds none.
    if (user.isNull() || m_backgroundDeleter->isDeletingUserContent(userId)) {
        qCritical() << Engine::userNotFoundText(userId);
        return;
    }
    qDebug() << "Starting to delete a user:" << user.toString();
    // Taken before anything goes: those who shared a room must still learn
    // of the deletion.
    const QList<qint64> usersToNotify = userIdsToNotifyAboutUser(userId);
    // Dependent rows before the rows they reference: the messages with their
    // attachments and the attachments' tasks first, in slices (at once when
    // few); onUserContentDeleted does the rest.
    m_backgroundDeleter->deleteUserContent(userId, usersToNotify);
}

void UserEngineImpl::onUserContentDeleted(
    qint64 userId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify)
{
    const User user = userById(userId);
    if (user.isNull()) {
        qCritical() << Engine::userNotFoundText(userId);
        return;
    }
    // Private rooms, memberships, picture, session snapshots, and the user
    // last.
    RoomEngine* roomEngine = m_engine->roomEngine();
    for (const qint64 roomId : roomEngine->roomIdsOfUserByRoomType(userId, RoomType::Private)) {
        roomEngine->deleteRoom(roomId);
    }
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsOfUser(userId);
    m_engine->userPictureEngine()->deleteUserPicture(userId);
    // They reference the user row.
    m_engine->userSessionSnapshotEngine()->deleteUserSessionSnapshotsOfUser(userId);
    UserDao* userDao = m_storage->userDao();
    userDao->deleteUserByUserId(userId);
    if (!userDao->selectUserByUserId(userId).isNull()) {
        qCritical() << "Cannot delete user:" << user.toString();
        return;
    }
    qDebug() << "User deleted successfully:" << user.toString();
    emit engineEvent(UserDeletedEngineEvent(userId, deletedAttachmentIds, usersToNotify));
}

UserSet UserEngineImpl::allUsers()
{
    return m_storage->userDao()->selectAllUsers();
}

User UserEngineImpl::userById(qint64 userId)
{
    return m_storage->userDao()->selectUserByUserId(userId);
}

User UserEngineImpl::userByUserName(const QString& userName)
{
    return m_storage->userDao()->selectUserByUserName(userName);
}

User UserEngineImpl::userByNormalizedUserName(const QString& userName)
{
    const User exact = userByUserName(userName);
    if (!exact.isNull()) {
        return exact;
    }
    return m_storage->userDao()->selectUserByNormalizedUserName(normalizedUserName(userName));
}

User UserEngineImpl::userByEmailAddress(const QString& emailAddress)
{
    // Users without an address would all match an empty one: a password
    // reset or a registration check must never land on one of them.
    if (emailAddress.isEmpty()) {
        return User();
    }
    const QString wanted = emailAddress.toLower();
    for (const User& user : allUsers()) {
        if (user.properties().emailAddress().toLower() == wanted) {
            return user;
        }
    }
    return User();
}

UserSet UserEngineImpl::usersByUserIds(const QList<qint64>& userIds)
{
    return allUsers().usersByUserIds(userIds);
}

UserSet UserEngineImpl::usersOfRoom(qint64 roomId)
{
    return allUsers().usersByUserIds(userIdsOfRoom(roomId));
}

QList<qint64> UserEngineImpl::userIdsOfRoom(qint64 roomId)
{
    QList<qint64> userIds;
    for (const UserToRoomRelation& relation :
        m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId)) {
        userIds.append(relation.userId());
    }
    return userIds;
}

QList<qint64> UserEngineImpl::userIdsToNotifyAboutUser(qint64 userId)
{
    QList<qint64> userIds = m_storage->userDao()->selectUsersByIsAdmin(true).userIds().toList();
    userIds.append(m_storage->userToRoomRelationDao()->selectUserIdsSharingRoomsWithUser(userId));
    std::sort(userIds.begin(), userIds.end());
    userIds.erase(std::unique(userIds.begin(), userIds.end()), userIds.end());
    return userIds;
}

} // namespace engine_impl
