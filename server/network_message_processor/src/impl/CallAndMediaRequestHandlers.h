#pragma once

#include "AcceptCallRequest.h"
#include "EndCallRequest.h"
#include "KeyFrameForScreenSharingRequiredRequest.h"
#include "RequestHandlerOf.h"
#include "SendNudgeRequest.h"
#include "SendScreenVideoFrameRequest.h"
#include "SetRemoteControlEnabledRequest.h"
#include "SetUserIntercomSummaryRequest.h"
#include "StartCallRequest.h"
#include "TransmitSvcVideoFrameRequest.h"
#include "TransmitVideoFrameRequest.h"
#include "UserIntercomSummariesRequest.h"

// The real-time side of the client protocol: one-to-one calls, camera video
// (plain and scalable), screen frames and key-frame requests, remote-control
// grants, intercom declarations and nudges. The bookkeeping lives in the
// server core (call manager, quality manager, remote-control keeper,
// intercom summaries); these handlers pick the receivers and deliver.
namespace network_message_processor_impl {

// Rings the callee's sessions through the call manager. Errors: "Session not
// found" without an own session, "Call id already in use" for the id of a
// live call, "No network connection to the callee" when no session of the
// callee was reached.
class StartCallRequestHandler : public RequestHandlerOf<client_server_protocol::StartCallRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Accepts the call for the own session; "Network connection to the caller
// was lost" when the call is unknown, no longer rings, is not the
// requester's to take, or the caller has no connection.
class AcceptCallRequestHandler : public RequestHandlerOf<client_server_protocol::AcceptCallRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Cancels, declines or ends the call; always answers without an error.
class EndCallRequestHandler : public RequestHandlerOf<client_server_protocol::EndCallRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sends the camera frame to every session that watches a room the sender
// streams to (the sender's own only with video echo).
class TransmitVideoFrameRequestHandler
    : public RequestHandlerOf<client_server_protocol::TransmitVideoFrameRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The same for scalable frames, each receiver getting the layers its quality
// manager admits (or nothing while too many are unconfirmed). Answers with
// the server's UTC milliseconds.
class TransmitSvcVideoFrameRequestHandler
    : public RequestHandlerOf<client_server_protocol::TransmitSvcVideoFrameRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sends the screen frame to the room's connections, the sender's own session
// left out unless it asked for screen echo.
class SendScreenVideoFrameRequestHandler
    : public RequestHandlerOf<client_server_protocol::SendScreenVideoFrameRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Asks the publisher's connections for a key frame of the room's sharing.
class KeyFrameForScreenSharingRequiredRequestHandler
    : public RequestHandlerOf<client_server_protocol::KeyFrameForScreenSharingRequiredRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sets who may control the own session's shared screen in the room.
class SetRemoteControlEnabledRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetRemoteControlEnabledRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Stores the own session's intercom declaration, each use of a room kept
// only where the requester holds that use's permission.
class SetUserIntercomSummaryRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetUserIntercomSummaryRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The combined intercom summaries of the users sharing a room with the
// requester, himself included, in ascending user id.
class UserIntercomSummariesRequestHandler
    : public RequestHandlerOf<client_server_protocol::UserIntercomSummariesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Nudges the named members of the room: an event to their connections and a
// push to their sessions with a device token. Non-members get nothing.
class SendNudgeRequestHandler : public RequestHandlerOf<client_server_protocol::SendNudgeRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
