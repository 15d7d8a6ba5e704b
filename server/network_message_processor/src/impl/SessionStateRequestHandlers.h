#pragma once

#include "RequestHandlerOf.h"
#include "SetIdleStateRequest.h"
#include "SetPresenceStatusRequest.h"
#include "SetTextMessagesReadTimestampsRequest.h"
#include "SetUserSessionSettingsRequest.h"

// What a logged-in client reports about itself. These replies carry no
// error, also when the session is gone, except read times whose lists
// differ in length, which store nothing and say so.
namespace network_message_processor_impl {

// Marks text messages as read by the requester: at the listed times, or now
// when no times are given. A time in the future is lowered to now and one
// not after kEarliestReadTimestampUtcMillis raised to it. Lists of different
// lengths store nothing and are refused.
class SetTextMessagesReadTimestampsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetTextMessagesReadTimestampsRequest>
{
public:
    // 2022-07-23 21:00:00 UTC: no read time lies before it.
    static constexpr qint64 kEarliestReadTimestampUtcMillis = 1658610000000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The echo settings of the requesting session.
class SetUserSessionSettingsRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetUserSessionSettingsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The presence status the session's user chose; it applies to the user.
class SetPresenceStatusRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetPresenceStatusRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Whether the requesting session's device is idle.
class SetIdleStateRequestHandler : public RequestHandlerOf<client_server_protocol::SetIdleStateRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
