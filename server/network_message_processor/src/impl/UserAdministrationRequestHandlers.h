#pragma once

#include "CreateUserRequest.h"
#include "LogoutRequest.h"
#include "RequestHandlerOf.h"
#include "SetUserAdminRoleRequest.h"
#include "SetUserNameRequest.h"
#include "SetUserPasswordRequest.h"
#include "SetUserProfileFieldsRequest.h"
#include "SetUserStatusRequest.h"
#include "UserPicturesChecksumRequest.h"
#include "UserThumbnailsRequest.h"

#include "user/User.h"

// The user account requests. The permission checker has decided who may
// send each one; the handlers check that the users exist and that names and
// passwords pass the validators, and store through the user engine, whose
// events reach the clients concerned before the reply.
namespace network_message_processor_impl {

// A new active, non-administrator account with the name as sent, the
// password's stored text and the profile as sent. A name or password the
// validators refuse creates nothing and is answered with their text. The
// stored text is made on the server's password workers, so the answer comes
// later; a name taken meanwhile is refused then, and a request that finds
// the workers full of background work is refused with their busy text.
class CreateUserRequestHandler : public RequestHandlerOf<client_server_protocol::CreateUserRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

private:
    void store(const QString& passwordHash);
};

// Renames a user; the new name must pass the validator (a taken name, the
// user's own included, is refused).
class SetUserNameRequestHandler : public RequestHandlerOf<client_server_protocol::SetUserNameRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sets a user's password. A requester who is no administrator must give the
// target's current password, which is checked like a sign-in (through the
// sign-in throttle, on the password workers); the new one must pass the
// validator. A refused request changes nothing. Success also lifts a forced
// password change. Answers later; a request that finds the workers full of
// background work is refused with their busy text.
class SetUserPasswordRequestHandler : public RequestHandlerOf<client_server_protocol::SetUserPasswordRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

    static QString currentPasswordMismatchText();

private:
    void setNewPassword();
    void store(const QString& passwordHash);
    void refuse(const QString& text);
};

// Replaces the profile fields of a user (only the first e-mail address is
// kept); permissions and the directory and forced-password flags stay. An
// unknown user is logged and refused with the not-found text.
class SetUserProfileFieldsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetUserProfileFieldsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sets a user's account status (the watcher decided which are allowed).
class SetUserStatusRequestHandler : public RequestHandlerOf<client_server_protocol::SetUserStatusRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Grants or takes a user's administrator role.
class SetUserAdminRoleRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetUserAdminRoleRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Ends the requester's own session after the reply: on the next event-loop
// turn, which closes its connections.
class LogoutRequestHandler : public RequestHandlerOf<client_server_protocol::LogoutRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The checksums over the pictures of all users and of the users sharing a
// room with the requester, by which a client decides to fetch pictures.
class UserPicturesChecksumRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserPicturesChecksumRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The 64 by 64 JPEG thumbnails of the listed users, empty bytes for a user
// without a picture. At most kMaxUserIds ids per request: more is refused
// with a ServerErrorEvent (the reply has no error), since the thumbnails of
// a longer list would not fit one frame.
class UserThumbnailsRequestHandler : public RequestHandlerOf<client_server_protocol::UserThumbnailsRequest>
{
public:
    static constexpr qsizetype kMaxUserIds = 1000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The changed copy of a stored user: every member as stored but the ones
// set on the copy, and last modified now.
User changedUser(const User& stored, const QString& userName, const QString& passwordHash, UserStatus status,
    bool isAdmin, const UserProperties& properties);

} // namespace network_message_processor_impl
