/*
 * Decides call-related rights in a room from the requester's effective room permissions. Six
 * watchers each test one permission through RoomPermissionStateWatcher, which stores a pointer to
 * a RoomPermissions getter and reads that member from a freshly computed set at each evaluation.
 * Each subclass only supplies the getter and its clone. CanCallPermissionWatcher adds a rule over
 * the other members of private rooms.
 */
#include "CallPermissionWatchers.h"

#include "EffectivePermissions.h"
#include "RoomEngine.h"
#include "UserToRoomRelationEngine.h"
#include "WatcherRules.h"

using namespace permission_watchers_impl;

namespace {

// Both intercom uses must be Granted. When CanUseIntercom is denied, the dependency rules have
// already denied both, so this fails too.
bool canListenAndTalk(const RoomPermissions& permissions)
{
    return permissions.canIntercomListen() == PermissionState::Granted
        && permissions.canIntercomTalk() == PermissionState::Granted;
}

} // namespace

// ---- RoomPermissionStateWatcher

RoomPermissionStateWatcher::RoomPermissionStateWatcher(
    StateOf stateOf, qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_stateOf(stateOf)
    , m_roomId(roomId)
{
}

Permission RoomPermissionStateWatcher::determinePermission() const
{
    // Calls the stored getter on the freshly computed set. For example,
    // ShareScreenPermissionWatcher reads canShareScreen, so a member whose effective
    // canShareScreen is Granted is granted.
    return decidedBy((effectiveRoomPermissions(requesterUserId(), m_roomId, engine()).*m_stateOf)());
}

// ---- the one-permission watchers

ShareScreenPermissionWatcher::ShareScreenPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(&RoomPermissions::canShareScreen, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* ShareScreenPermissionWatcher::clone(QObject* parent) const
{
    // roomId() is used because the base keeps m_roomId private.
    return new ShareScreenPermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

CanSendNudgePermissionWatcher::CanSendNudgePermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(&RoomPermissions::canSendNudge, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* CanSendNudgePermissionWatcher::clone(QObject* parent) const
{
    return new CanSendNudgePermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

IntercomListenPermissionWatcher::IntercomListenPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(&RoomPermissions::canIntercomListen, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* IntercomListenPermissionWatcher::clone(QObject* parent) const
{
    return new IntercomListenPermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

IntercomTalkPermissionWatcher::IntercomTalkPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(&RoomPermissions::canIntercomTalk, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* IntercomTalkPermissionWatcher::clone(QObject* parent) const
{
    return new IntercomTalkPermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

IntercomWatchVideoPermissionWatcher::IntercomWatchVideoPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(
        &RoomPermissions::canIntercomWatchVideo, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* IntercomWatchVideoPermissionWatcher::clone(QObject* parent) const
{
    return new IntercomWatchVideoPermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

IntercomStreamVideoPermissionWatcher::IntercomStreamVideoPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : RoomPermissionStateWatcher(
        &RoomPermissions::canIntercomStreamVideo, roomId, requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* IntercomStreamVideoPermissionWatcher::clone(QObject* parent) const
{
    return new IntercomStreamVideoPermissionWatcher(roomId(), requesterUserId(), engine(), parent);
}

// ---- CanCallPermissionWatcher

CanCallPermissionWatcher::CanCallPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* CanCallPermissionWatcher::clone(QObject* parent) const
{
    return new CanCallPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission CanCallPermissionWatcher::determinePermission() const
{
    // The requester's own right is tested first. A non-member, or a member of a missing room, has
    // an all-denied set and is refused here.
    if (!canListenAndTalk(effectiveRoomPermissions(requesterUserId(), m_roomId, engine()))) {
        return Permission::denied();
    }
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::denied();
    }
    // A private call rings the other member: he must be able to take it.
    if (room.roomType() == RoomType::Private) {
        // Every member other than the requester must be able to listen and talk. Example:
        // requester A and member B share a private room and B's effective canIntercomTalk is
        // Denied, so the call is denied. If B is an active administrator his set is all Granted.
        // Public rooms skip this loop, and a room with no other member is granted.
        for (const UserToRoomRelation& relation :
            engine()->userToRoomRelationEngine()->relationsOfRoom(m_roomId)) {
            if (relation.userId() == requesterUserId()) {
                continue;
            }
            if (!canListenAndTalk(effectiveRoomPermissions(relation.userId(), m_roomId, engine()))) {
                return Permission::denied();
            }
        }
    }
    return Permission::granted();
}
