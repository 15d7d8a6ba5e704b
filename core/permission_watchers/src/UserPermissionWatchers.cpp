/*
 * Implements the user and administration watchers. Each constructor stores its inputs and asks for
 * a first decision. clone builds a fresh watcher from the same inputs under a new parent.
 * determinePermission reads the requester and any target through the engine's user engine and the
 * effective global permissions. It combines them with the shared rules refuseMissingOrInactive and
 * decidedBy and returns a granted Permission, a denied one with or without a text, or notFound.
 */
#include "UserPermissionWatchers.h"

#include "EffectivePermissions.h"
#include "UserEngine.h"
#include "WatcherRules.h"

using namespace permission_watchers_impl;

// ---- SearchUserPermissionWatcher

SearchUserPermissionWatcher::SearchUserPermissionWatcher(
    qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    // Every constructor in this file ends with this call, after its own members are set, so the
    // first decision is made from complete inputs.
    updatePermission();
}

PermissionWatcher* SearchUserPermissionWatcher::clone(QObject* parent) const
{
    // Only the inputs are copied; the new watcher reaches its own decision in its constructor
    // instead of taking this one's.
    return new SearchUserPermissionWatcher(requesterUserId(), engine(), parent);
}

Permission SearchUserPermissionWatcher::determinePermission() const
{
    const User user = requester();
    // Comes before the administrator check, so a missing requester gets the not-found text and an
    // inactive one, administrator or not, gets the Active-status text.
    if (const auto refusal = refuseMissingOrInactive(user, requesterUserId())) {
        return *refusal;
    }
    if (user.isAdmin()) {
        return Permission::granted();
    }
    // Searching follows room creation: with canCreatePrivateRoom Denied but canCreatePublicRoom
    // Granted the search is still granted; any state other than Granted counts as no.
    const GlobalPermissions global = effectiveGlobalPermissions(requesterUserId(), engine());
    if (global.canCreatePrivateRoom() == PermissionState::Granted
        || global.canCreatePublicRoom() == PermissionState::Granted) {
        return Permission::granted();
    }
    return Permission::denied(QStringLiteral("Denied by permission settings."));
}

// ---- AdminActionPermissionWatcher

