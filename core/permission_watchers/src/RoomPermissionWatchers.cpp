/*
 * Decides the room rules. Each watcher class keeps its inputs as const members, computes its
 * answer in its constructor through updatePermission, and recomputes it on engine events. Each
 * determinePermission reads users, rooms and memberships through the engine in a fixed order of
 * checks, and the first check that fails returns its refusal. Several watchers reuse others:
 * cloning falls back to the creation rule, while adding or removing members builds temporary
 * moderation, self-join or self-leave watchers through permissionOf. Only the pin, archive or mute
 * watcher narrows the events it reacts to.
 */
#include "RoomPermissionWatchers.h"

#include "EffectivePermissions.h"
#include "EngineEvents.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "WatcherRules.h"

using namespace permission_watchers_impl;

// ---- CreatePrivateRoomPermissionWatcher

CreatePrivateRoomPermissionWatcher::CreatePrivateRoomPermissionWatcher(
    qint64 partnerUserId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_partnerUserId(partnerUserId)
{
    // The base constructor leaves the answer denied; this call gives the real one before the
    // constructor returns, once m_partnerUserId is set.
    updatePermission();
}

PermissionWatcher* CreatePrivateRoomPermissionWatcher::clone(QObject* parent) const
{
    return new CreatePrivateRoomPermissionWatcher(m_partnerUserId, requesterUserId(), engine(), parent);
}

Permission CreatePrivateRoomPermissionWatcher::determinePermission() const
{
    // This is checked before the requester is looked up, so even an unknown requester asking for a
    // chat with himself gets this text.
    if (m_partnerUserId == requesterUserId()) {
        return Permission::denied(QStringLiteral("Private chat with yourself"));
    }
    const User user = requester();
    // A missing or inactive requester ends here with the refusal held in the optional; otherwise
    // the checks below go on with this user.
    if (const auto refusal = refuseMissingOrInactive(user, requesterUserId())) {
        return *refusal;
    }
    // Administrators pass before the global right and the duplicate check, so an administrator may
    // open a second chat with the same partner.
    if (user.isAdmin()) {
        return Permission::granted();
    }
    // Only the Granted state passes; any other state denies with an empty explanation.
    if (effectiveGlobalPermissions(requesterUserId(), engine()).canCreatePrivateRoom()
        != PermissionState::Granted) {
        return Permission::denied();
    }
    // With no partner named there is no pair to look up, so the global right alone decides.
    if (m_partnerUserId == -1) {
        return Permission::granted();
    }
    // The condition holds only when the two users have no private room yet.
    return decidedBy(engine()->roomEngine()->privateRoomOfUsers(requesterUserId(), m_partnerUserId).isNull());
}

// ---- CreatePublicRoomPermissionWatcher

CreatePublicRoomPermissionWatcher::CreatePublicRoomPermissionWatcher(
    qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* CreatePublicRoomPermissionWatcher::clone(QObject* parent) const
{
    return new CreatePublicRoomPermissionWatcher(requesterUserId(), engine(), parent);
}

Permission CreatePublicRoomPermissionWatcher::determinePermission() const
{
    const User user = requester();
    // This rule passes its own explanation to the shared refusal helper; the two-argument calls
    // elsewhere in this file do not.
    if (const auto refusal
        = refuseMissingOrInactive(user, requesterUserId(), "User status must be active.")) {
        return *refusal;
    }
    if (user.isAdmin()) {
        return Permission::granted();
    }
    if (effectiveGlobalPermissions(requesterUserId(), engine()).canCreatePublicRoom()
        == PermissionState::Granted) {
        return Permission::granted();
    }
    // Unlike the private-room rule, this refusal names the permission settings.
    return Permission::denied(QStringLiteral("Denied by permission settings."));
}

// ---- ClonePublicRoomPermissionWatcher

ClonePublicRoomPermissionWatcher::ClonePublicRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : CreatePublicRoomPermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    // The base constructor already ran updatePermission, but a virtual call during base
    // construction reaches CreatePublicRoomPermissionWatcher's rule, before m_roomId was set. This
    // second call computes the clone rule and replaces that first answer.
    updatePermission();
}

PermissionWatcher* ClonePublicRoomPermissionWatcher::clone(QObject* parent) const
{
    return new ClonePublicRoomPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission ClonePublicRoomPermissionWatcher::determinePermission() const
{
    // The room is checked before the requester, so a missing room yields notFound even for an
    // unknown requester.
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    if (room.roomType() != RoomType::Public) {
        return Permission::denied(QStringLiteral("Only Public room can be cloned"));
    }
    // Membership is required before the creation rule, so an administrator outside the room is
    // refused here even though that rule would grant him.
    if (engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId).isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    // This is a qualified call to the base rule; an unqualified call would dispatch back to this
    // override and recurse without end.
    return CreatePublicRoomPermissionWatcher::determinePermission();
}

// ---- DeleteRoomPermissionWatcher

DeleteRoomPermissionWatcher::DeleteRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* DeleteRoomPermissionWatcher::clone(QObject* parent) const
{
    return new DeleteRoomPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission DeleteRoomPermissionWatcher::determinePermission() const
{
    const User user = requester();
    // A missing or inactive requester is refused before the room is looked up, so that refusal
    // comes first even for an unknown room.
    if (const auto refusal = refuseMissingOrInactive(user, requesterUserId())) {
        return *refusal;
    }
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    // Administrators pass before the membership check, so they may delete rooms they are not in,
    // unlike in the moderation rule below.
    if (user.isAdmin()) {
        return Permission::granted();
    }
    const UserToRoomRelation relation
        = engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId);
    if (relation.isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    // Either member of a private chat may end it.
    if (room.roomType() == RoomType::Private) {
        return Permission::granted();
    }
    // A public room needs the moderator flag on the requester's own membership.
    if (room.roomType() == RoomType::Public && relation.properties().isModerator()) {
        return Permission::granted();
    }
    // Rooms of any other type reach this line, and so do public-room members without the moderator
    // flag; the explanation names the room type either way.
    return Permission::denied(QStringLiteral("Unhandled RoomType:") + room.roomType().name());
}

// ---- ModeratePublicRoomPermissionWatcher

ModeratePublicRoomPermissionWatcher::ModeratePublicRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* ModeratePublicRoomPermissionWatcher::clone(QObject* parent) const
{
    return new ModeratePublicRoomPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission ModeratePublicRoomPermissionWatcher::determinePermission() const
{
    const User user = requester();
    if (const auto refusal = refuseMissingOrInactive(user, requesterUserId())) {
        return *refusal;
    }
    // A missing room is reported as notFound, but only after the requester check.
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    // An administrator moderates only the rooms he belongs to.
    const UserToRoomRelation relation
        = engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId);
    if (relation.isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    // Membership is checked before the room type, so a non-member of a private room gets the
    // membership text, not this one.
    if (room.roomType() != RoomType::Public) {
        return Permission::denied(QStringLiteral("The meeting room type expected."));
    }
    // The static isActiveAdmin takes the user already fetched above, which avoids a second lookup.
    if (relation.properties().isModerator() || isActiveAdmin(user)) {
        return Permission::granted();
    }
    return Permission::denied(QStringLiteral("Moderator or admin rights required"));
}

// ---- ReadRoomContentPermissionWatcher

ReadRoomContentPermissionWatcher::ReadRoomContentPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* ReadRoomContentPermissionWatcher::clone(QObject* parent) const
{
    return new ReadRoomContentPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission ReadRoomContentPermissionWatcher::determinePermission() const
{
    // Membership alone decides; neither the room nor the requester's account is looked up.
    if (engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId).isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    return Permission::granted();
}

// ---- SetPublicRoomModeratorPermissionWatcher

SetPublicRoomModeratorPermissionWatcher::SetPublicRoomModeratorPermissionWatcher(
    qint64 roomId, qint64 targetUserId, bool enable, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_targetUserId(targetUserId)
    , m_enable(enable)
{
    updatePermission();
}

PermissionWatcher* SetPublicRoomModeratorPermissionWatcher::clone(QObject* parent) const
{
    return new SetPublicRoomModeratorPermissionWatcher(
        m_roomId, m_targetUserId, m_enable, requesterUserId(), engine(), parent);
}

Permission SetPublicRoomModeratorPermissionWatcher::determinePermission() const
{
    UserToRoomRelationEngine* relations = engine()->userToRoomRelationEngine();
    // Unlike the other rules, rights are checked before the room is looked up, so a non-member
    // gets the membership text even for an unknown room.
    const UserToRoomRelation relation = relations->userToRoomRelation(requesterUserId(), m_roomId);
    if (relation.isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId));
    }
    // Either an active administrator or the moderator flag is enough, but only for a member, since
    // the membership check above comes first.
    if (!isActiveAdmin() && !relation.properties().isModerator()) {
        return Permission::denied(QStringLiteral("Room moderator or Admin privilege required"));
    }
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    // Only Private is refused; a room of any other type goes on.
    if (room.roomType() == RoomType::Private) {
        return Permission::denied(QStringLiteral("Cannot set moderator for private room."));
    }
    // The target must also be a member; both lookups use the relations engine fetched above.
    const UserToRoomRelation targetRelation = relations->userToRoomRelation(m_targetUserId, m_roomId);
    if (targetRelation.isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(m_targetUserId, m_roomId));
    }
    const bool isModerator = targetRelation.properties().isModerator();
    // A request that would change nothing is refused in either direction: enabling a moderator, or
    // disabling a non-moderator (checked next).
    if (isModerator && m_enable) {
        return Permission::denied(QStringLiteral("The target user is already moderator"));
    }
    if (!isModerator && !m_enable) {
        return Permission::denied(QStringLiteral("The target user is already not moderator"));
    }
    if (!m_enable) {
        // Removing the target from a local copy of the moderator set shows who would be left. With
        // moderators {5, 7} and target 7, the set {5} remains and the change passes. With
        // moderators {7}, the set becomes empty and the change is refused.
        FlatSet<qint64> remaining = relations->moderatorUserIdsOfRoom(m_roomId);
        remaining.remove(m_targetUserId);
        if (remaining.isEmpty()) {
            return Permission::denied(QStringLiteral("Cannot disable the last moderator in this room."));
        }
    }
    return Permission::granted();
}

// ---- SetRoomPinnedOrArchivedOrMutedPermissionWatcher

SetRoomPinnedOrArchivedOrMutedPermissionWatcher::SetRoomPinnedOrArchivedOrMutedPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* SetRoomPinnedOrArchivedOrMutedPermissionWatcher::clone(QObject* parent) const
{
    return new SetRoomPinnedOrArchivedOrMutedPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission SetRoomPinnedOrArchivedOrMutedPermissionWatcher::determinePermission() const
{
    // A missing room or membership is treated as an error: a critical line is logged and the
    // answer is a denial with an empty explanation, not notFound.
    if (engine()->roomEngine()->roomById(m_roomId).isNull()) {
        qCritical() << Engine::roomNotFoundText(m_roomId);
        return Permission::denied();
    }
    if (engine()->userToRoomRelationEngine()->userToRoomRelation(requesterUserId(), m_roomId).isNull()) {
        qCritical() << Engine::userToRoomRelationNotFoundText(requesterUserId(), m_roomId);
        return Permission::denied();
    }
    return Permission::granted();
}

void SetRoomPinnedOrArchivedOrMutedPermissionWatcher::onEngineEvent(const EngineEvent& event)
{
    // Only membership updates recompute this watcher; every other event type leaves its answer as
    // it is.
    if (event.type() != EngineEvent::UserToRoomRelationUpdated) {
        return;
    }
    // The type check above makes the cast match the event's class; only updates for this watcher's
    // room recompute.
    if (static_cast<const UserToRoomRelationUpdatedEngineEvent&>(event).roomId() == m_roomId) {
        updatePermission();
    }
}

// ---- AddUserToPublicRoomPermissionWatcher

AddUserToPublicRoomPermissionWatcher::AddUserToPublicRoomPermissionWatcher(
    qint64 targetUserId, qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* AddUserToPublicRoomPermissionWatcher::clone(QObject* parent) const
{
    return new AddUserToPublicRoomPermissionWatcher(
        m_targetUserId, m_roomId, requesterUserId(), engine(), parent);
}

Permission AddUserToPublicRoomPermissionWatcher::determinePermission() const
{
    // Both sub-answers are computed every time, each by a temporary watcher for the same requester
    // and room. Their explanations are dropped, so the two refusals that follow carry an empty
    // text.
    const bool mayModerate = permissionOf<ModeratePublicRoomPermissionWatcher>(m_roomId).isGranted();
    const bool maySelfAdd = permissionOf<CanUserSelfAddToRoomPermissionWatcher>(m_roomId).isGranted();
    if (!mayModerate && !maySelfAdd) {
        return Permission::denied();
    }
    // Joining by oneself is no right to bring others in.
    if (!mayModerate && m_targetUserId != requesterUserId()) {
        return Permission::denied();
    }
    // The target and room are looked up after the rights checks, and missing records are reported
    // as denials, not notFound.
    if (engine()->userEngine()->userById(m_targetUserId).isNull()) {
        return Permission::denied(QStringLiteral("User is not exists"));
    }
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::denied(QStringLiteral("Room is not exists"));
    }
    if (room.roomType() != RoomType::Public) {
        return Permission::denied(QStringLiteral("RoomType is not Public"));
    }
    // An existing membership of the target in the room refuses the add.
    if (!engine()->userToRoomRelationEngine()->userToRoomRelation(m_targetUserId, m_roomId).isNull()) {
        return Permission::denied(QStringLiteral("User is already in Room"));
    }
    return Permission::granted();
}

// ---- AddUserToPublicRoomsPermissionWatcher

AddUserToPublicRoomsPermissionWatcher::AddUserToPublicRoomsPermissionWatcher(qint64 targetUserId,
    const QList<qint64>& roomIds, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_roomIds(roomIds)
{
    updatePermission();
}

PermissionWatcher* AddUserToPublicRoomsPermissionWatcher::clone(QObject* parent) const
{
    return new AddUserToPublicRoomsPermissionWatcher(
        m_targetUserId, m_roomIds, requesterUserId(), engine(), parent);
}

Permission AddUserToPublicRoomsPermissionWatcher::determinePermission() const
{
    // Rooms are checked in list order and the first refusal is returned unchanged. With rooms {3,
    // 8} where only room 8 refuses, room 8's Permission and explanation come back; an empty list
    // grants.
    for (const qint64 roomId : m_roomIds) {
        const Permission permission
            = permissionOf<AddUserToPublicRoomPermissionWatcher>(m_targetUserId, roomId);
        if (!permission.isGranted()) {
            return permission;
        }
    }
    return Permission::granted();
}

// ---- RemoveUserFromPublicRoomPermissionWatcher

RemoveUserFromPublicRoomPermissionWatcher::RemoveUserFromPublicRoomPermissionWatcher(
    qint64 targetUserId, qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* RemoveUserFromPublicRoomPermissionWatcher::clone(QObject* parent) const
{
    return new RemoveUserFromPublicRoomPermissionWatcher(
        m_targetUserId, m_roomId, requesterUserId(), engine(), parent);
}

Permission RemoveUserFromPublicRoomPermissionWatcher::determinePermission() const
{
    const bool isSelf = m_targetUserId == requesterUserId();
    // Non-moderators may only remove themselves, and the moderation sub-answer's explanation is
    // dropped.
    if (!permissionOf<ModeratePublicRoomPermissionWatcher>(m_roomId).isGranted() && !isSelf) {
        return Permission::denied();
    }
    UserToRoomRelationEngine* relations = engine()->userToRoomRelationEngine();
    const UserToRoomRelation targetRelation = relations->userToRoomRelation(m_targetUserId, m_roomId);
    if (targetRelation.isNull()) {
        return Permission::denied(Engine::userToRoomRelationNotFoundText(m_targetUserId, m_roomId));
    }
    // The count includes the target, so fewer than 2 moderators means the target is the last one:
    // moderators {7} with target 7 gives size 1 and a refusal. This also applies when the target
    // is leaving by himself.
    if (targetRelation.properties().isModerator() && relations->moderatorUserIdsOfRoom(m_roomId).size() < 2) {
        return Permission::denied(QStringLiteral("Removing last Moderator from Public Room is forbidden"));
    }
    // Leaving by oneself also needs the self-leave rule, which grants moderators and active
    // administrators whatever the room setting says.
    if (isSelf && !permissionOf<CanUserSelfRemoveFromRoomPermissionWatcher>(m_roomId).isGranted()) {
        return Permission::denied();
    }
    return Permission::granted();
}

// ---- CanUserSelfAddToRoomPermissionWatcher

CanUserSelfAddToRoomPermissionWatcher::CanUserSelfAddToRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* CanUserSelfAddToRoomPermissionWatcher::clone(QObject* parent) const
{
    return new CanUserSelfAddToRoomPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission CanUserSelfAddToRoomPermissionWatcher::determinePermission() const
{
    // A missing room gives notFound before anything else; the requester is not looked up first.
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    if (room.roomType() != RoomType::Public) {
        return Permission::denied(QStringLiteral("Only RoomType::Public is allowed"));
    }
    // Active administrators skip the room's self-join setting, but only for public rooms.
    if (isActiveAdmin()) {
        return Permission::granted();
    }
    // Otherwise the room's own canUserSelfAddToThisRoom setting decides.
    return decidedBy(room.properties().canUserSelfAddToThisRoom());
}

// ---- CanUserSelfRemoveFromRoomPermissionWatcher

CanUserSelfRemoveFromRoomPermissionWatcher::CanUserSelfRemoveFromRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher* CanUserSelfRemoveFromRoomPermissionWatcher::clone(QObject* parent) const
{
    return new CanUserSelfRemoveFromRoomPermissionWatcher(m_roomId, requesterUserId(), engine(), parent);
}

Permission CanUserSelfRemoveFromRoomPermissionWatcher::determinePermission() const
{
    const Room room = engine()->roomEngine()->roomById(m_roomId);
    if (room.isNull()) {
        return Permission::notFound(Engine::roomNotFoundText(m_roomId));
    }
    if (room.roomType() != RoomType::Public) {
        return Permission::denied(QStringLiteral("Only RoomType::Public is allowed"));
    }
    // isRoomModerator runs first and logs a critical line for a non-member, even one who is an
    // active administrator.
    if (isRoomModerator(m_roomId) || isActiveAdmin()) {
        return Permission::granted();
    }
    // Otherwise the room's own canUserSelfRemoveFromThisRoom setting decides.
    return decidedBy(room.properties().canUserSelfRemoveFromThisRoom());
}
