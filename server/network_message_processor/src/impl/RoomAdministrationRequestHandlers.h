#pragma once

#include "AddUserToPublicRoomsRequest.h"
#include "AddUserToPublicRoomsResponse.h"
#include "BroadcastTextMessageRequest.h"
#include "ClearChatHistoryRequest.h"
#include "ClonePublicRoomRequest.h"
#include "RequestHandlerOf.h"
#include "SetAutoAddNewUsersToRoomRequest.h"
#include "SetCanUsersSelfAddToRoomRequest.h"
#include "SetCanUsersSelfRemoveFromRoomRequest.h"

// What moderators and administrators do to rooms in bulk. The permission
// checker has decided who may; the handlers check that what they touch
// exists, change it through the engine (whose events inform the members
// before the reply) and answer only what really happened.
namespace network_message_processor_impl {

// Makes the user a member of each listed room, in order, with the default
// membership flags, and answers the rooms he belongs to afterwards: in
// request order, each once, rooms that do not exist left out (and logged).
// A room he is a member of already counts; an unknown user joins nothing.
class AddUserToPublicRoomsRequestHandler
    : public RequestHandlerOf<client_server_protocol::AddUserToPublicRoomsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A new public room under the requested name with the members of the
// source room and their flags; the requester, when a member, becomes a
// moderator of the copy. Messages, the source's name and its properties
// stay behind. A room the engine does not create (a source without
// members) is refused with "Cannot create room in database." and id -1.
class ClonePublicRoomRequestHandler : public RequestHandlerOf<client_server_protocol::ClonePublicRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The three self-service flags of a room. Setting the value a room has
// already stores nothing and announces nothing.
class SetAutoAddNewUsersToRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetAutoAddNewUsersToRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetCanUsersSelfAddToRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetCanUsersSelfAddToRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetCanUsersSelfRemoveFromRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetCanUsersSelfRemoveFromRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Answers at once and deletes the room's top-level messages of the range
// (with their comments and attachments) 100 ms later, on a precise timer
// owned by the server, so the clearing outlives the handler and the reply
// reaches the client before the deletions' events. A room that does not
// exist, or a request whose range does not read, is refused instead.
class ClearChatHistoryRequestHandler
    : public RequestHandlerOf<client_server_protocol::ClearChatHistoryRequest>
{
public:
    // How long the clearing waits after the reply.
    static constexpr int kClearingDelayMillis = 100;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Broadcasts are not sent by this server: the request is refused with a
// text saying so instead of being answered as done.
class BroadcastTextMessageRequestHandler
    : public RequestHandlerOf<client_server_protocol::BroadcastTextMessageRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
