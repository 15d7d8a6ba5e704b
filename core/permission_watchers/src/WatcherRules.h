#pragma once

// Building blocks the watchers' rules share. Internal to the component.
#include "Engine.h"
#include "Permission.h"
#include "enums/PermissionState.h"
#include "user/User.h"

#include <optional>

namespace permission_watchers_impl {

inline const char* const kUserStatusMustBeActive = "UserStatus must be active.";

// The refusal for a requester that is missing or not Active; nothing when
// the requester may go on.
inline std::optional<Permission> refuseMissingOrInactive(
    const User& user, qint64 userId, const char* inactiveText = kUserStatusMustBeActive)
{
    if (user.isNull()) {
        return Permission::denied(Engine::userNotFoundText(userId));
    }
    if (user.status() != UserStatus::Active) {
        return Permission::denied(QString::fromLatin1(inactiveText));
    }
    return std::nullopt;
}

// Granted exactly when the effective state is Granted; the refusal says
// nothing more.
inline Permission decidedBy(PermissionState state)
{
    return state == PermissionState::Granted ? Permission::granted() : Permission::denied();
}

inline Permission decidedBy(bool allowed)
{
    return allowed ? Permission::granted() : Permission::denied();
}

} // namespace permission_watchers_impl
