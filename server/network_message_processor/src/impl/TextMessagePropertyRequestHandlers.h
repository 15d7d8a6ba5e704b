#pragma once

#include "RequestHandlerOf.h"
#include "SetIssueStatusRequest.h"
#include "SetIssueTypeRequest.h"
#include "SetMeetingDateTimeDurationRequest.h"
#include "SetTextMessagePriorityRequest.h"
#include "SetTextMessageTypeRequest.h"
#include "SetTextMessageUserReactionRequest.h"

// One property of an existing text message, its text untouched. Who may
// change what was decided by the permission step; the handlers check only
// that the message exists. The five property handlers answer a missing
// message with "TextMessage not found by textMessageId=" and the id, without
// a full stop; the reaction handler with the engine's text, which has one.
namespace network_message_processor_impl {

// The kind of message. An issue is assigned to the requester alone; a
// meeting starts now and lasts 30 minutes; back to Regular keeps the issue
// and meeting properties as they were.
class SetTextMessageTypeRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetTextMessageTypeRequest>
{
public:
    // The length of a meeting made from a message.
    static constexpr qint64 kMeetingDurationMillis = 1800000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A meeting's start and length; the null value clears them.
class SetMeetingDateTimeDurationRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetMeetingDateTimeDurationRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetIssueTypeRequestHandler : public RequestHandlerOf<client_server_protocol::SetIssueTypeRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetIssueStatusRequestHandler : public RequestHandlerOf<client_server_protocol::SetIssueStatusRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

class SetTextMessagePriorityRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetTextMessagePriorityRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The requester's reaction: a text sets or moves it, the same text again
// takes it back, an empty text removes it. Unlike the property changes, a
// reaction leaves the read marks alone: it makes nobody's copy unread.
class SetTextMessageUserReactionRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetTextMessageUserReactionRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
