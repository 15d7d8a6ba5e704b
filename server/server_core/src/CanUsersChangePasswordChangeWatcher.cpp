/*
 * Reacts to changes of server properties: when the basic permission to change one's password moves
 * into Denied from any other state, every user flagged as forced to change his password is
 * rewritten with the flag cleared. The constructor only connects the engine's signal; the handler
 * filters the event type, compares the old and new permission, then walks all users once.
 */
#include "CanUsersChangePasswordChangeWatcher.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "UserEngine.h"

#include <QDateTime>

CanUsersChangePasswordChangeWatcher::CanUsersChangePasswordChangeWatcher(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    connect(
        server->engine(), &Engine::engineEvent, this, &CanUsersChangePasswordChangeWatcher::onEngineEvent);
}

void CanUsersChangePasswordChangeWatcher::onEngineEvent(const EngineEvent& event)
{
    if (event.type() != EngineEvent::ServerPropertyChanged)
        return;
    const auto& changed = static_cast<const ServerPropertyChangedEngineEvent&>(event);
    // A property of another kind reads as all Granted on both sides.
    const PermissionState now = changed.serverProperty().toBasicGlobalPermissions().canChangePassword();
    const PermissionState before = changed.oldServerProperty().toBasicGlobalPermissions().canChangePassword();
    // Only a move into Denied acts: Granted to Denied clears the flags, while Denied to Denied,
    // Denied to Granted or Granted to Granted return at once.
    if (now == before || now != PermissionState::Denied)
        return;
    UserEngine* users = m_server->engine()->userEngine();
    for (const User& user : users->allUsers()) {
        if (!user.properties().isUserForcedToChangeItsPassword())
            continue;
        UserProperties properties = user.properties();
        properties.setIsUserForcedToChangeItsPassword(false);
        // Every field but the properties and the update time is copied unchanged; the time is read
        // per user, so users of one pass can carry slightly different update times.
        users->updateUser(User(user.userId(), user.userName(), user.passwordHash(), user.status(),
            user.isAdmin(), properties, user.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch()));
    }
}
