#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Tells the server that the sender's client became idle (true) or active
// again (false).
class SetIdleStateRequest : public Request
{
public:
    // The null request: not idle.
    SetIdleStateRequest();
    SetIdleStateRequest(qint32 requestId, bool isIdleState);

    bool isIdleState() const { return m_isIdleState; }

    // [Int32 request id, Bool idle]. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static SetIdleStateRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    bool m_isIdleState;
};

class SetIdleStateResponse : public client_server_protocol_impl::PlainResponse<SetIdleStateResponse,
                                 NetworkMessageType::SetIdleStateResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetIdleStateRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetIdleStateResponse)

} // namespace client_server_protocol
