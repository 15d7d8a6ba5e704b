#pragma once

// Every permission watcher, for the callers that pick one per request.
#include "AttachmentPermissionWatchers.h"
#include "CallPermissionWatchers.h"
#include "RoomPermissionWatchers.h"
#include "TextMessagePermissionWatchers.h"
#include "UserPermissionWatchers.h"
