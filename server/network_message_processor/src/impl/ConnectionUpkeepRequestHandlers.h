#pragma once

#include "InitConnectionRequest.h"
#include "RequestHandlerOf.h"
#include "ServerHealthRequest.h"
#include "SimulateServerCrashRequest.h"
#include "TcpPingRequest.h"

namespace network_message_processor_impl {

// The client's periodic ping: answered with the server's clock at once; the
// round-trip time the client measured last goes to its session, when the
// connection has one.
class TcpPingRequestHandler : public RequestHandlerOf<client_server_protocol::TcpPingRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Lets a further connection join a live session by presenting its id.
// Status 0 when the session exists (the connection then carries it), 1 for
// an empty or unknown id.
class InitConnectionRequestHandler : public RequestHandlerOf<client_server_protocol::InitConnectionRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The server's health figures, version, protocol range, uptime and counts,
// for administrators.
class ServerHealthRequestHandler : public RequestHandlerOf<client_server_protocol::ServerHealthRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Makes the server fault, for administrators testing the crash reports:
// type 0 on the main thread (no reply leaves), type 1 on a new worker
// thread, any other type not at all; then replies.
class SimulateServerCrashRequestHandler
    : public RequestHandlerOf<client_server_protocol::SimulateServerCrashRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;
};

} // namespace network_message_processor_impl
