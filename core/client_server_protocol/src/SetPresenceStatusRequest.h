#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "session/PresenceStatus.h"

namespace client_server_protocol {

// Announces the sender's new presence status.
class SetPresenceStatusRequest : public Request
{
public:
    // The null request: Undefined.
    SetPresenceStatusRequest();
    SetPresenceStatusRequest(qint32 requestId, PresenceStatus presenceStatus);

    PresenceStatus presenceStatus() const { return m_presenceStatus; }

    // [Int32 request id, Int8 status]. A status outside the list reads as
    // Undefined after its own line. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static SetPresenceStatusRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    PresenceStatus m_presenceStatus;
};

class SetPresenceStatusResponse : public client_server_protocol_impl::PlainResponse<SetPresenceStatusResponse,
                                      NetworkMessageType::SetPresenceStatusResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPresenceStatusRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPresenceStatusResponse)

} // namespace client_server_protocol
