/*
 * Turns engine events into refilters of intercom summaries. onEngineEvent maps each relevant event
 * to sessions taken from the pool: by user id for membership and user changes, by the room's
 * members for a room change, and every session when the basic room permissions change in an
 * intercom right. Each session then goes through refilterUserIntercomSummary. It asks
 * UserIntercomSummaryPermissionFilter for the allowed summary against the engine's current state
 * and writes it back only when it differs.
 */
#include "UsersIntercomPermissionsChangeWatcher.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "UserIntercomSummaryPermissionFilter.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "permissions/RoomPermissions.h"

namespace {

// Whether the five intercom rights of two permission sets agree.
bool sameIntercomPermissions(const RoomPermissions& a, const RoomPermissions& b)
{
    // Only the intercom rights are compared; a change to any other permission in the sets does not
    // count here.
    return a.canUseIntercom() == b.canUseIntercom() && a.canIntercomListen() == b.canIntercomListen()
        && a.canIntercomTalk() == b.canIntercomTalk()
        && a.canIntercomWatchVideo() == b.canIntercomWatchVideo()
        && a.canIntercomStreamVideo() == b.canIntercomStreamVideo();
}

} // namespace

UsersIntercomPermissionsChangeWatcher::UsersIntercomPermissionsChangeWatcher(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    connect(
        server->engine(), &Engine::engineEvent, this, &UsersIntercomPermissionsChangeWatcher::onEngineEvent);
}

void UsersIntercomPermissionsChangeWatcher::onEngineEvent(const EngineEvent& event)
{
    UserSessionPool* pool = m_server->userSessionPool();
    // Without a pool there are no sessions to refilter.
    if (!pool)
        return;
    switch (event.type()) {
    case EngineEvent::UserToRoomRelationCreated:
        refilterUserSessions(pool->userSessionsByUserId(
            static_cast<const UserToRoomRelationCreatedEngineEvent&>(event).userId()));
        break;
    case EngineEvent::UserToRoomRelationUpdated:
        refilterUserSessions(pool->userSessionsByUserId(
            static_cast<const UserToRoomRelationUpdatedEngineEvent&>(event).userId()));
        break;
    // Without these a user removed from a room, or denied the intercom
    // there by the room's layer or his own account, would go on talking and
    // streaming into it.
    case EngineEvent::UserToRoomRelationDeleted:
        refilterUserSessions(pool->userSessionsByUserId(
            static_cast<const UserToRoomRelationDeletedEngineEvent&>(event).userId()));
        break;
    case EngineEvent::RoomUpdated:
        refilterUserSessions(
            pool->userSessionsByRoomIds({ static_cast<const RoomUpdatedEngineEvent&>(event).roomId() }));
        break;
    case EngineEvent::UserUpdated:
        refilterUserSessions(
            pool->userSessionsByUserId(static_cast<const UserUpdatedEngineEvent&>(event).user().userId()));
        break;
    // Example: revoking intercom talk in the basic public room permissions makes canIntercomTalk
    // differ on the public side, so every session is refiltered. A change of an unrelated server
    // property compares equal on both sides and stops at the break.
    case EngineEvent::ServerPropertyChanged: {
        const auto& changed = static_cast<const ServerPropertyChangedEngineEvent&>(event);
        const ServerProperty& now = changed.serverProperty();
        const ServerProperty& before = changed.oldServerProperty();
        // A property of another kind reads as all Granted on both sides.
        if (sameIntercomPermissions(
                now.toBasicPrivateRoomPermissions(), before.toBasicPrivateRoomPermissions())
            && sameIntercomPermissions(
                now.toBasicPublicRoomPermissions(), before.toBasicPublicRoomPermissions()))
            break;
        // Every session in the pool, because the change is not tied to one user or room.
        refilterUserSessions(pool->userSessions());
        break;
    }
    default:
        break;
    }
}

void UsersIntercomPermissionsChangeWatcher::refilterUserSessions(const QList<UserSession*>& sessions)
{
    for (UserSession* session : sessions)
        refilterUserIntercomSummary(session);
}

void UsersIntercomPermissionsChangeWatcher::refilterUserIntercomSummary(UserSession* session)
{
    // current refers into the session. allowed is computed before anything is set, so the
    // comparison is against the old summary.
    const UserIntercomSummary& current = session->userIntercomSummary();
    const UserIntercomSummary allowed
        = UserIntercomSummaryPermissionFilter::filter(m_server->engine(), current);
    // An equal summary is not set, so a refilter that removes nothing leads to no set and nothing
    // to publish.
    if (allowed != current)
        session->setUserIntercomSummary(allowed);
}