AdminActionPermissionWatcher::AdminActionPermissionWatcher(
    qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* AdminActionPermissionWatcher::clone(QObject* parent) const
{
    return new AdminActionPermissionWatcher(requesterUserId(), engine(), parent);
}

Permission AdminActionPermissionWatcher::determinePermission() const
{
    // The only grant; every other requester, missing ones included, gets the same fixed text.
    if (isActiveAdmin()) {
        return Permission::granted();
    }
    return Permission::denied(QStringLiteral("Admin rights required"));
}

// ---- SetUserStatusPermissionWatcher

SetUserStatusPermissionWatcher::SetUserStatusPermissionWatcher(qint64 targetUserId,
    const QList<UserStatus>& allowedCurrentStatuses, UserStatus newStatus, qint64 requesterUserId,
    Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_allowedCurrentStatuses(allowedCurrentStatuses)
    , m_newStatus(newStatus)
{
    updatePermission();
}

PermissionWatcher* SetUserStatusPermissionWatcher::clone(QObject* parent) const
{
    return new SetUserStatusPermissionWatcher(
        m_targetUserId, m_allowedCurrentStatuses, m_newStatus, requesterUserId(), engine(), parent);
}

Permission SetUserStatusPermissionWatcher::determinePermission() const
{
    // Checked before anything about the target, so a non-administrator learns nothing of it and
    // gets a refusal without text.
    if (!isActiveAdmin()) {
        return Permission::denied();
    }
    // Checked before the lookup: an administrator may never change his own status, whatever it is.
    if (m_targetUserId == requesterUserId()) {
        return Permission::denied(QStringLiteral("You can't set user status for yourself."));
    }
    const User target = engine()->userEngine()->userById(m_targetUserId);
    if (target.isNull()) {
        return Permission::notFound(Engine::userNotFoundText(m_targetUserId));
    }
    const UserStatus current = target.status();
    // Two gates in turn: the current status must be one the caller lists, and only then must that
    // status allow the move; e.g. with allowedCurrentStatuses holding just Active, a target in any
    // other status fails here before the transition is consulted.
    if (!m_allowedCurrentStatuses.contains(current)) {
        return Permission::denied(QStringLiteral("Wrong current UserStatus: ") + current.name());
    }
    if (current.isTransitionAllowed(m_newStatus.value())) {
        return Permission::granted();
    }
    return Permission::denied(QStringLiteral("Wrong user status transition for user ") + target.displayName()
        + QStringLiteral(": from ") + current.name() + QStringLiteral(" to ") + m_newStatus.name());
}

// ---- SetUserAdminRolePermissionWatcher

SetUserAdminRolePermissionWatcher::SetUserAdminRolePermissionWatcher(
    qint64 targetUserId, bool makeAdmin, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
    , m_makeAdmin(makeAdmin)
{
    updatePermission();
}

PermissionWatcher* SetUserAdminRolePermissionWatcher::clone(QObject* parent) const
{
    return new SetUserAdminRolePermissionWatcher(
        m_targetUserId, m_makeAdmin, requesterUserId(), engine(), parent);
}

Permission SetUserAdminRolePermissionWatcher::determinePermission() const
{
    // Same order as for statuses: administrator first, then self, then the target's existence.
    if (!isActiveAdmin()) {
        return Permission::denied();
    }
    if (m_targetUserId == requesterUserId()) {
        return Permission::denied(QStringLiteral("You can't enable or disable the admin role for yourself."));
    }
    const User target = engine()->userEngine()->userById(m_targetUserId);
    if (target.isNull()) {
        return Permission::notFound(Engine::userNotFoundText(m_targetUserId));
    }
    // Refused when the request would change nothing, e.g. makeAdmin true for a user who already is
    // an administrator.
    if (target.isAdmin() == m_makeAdmin) {
        // Clients show this text as it is, two spaces and all.
        return Permission::denied(QStringLiteral("The user already is ")
            + (m_makeAdmin ? QString() : QStringLiteral("not")) + QStringLiteral(" admin"));
    }
    return Permission::granted();
}

// ---- SetUserPasswordPermissionWatcher

SetUserPasswordPermissionWatcher::SetUserPasswordPermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher* SetUserPasswordPermissionWatcher::clone(QObject* parent) const
{
    return new SetUserPasswordPermissionWatcher(m_targetUserId, requesterUserId(), engine(), parent);
}

Permission SetUserPasswordPermissionWatcher::determinePermission() const
{
    const User user = requester();
    // Active administrators may set any password, their own included, since no self check comes
    // before this.
    if (isActiveAdmin(user)) {
        return Permission::granted();
    }
    // Anyone else only for himself; a requester without an account is refused without text. His
    // status is not checked, so a user who is not Active may still pass the rules below.
    if (m_targetUserId != requesterUserId() || user.isNull()) {
        return Permission::denied();
    }
    // A user made to change his password must be able to, whatever the
    // settings say.
    if (user.properties().isUserForcedToChangeItsPassword()) {
        return Permission::granted();
    }
    // Otherwise his effective global canChangePassword decides; any state but Granted refuses.
    return decidedBy(effectiveGlobalPermissions(requesterUserId(), engine()).canChangePassword());
}

// ---- UpdateUserProfilePermissionWatcher

UpdateUserProfilePermissionWatcher::UpdateUserProfilePermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher* UpdateUserProfilePermissionWatcher::clone(QObject* parent) const
{
    return new UpdateUserProfilePermissionWatcher(m_targetUserId, requesterUserId(), engine(), parent);
}

Permission UpdateUserProfilePermissionWatcher::determinePermission() const
{
    // The target is read first, so an account whose deletion is in progress blocks both its owner
    // and administrators.
    const User target = engine()->userEngine()->userById(m_targetUserId);
    if (target.isNull()) {
        // A requester without an account is refused, not told of himself.
        const QString text = Engine::userNotFoundText(m_targetUserId);
        return m_targetUserId == requesterUserId() ? Permission::denied(text) : Permission::notFound(text);
    }
    if (target.status() == UserStatus::DeletionInProgress) {
        return Permission::denied(QStringLiteral("User deletion is in progress."));
    }
    // The owner passes without any check of his own status; anyone else must be an active
    // administrator.
    return decidedBy(m_targetUserId == requesterUserId() || isActiveAdmin());
}

// ---- CanRenewWebApiAccessTokenPermissionWatcher

CanRenewWebApiAccessTokenPermissionWatcher::CanRenewWebApiAccessTokenPermissionWatcher(
    qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_targetUserId(targetUserId)
{
    updatePermission();
}

PermissionWatcher* CanRenewWebApiAccessTokenPermissionWatcher::clone(QObject* parent) const
{
    return new CanRenewWebApiAccessTokenPermissionWatcher(
        m_targetUserId, requesterUserId(), engine(), parent);
}

Permission CanRenewWebApiAccessTokenPermissionWatcher::determinePermission() const
{
    // Active administrators may renew any token; anyone else only his own, and then only when his
    // effective canRenewWebApiAccessToken is Granted.
    if (isActiveAdmin()) {
        return Permission::granted();
    }
    if (m_targetUserId != requesterUserId()) {
        return Permission::denied();
    }
    return decidedBy(effectiveGlobalPermissions(requesterUserId(), engine()).canRenewWebApiAccessToken());
}

// ---- CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher

CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::
    CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        qint64 requesterUserId, Engine* engine, QObject* parent)
    : PermissionWatcher(requesterUserId, engine, parent)
{
    updatePermission();
}

PermissionWatcher* CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::clone(QObject* parent) const
{
    return new CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        requesterUserId(), engine(), parent);
}

Permission CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher::determinePermission() const
{
    // Administrators skip the global setting entirely; for the others no status is checked, only
    // the effective state, which must be Granted.
    if (isActiveAdmin()) {
        return Permission::granted();
    }
    return decidedBy(
        effectiveGlobalPermissions(requesterUserId(), engine()).canSeeOtherUsersPropertiesPersonalDetails());
}
