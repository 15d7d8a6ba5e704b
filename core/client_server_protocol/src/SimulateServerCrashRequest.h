#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Makes the server simulate a crash, to test the crash reporter: on the
// thread that handles the request (0) or on a worker thread started for it
// (1); other values do nothing. Needs a session and the permission.
class SimulateServerCrashRequest : public Request
{
public:
    // The null request: thread type 0.
    SimulateServerCrashRequest();
    SimulateServerCrashRequest(qint32 requestId, qint8 crashThreadType);

    qint8 crashThreadType() const { return m_crashThreadType; }

    // [Int32 request id, Int8 thread type]; the thread type is optional.
    // Never fails and logs nothing: a missing or mistyped item reads as 0.
    static SimulateServerCrashRequest fromArgs(const ArgList& args);
    // Always both items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint8 m_crashThreadType;
};

class SimulateServerCrashResponse
    : public client_server_protocol_impl::PlainResponse<SimulateServerCrashResponse,
          NetworkMessageType::SimulateServerCrashResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SimulateServerCrashRequest)
HALVET_NETWORK_MESSAGE_CLASS(SimulateServerCrashResponse)

} // namespace client_server_protocol
