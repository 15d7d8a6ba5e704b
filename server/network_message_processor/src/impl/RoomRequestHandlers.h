#pragma once

#include "AddUserToPublicRoomRequest.h"
#include "CreatePrivateRoomRequest.h"
#include "CreatePublicRoomRequest.h"
#include "DeleteRoomRequest.h"
#include "RemoveUserFromPublicRoomRequest.h"
#include "RenamePublicRoomRequest.h"
#include "RequestHandlerOf.h"
#include "SetPublicRoomModeratorRequest.h"
#include "SetRoomArchivedRequest.h"
#include "SetRoomNotificationsMutedRequest.h"
#include "SetRoomPinnedRequest.h"

#include "room/UserToRoomRelationProperties.h"

// The room requests. The permission checker has decided who may send each
// one; the handlers check that what they touch exists and change it through
// the engine, whose events reach the members before the reply.
namespace network_message_processor_impl {

// The private room of the requester and another user: made when there is
// none; an existing one the requester archived (left) is opened again with
// fresh membership flags and its id answered; any other existing one is
// refused. A room the engine would not make is refused with the reason
// (previously answered as room id 0 without an error).
class CreatePrivateRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::CreatePrivateRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A public room named by the request (trimmed; empty is refused) whose only
// member is the requester, as its moderator.
class CreatePublicRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::CreatePublicRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Renames a room to the name exactly as sent.
class RenamePublicRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::RenamePublicRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Deletes a room with its memberships, messages and attachments.
class DeleteRoomRequestHandler : public RequestHandlerOf<client_server_protocol::DeleteRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Makes a user a member of a room with the default flags. What the engine
// would refuse (an unknown user or room, an existing membership) is refused
// here with its reason and logged, instead of being answered as done.
class AddUserToPublicRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::AddUserToPublicRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Ends a user's membership of a room.
class RemoveUserFromPublicRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::RemoveUserFromPublicRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sets or clears a member's moderator flag, the other flags unchanged.
class SetPublicRoomModeratorRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPublicRoomModeratorRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The requester's own flags on a room he belongs to: pinned, archived,
// notifications muted. One procedure; each class names its flag.
template <typename RequestClass, typename ResponseClass>
class SetOwnRoomFlagRequestHandler : public RequestHandlerOf<RequestClass>
{
public:
    using RequestHandlerOf<RequestClass>::RequestHandlerOf;
    client_server_protocol::Response* handle() override;

protected:
    // Sets the request's flag in the properties.
    virtual void applyFlag(UserToRoomRelationProperties* properties) const = 0;
};

class SetRoomPinnedRequestHandler
    : public SetOwnRoomFlagRequestHandler<client_server_protocol::SetRoomPinnedRequest,
          client_server_protocol::SetRoomPinnedResponse>
{
public:
    using SetOwnRoomFlagRequestHandler::SetOwnRoomFlagRequestHandler;

protected:
    void applyFlag(UserToRoomRelationProperties* properties) const override;
};

class SetRoomArchivedRequestHandler
    : public SetOwnRoomFlagRequestHandler<client_server_protocol::SetRoomArchivedRequest,
          client_server_protocol::SetRoomArchivedResponse>
{
public:
    using SetOwnRoomFlagRequestHandler::SetOwnRoomFlagRequestHandler;

protected:
    void applyFlag(UserToRoomRelationProperties* properties) const override;
};

class SetRoomNotificationsMutedRequestHandler
    : public SetOwnRoomFlagRequestHandler<client_server_protocol::SetRoomNotificationsMutedRequest,
          client_server_protocol::SetRoomNotificationsMutedResponse>
{
public:
    using SetOwnRoomFlagRequestHandler::SetOwnRoomFlagRequestHandler;

protected:
    void applyFlag(UserToRoomRelationProperties* properties) const override;
};

} // namespace network_message_processor_impl
