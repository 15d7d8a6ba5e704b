#pragma once

#include "BasicGlobalPermissionsRequest.h"
#include "BasicPrivateRoomPermissionsRequest.h"
#include "BasicPublicRoomPermissionsRequest.h"
#include "ForceUserToChangeItsPasswordRequest.h"
#include "RenewWebApiAccessTokenRequest.h"
#include "RequestHandlerOf.h"
#include "SetBasicGlobalPermissionsRequest.h"
#include "SetBasicPrivateRoomPermissionsRequest.h"
#include "SetBasicPublicRoomPermissionsRequest.h"
#include "SetPersonalGlobalPermissionsRequest.h"
#include "SetPersonalRoomPermissionsRequest.h"
#include "SetRoomPermissionLayerRequest.h"

// Who may do what, and how users authenticate. The handlers only store:
// effective permissions are recomputed and announced by those who watch the
// engine. The basic layers read back folded over all Granted, so a reply
// never holds Inherited.
namespace network_message_processor_impl {

class BasicGlobalPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::BasicGlobalPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetBasicGlobalPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetBasicGlobalPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class BasicPublicRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::BasicPublicRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetBasicPublicRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetBasicPublicRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class BasicPrivateRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::BasicPrivateRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetBasicPrivateRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetBasicPrivateRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A user's own layer of global permissions; every other field stays.
class SetPersonalGlobalPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPersonalGlobalPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A room's own layer; its name, type and three membership flags stay.
class SetSpecificRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetSpecificRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A member's own layer in one room; his four membership flags stay.
class SetPersonalRoomPermissionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPersonalRoomPermissionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Replaces a local user's password by 32 random hexadecimal digits, marks
// him as forced to change it and answers it in clear: the one place it is
// given out. Refused while the directory server is enabled. The stored text
// is made on the server's password workers, so the answer comes later; a
// request that finds them full of background work is refused with their
// busy text.
class ForceUserToChangeItsPasswordRequestHandler
    : public RequestHandlerOf<client_server_protocol::ForceUserToChangeItsPasswordRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

private:
    void store(const QString& temporaryPassword, const QString& passwordHash);
    void refuse(const QString& text);
};

// Issues the target user's Web API access token: 16 random bytes answered
// once, of which only the SHA-1 is stored, replacing his earlier token. An
// unknown user gets no token: since this reply carries no error item, the
// not-found text goes to the connection as a ServerErrorEvent first, so the
// empty token that follows does not pass for one; the reply itself still
// comes, for clients that wait for it.
class RenewWebApiAccessTokenRequestHandler
    : public RequestHandlerOf<client_server_protocol::RenewWebApiAccessTokenRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
