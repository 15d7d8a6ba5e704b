#pragma once

class HalvetServer;
class TcpConnection;
class UserSession;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// The client-to-client messages the server passes on, one class per message
// type, each with a static handle(message, server, sending session, sending
// connection). Called after the permission check; main thread only.

// Checksum progress of an attachment, to every connection of its room's
// members (the sender's included). An unknown attachment reaches nobody.
class AttachmentChecksumCalculationProgressBroadcastHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// A camera snapshot, to the users sharing a room with its author, who must
// be the sender.
class CameraSnapshotBroadcastHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// Typing state, to the room's members other than the sending session.
class TypingStateBroadcastHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// The end of the sender's screen sharing in a room: withdraws its
// remote-control grants there and tells the room's members (the sending
// session only with its screen-sharing echo on).
class NotifyScreenSharingFinishedCommandHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// A client's confirmation of a scalable-video frame event, handed to the
// confirming session's quality manager, which paces that receiver's video.
class SvcVideoFrameEventConfirmationCommandHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// Input from a controlling (master) user to the screen of a controlled
// (slave) user: to the slave's sessions that granted the master control in
// the room. Only the master himself may send it.
class RemoteUserInputEventHandler
{
public:
    static void handle(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
        UserSession* session, TcpConnection* connection);
};

// Relays the message when its type is one of the above; false otherwise.
bool relayNetworkMessage(const client_server_protocol::NetworkMessage& message, HalvetServer* server,
    UserSession* session, TcpConnection* connection);

} // namespace network_message_processor_impl
