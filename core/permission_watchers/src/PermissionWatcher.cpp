/*
 * Base of every watcher. The constructor links the engine's event signal to onEngineEvent, which
 * by default calls updatePermission. updatePermission asks the virtual determinePermission for a
 * fresh answer and emits changed only when it differs from the held one.
 */
#include "PermissionWatcher.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "user/User.h"

PermissionWatcher::PermissionWatcher(qint64 requesterUserId, Engine* engine, QObject* parent)
    : QObject(parent)
    , m_requesterUserId(requesterUserId)
    , m_engine(engine)
    , m_permission(Permission::denied())
{
    connect(engine, &Engine::engineEvent, this, &PermissionWatcher::onEngineEvent);
}

PermissionWatcher::~PermissionWatcher() = default;

Permission PermissionWatcher::determinePermission() const
{
    qCritical() << "Implement me in subclass";
    return Permission::denied();
}

void PermissionWatcher::onEngineEvent(const EngineEvent& event)
{
    Q_UNUSED(event);
    // The event's content is ignored here, so a change anywhere in the domain recomputes the
    // answer.
    updatePermission();
}

void PermissionWatcher::updatePermission()
{
    const Permission permission = determinePermission();
    // Equality covers the explanation too, so a new denial text alone is enough to emit changed.
    if (permission == m_permission) {
        return;
    }
    m_permission = permission;
    emit changed();
}

bool PermissionWatcher::isRoomModerator(qint64 roomId) const
{
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelation(m_requesterUserId, roomId);
    // A requester outside the room is logged as an error here, not treated as a plain no.
    if (relation.isNull()) {
        qCritical() << Engine::userToRoomRelationNotFoundText(m_requesterUserId, roomId);
        return false;
    }
    return relation.properties().isModerator();
}

bool PermissionWatcher::isActiveAdmin() const
{
    return isActiveAdmin(requester());
}

bool PermissionWatcher::isActiveAdmin(const User& user)
{
    // The null check comes first, so an absent user's flag and status are never read.
    return !user.isNull() && user.isAdmin() && user.status() == UserStatus::Active;
}

User PermissionWatcher::requester() const
{
    return m_engine->userEngine()->userById(m_requesterUserId);
}
