#pragma once

#include "permissions/GlobalPermissions.h"
#include "permissions/RoomPermissions.h"

class Engine;

// The permissions a user really has, folded from the stored layers: the
// basic global set and the user's personal global set; in a room, the basic
// set of the room's type, then (public rooms, members who are not moderators)
// the room's own restricting layer and the member's personal layer. The
// results hold only Denied and Granted. They read the current records through
// the engine on every call and keep nothing, so any change of a layer, of a
// membership, of a moderator flag, of a status or an admin flag is seen by
// the next call. Main thread only, like the engine.

// All seven Denied for a user that does not exist. The admin flag and the
// account status play no part: callers that need them test them.
GlobalPermissions effectiveGlobalPermissions(qint64 userId, Engine* engine);

// All 24 Denied when the user is not a member of the room, or the user or the
// room does not exist; all Granted for an active administrator who is a
// member; otherwise the layers, followed by applyRoomPermissionDependencies.
RoomPermissions effectiveRoomPermissions(qint64 userId, qint64 roomId, Engine* engine);

// The last step of effectiveRoomPermissions: Inherited becomes Denied, then
// an action whose precondition is denied is denied too (no sending, no
// editing own messages, no files in them, no issues or meetings; no intercom,
// none of its four uses and no meeting recording).
RoomPermissions applyRoomPermissionDependencies(const RoomPermissions& permissions);
