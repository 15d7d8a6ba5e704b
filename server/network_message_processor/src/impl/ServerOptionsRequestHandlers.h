#pragma once

#include "DirectoryServerOptionsRequest.h"
#include "PushNotificationOptionsRequest.h"
#include "RequestHandlerOf.h"
#include "ServerSslOptionsRequest.h"
#include "SetDirectoryServerOptionsRequest.h"
#include "SetPushNotificationOptionsRequest.h"
#include "SetServerSslOptionsRequest.h"
#include "SetSmtpServerOptionsRequest.h"
#include "SetUserSelfRegistrationOptionsRequest.h"
#include "SmtpServerOptionsRequest.h"
#include "TestPushNotificationRequest.h"
#include "UserSelfRegistrationOptionsRequest.h"

// The server-wide option records an administrator reads and changes, and
// the test push. Every record is one server property: the getters answer
// the stored record or its default, the setters hand the record to the
// engine, which stores and announces only a changed value; what a change
// sets off (events to the administrators, a new certificate on the
// listeners, a new directory synchronisation) is done by those who watch
// the engine. The getters never hand out the TLS key's pass phrase nor the
// directory account's password; the SMTP record goes out as stored, its
// password included, since a client must send it back to change anything.
namespace network_message_processor_impl {

class UserSelfRegistrationOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserSelfRegistrationOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetUserSelfRegistrationOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetUserSelfRegistrationOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SmtpServerOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SmtpServerOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Replaces the SMTP record as a whole, password included.
class SetSmtpServerOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetSmtpServerOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class PushNotificationOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::PushNotificationOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetPushNotificationOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPushNotificationOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The stored certificate and key with an empty pass phrase.
class ServerSslOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::ServerSslOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Stores the administrator's certificate and key, checked first: refused in
// cloud mode; with the flag on, refused when either text is empty or when
// the pair does not load (with the loader's lines joined by "; ") with the
// pass phrase that would be stored: the request's when it changes the pass
// phrase, the stored one otherwise. With the flag off the texts are stored
// as given.
class SetServerSslOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetServerSslOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The stored directory record with an empty administrator password.
class DirectoryServerOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::DirectoryServerOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Stores the request's record, with the stored administrator password
// unless the request changes it.
class SetDirectoryServerOptionsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetDirectoryServerOptionsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Hands a fixed text-message push for each selected session with a device
// token straight to the push sender (not through the delayed queue): the
// requester's sessions for SenderOnly, every session for any other target.
// The sender drops them while pushes are off; the reply has no error
// whatever becomes of them.
class TestPushNotificationRequestHandler
    : public RequestHandlerOf<client_server_protocol::TestPushNotificationRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
