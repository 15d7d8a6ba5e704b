#pragma once

#include "Permission.h"

class Engine;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// Whether a logged-in user may send a message: per message type, always
// granted, an administrator action, the answer of the engine's permission
// watcher for the ids the message names, or a decision taken here. A
// short-lived value built for one check; nothing is cached, so every message
// is judged against the domain as it is now. Main thread only.
class PermissionChecker
{
public:
    // The engine is not owned.
    PermissionChecker(qint64 requesterUserId, Engine* engine);

    // The decision; never fails. A type the checker does not know is refused
    // after a warning.
    Permission checkPermission(const client_server_protocol::NetworkMessage& message) const;

private:
    template <typename Watcher, typename... Inputs>
    Permission watcherPermission(const Inputs&... inputs) const;

    Permission createAttachmentPermission(const client_server_protocol::NetworkMessage& message) const;
    Permission createTextMessagePermission(const client_server_protocol::NetworkMessage& message) const;
    Permission updateTextMessagePermission(const client_server_protocol::NetworkMessage& message) const;
    Permission userSessionInfosPermission(const client_server_protocol::NetworkMessage& message) const;
    // The relayed messages that name a room or an attachment: the sender
    // must be a member of that room.
    Permission checksumProgressPermission(const client_server_protocol::NetworkMessage& message) const;
    Permission typingStatePermission(const client_server_protocol::NetworkMessage& message) const;
    Permission screenSharingFinishedPermission(const client_server_protocol::NetworkMessage& message) const;
    Permission roomMembershipPermission(qint64 roomId) const;

    const qint64 m_requesterUserId;
    Engine* const m_engine;
};

} // namespace network_message_processor_impl
